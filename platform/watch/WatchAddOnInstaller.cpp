#include "platform/watch/WatchAddOnInstaller.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/CrossProcessNotify.h"

#include <filesystem>

namespace vyra {

std::shared_ptr<WatchAddOnInstaller> WatchAddOnInstaller::sharedDeviceConnection()
{
    static auto connection = std::make_shared<WatchAddOnInstaller>();
    return connection;
}

WatchAddOnInstaller::WatchAddOnInstaller()
    : m_queue(TaskQueues::createSerial("com.quelm.vesk.addons"))
{
}

void WatchAddOnInstaller::fetchInstalledApplications(ApplicationsCompletion completion)
{
    if (!completion)
        return;
    m_queue->async([completion] {
        auto path = ContainerPaths::resolve(ContainerPaths::libraryPath(kInstalledApplicationsFile));
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            completion({}, std::nullopt);
            return;
        }
        auto list = PropertyListCodec::readFile(path);
        if (!list.ok()) {
            completion({}, list.error());
            return;
        }
        if (!list.value().isDictionary()) {
            completion(
                {}, Error::withDescription(kPlatformErrorDomain, kErrorParse, "installed applications: no dictionary"));
            return;
        }
        completion(list.value().dictionary(), std::nullopt);
    });
}

Status WatchAddOnInstaller::setInstalledApplications(const Dictionary& applications)
{
    auto path = ContainerPaths::resolve(ContainerPaths::libraryPath(kInstalledApplicationsFile));
    ContainerPaths::ensureDirectory(path.parent_path());
    Status written = PropertyListCodec::writeFile(Value(applications), path, PropertyListCodec::Format::Binary);
    if (!written.ok())
        return written;
    return CrossProcessNotify::post(kApplicationsUpdatedNotification);
}

}
