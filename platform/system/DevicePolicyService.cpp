#include "platform/system/DevicePolicyService.h"

#include <algorithm>

namespace vyra {

DevicePolicyService& DevicePolicyService::sharedConnection()
{
    static auto* service = new DevicePolicyService;
    return *service;
}

void DevicePolicyService::addObserver(const std::shared_ptr<DevicePolicyObserver>& observer)
{
    if (!observer)
        return;
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [&](const auto& weak) {
        auto live = weak.lock();
        return !live || live == observer;
    });
    m_observers.push_back(observer);
}

void DevicePolicyService::removeObserver(const DevicePolicyObserver* observer)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [&](const auto& weak) {
        auto live = weak.lock();
        return !live || live.get() == observer;
    });
}

size_t DevicePolicyService::observerCount() const
{
    return liveObservers().size();
}

std::vector<std::shared_ptr<DevicePolicyObserver>> DevicePolicyService::liveObservers() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<DevicePolicyObserver>> result;
    for (const auto& weak : m_observers) {
        if (auto live = weak.lock())
            result.push_back(std::move(live));
    }
    return result;
}

Value DevicePolicyService::effectiveValueForSetting(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_settings.find(key);
    return it == m_settings.end() ? Value() : it->second;
}

void DevicePolicyService::setEffectiveValueForSetting(const std::string& key, Value value)
{
    {
        std::lock_guard lock(m_mutex);
        if (value.isNull())
            m_settings.erase(key);
        else
            m_settings[key] = std::move(value);
    }
    for (const auto& observer : liveObservers())
        observer->devicePolicyEffectiveSettingsDidChange();
}

void DevicePolicyService::setPasscodePolicyChanged()
{
    for (const auto& observer : liveObservers())
        observer->devicePolicyPasscodePolicyDidChange();
}

void DevicePolicyService::resetForTesting()
{
    std::lock_guard lock(m_mutex);
    m_observers.clear();
    m_settings.clear();
}

}
