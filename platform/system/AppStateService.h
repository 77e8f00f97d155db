#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vyra {

// The home screen's application state service: the run state of each app by bundle identifier, and
// observers of its changes (called on the thread that changed it).
//
// Once asked to begin, it also tells of app processes: each change is posted on EventCenter::defaultCenter()
// on the main thread as kProcessStateChangedNotification, its details a dictionary of the keys below. An app
// is a process started as one (by the launcher or a test): its environment names its bundle identifier
// (kAppBundleIdentifierVariable) and its root (VYRA_ROOT, this process's). The kernel's process events tell
// when one is started (kProcessStateLaunching) and when it ends (kProcessStateTerminated); they need the
// right to administer the network, and where that is refused only injected changes arrive.
class AppStateService {
public:
    static constexpr const char* kProcessStateChangedNotification = "AppStateServiceProcessStateChanged";
    static constexpr const char* kProcessStateKey = "processState";
    static constexpr const char* kProcessIsExtensionKey = "processIsExtension";
    static constexpr const char* kProcessIdentifierKey = "processIdentifier";
    static constexpr const char* kProcessDisplayIdentifierKey = "displayIdentifier";
    // Process states (kProcessStateKey).
    static constexpr int64_t kProcessStateTerminated = 2;
    static constexpr int64_t kProcessStateBackground = 4;
    static constexpr int64_t kProcessStateLaunching = 8;
    static constexpr const char* kAppBundleIdentifierVariable = "VYRA_APP_BUNDLE_IDENTIFIER";
    // The folder (a device path) of the sockets through which changes are injected.
    static constexpr const char* kInjectionDirectory = "/var/run/appstate";

    enum class State { Unknown, Terminated, Background, Suspended, ForegroundRunningObscured, ForegroundRunning };
    using Observer = std::function<void(const std::string& bundleIdentifier, State state)>;

    static AppStateService& shared();

    State applicationStateForBundleIdentifier(const std::string& bundleIdentifier) const;
    // The apps in `state` now.
    std::vector<std::string> bundleIdentifiersInState(State state) const;
    // The system side (the app launcher, tests).
    void setApplicationState(const std::string& bundleIdentifier, State state);

    // The app's name under its icon on the home screen (empty for an app the home screen does not know).
    std::string localizedApplicationName(const std::string& bundleIdentifier) const;
    // The system side (the app installer, tests).
    void setLocalizedApplicationName(const std::string& bundleIdentifier, std::string name);

    // The details of a process change.
    static Dictionary processChange(
        int64_t state, pid_t pid, const std::string& displayIdentifier, bool isExtension = false);
    // Starts telling of app processes (again a no-op); end stops it.
    void beginGeneratingProcessChangeNotifications();
    void endGeneratingProcessChangeNotifications();
    // Why the kernel's process events are not followed (success while they are, or before begin).
    Status processEventsStatus() const;
    // Hands a change to every process of the root that tells of app processes (tests); a process takes changes
    // only from its own user or root.
    static Status injectProcessChange(const Dictionary& change);

    // Answers a token (> 0) for removeObserver.
    int addObserver(Observer observer);
    void removeObserver(int token);
    void resetForTesting();

private:
    struct ProcessWatch;
    std::shared_ptr<ProcessWatch> m_processWatch;
    mutable std::mutex m_mutex;
    std::map<std::string, State> m_states;
    std::map<std::string, std::string> m_names;
    std::map<int, Observer> m_observers;
    int m_nextToken = 1;
};

}
