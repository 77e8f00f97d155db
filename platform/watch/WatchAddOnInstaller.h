#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/TaskQueues.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
    // 3: the watch has nothing of the app to show (no watch app); 4: being removed from the watch.
    enum InstallState : int64_t {
        kNotInstalled = 0,
        kInstalling = 1,
        kInstalled = 2,
        kNothingToShow = 3,
        kRemoving = 4
    };
    static constexpr const char* kErrorDomain = "WatchAddOnInstaller";
    enum ErrorCode : int64_t { kErrorUnknownApp = 1, kErrorRequestFailed = 2 };
    // How long the simulated watch takes for each step of an install or a removal.
    static constexpr double kStepSeconds = 2;

    using ApplicationsCompletion = std::function<void(Dictionary applications, std::optional<Error> error)>;
    // The state the app is in once the request was taken, or why it was refused.
    using RequestCompletion = std::function<void(std::optional<int64_t> state, std::optional<Error> error)>;
    // An app's new install state, by its app key; called on the installer's queue.
    using Observer = std::function<void(const std::string& appKey, int64_t state)>;

    static std::shared_ptr<WatchAddOnInstaller> sharedDeviceConnection();
    // Wakes the extension of a watch app so it reads its shared preferences anew; the simulated watch records
    // each wake in its message log ("extension-wake <identifier>").
    void wakeExtensionForWatchApp(const std::string& watchAppBundleIdentifier);

    // Delivers the installed applications on the installer's own queue. An unreadable list is an error with an
    // empty dictionary.
    void fetchInstalledApplications(ApplicationsCompletion completion);

    // Replaces the installed applications and announces the change (what the watch's installs do).
    Status setInstalledApplications(const Dictionary& applications);

    // Installs or removes the app (by its app key or its watch app's bundle identifier). The watch goes
    // through installing (1) to installed (2), or through removing (4) to not installed (0), one step each
    // kStepSeconds on the platform clock; observers hear each state. The completion runs on the installer's
    // queue with the state reached at once, or the error.
    void installApplication(const std::string& identifier, RequestCompletion completion);
    void removeApplication(const std::string& identifier, RequestCompletion completion);
    // The next request fails with this error (the launcher's script and tests).
    void failNextRequest(Error error);

    // The always-install preference (watch apps of installed phone apps go to the watch by themselves). The
    // answer comes on the installer's queue after the watch's answer delay; a delay of none never answers.
    static constexpr double kAlwaysInstallAnswerDelay = 1;
    void fetchAlwaysInstall(std::function<void(bool alwaysInstall)> completion);
    void setAlwaysInstall(bool alwaysInstall);
    bool alwaysInstall() const;
    void setAlwaysInstallAnswerDelay(std::optional<double> seconds);

    // Answers a token (> 0) for removeObserver.
    int addObserver(Observer observer);
    void removeObserver(int token);

    TaskQueuePtr queue() const { return m_queue; }

    WatchAddOnInstaller();

private:
    void request(const std::string& identifier, int64_t first, int64_t last, RequestCompletion completion);
    // Writes the app's new state into the list (on the queue) and tells the observers.
    void moveToState(const std::string& appKey, int64_t state);

    TaskQueuePtr m_queue;
    mutable std::mutex m_mutex;
    std::optional<Error> m_nextFailure;
    bool m_alwaysInstall = false;
    std::optional<double> m_alwaysInstallAnswerDelay = kAlwaysInstallAnswerDelay;
    std::map<int, Observer> m_observers;
    int m_nextToken = 1;
};

}
