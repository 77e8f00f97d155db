#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/TaskQueues.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vyra {

// The add-on apps (apps of other developers) installed on the paired watch, as the phone's install service
// knows them: a dictionary from an app key to the app's information dictionary. The service keeps that list
// in a property list under the root; a change of it is announced by a cross-process event.
class WatchAddOnInstaller {
public:
    static constexpr const char* kApplicationsUpdatedNotification = "com.quelm.vesk.addons.applicationsUpdated";
    // The list, in the installer's own folder of the user's Library (ContainerPaths::libraryPath).
    static constexpr const char* kInstalledApplicationsFile = "WatchAddOnInstaller/InstalledApplications.plist";

    // Keys of an app's information dictionary.
    static constexpr const char* kContainerAppBundleIDKey = "ZVContainerAppBundleId";
    static constexpr const char* kWatchAppBundleIDKey = "ZVWatchAppBundleId";
    static constexpr const char* kAppNameKey = "ZVAppName";
    static constexpr const char* kInstallStateKey = "ZVInstallState";
    enum InstallState : int64_t { kNotInstalled = 0, kInstalling = 1, kInstalled = 2 };

    using ApplicationsCompletion = std::function<void(Dictionary applications, std::optional<Error> error)>;

    static std::shared_ptr<WatchAddOnInstaller> sharedDeviceConnection();

    // Delivers the installed applications on the installer's own queue. An unreadable list is an error with an
    // empty dictionary.
    void fetchInstalledApplications(ApplicationsCompletion completion);

    // Replaces the installed applications and announces the change (what the watch's installs do).
    Status setInstalledApplications(const Dictionary& applications);

    TaskQueuePtr queue() const { return m_queue; }

    WatchAddOnInstaller();

private:
    TaskQueuePtr m_queue;
};

}
