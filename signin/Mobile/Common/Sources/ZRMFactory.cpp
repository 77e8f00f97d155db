/*
 * Keeps one process-wide weak reference to the registered factory behind a mutex, and hands it out
 * as a strong one.
 */
#include "signin/Mobile/Common/Sources/ZRMFactory.h"

#include "signin/Mobile/Common/Sources/ZRMSystemInfo.h"

#include <mutex>

namespace {

std::mutex& factoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::weak_ptr<ZRMFactoryProtocol>& registered()
{
    static std::weak_ptr<ZRMFactoryProtocol> factory;
    return factory;
}

}

std::shared_ptr<ZRMFactoryProtocol> ZRMFactory::defaultFactory()
{
    std::lock_guard lock(factoryMutex());
    return registered().lock();
}

void ZRMFactory::setDefaultFactory(std::weak_ptr<ZRMFactoryProtocol> factory)
{
    std::lock_guard lock(factoryMutex());
    registered() = std::move(factory);
}

bool ZRMFactory::isRunningOnModernMobileSystem()
{
    auto factory = defaultFactory();
    // The mutex is already released here, so systemInfo may itself call ZRMFactory without locking
    // it twice.
    auto info = factory ? factory->systemInfo() : nullptr;
    return info ? info->isRunningOnModernMobileSystem() : ZRMSystemInfo().isRunningOnModernMobileSystem();
}
