#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vyra {

// The home screen's application state service: the run state of each app by bundle identifier, and
// observers of its changes (called on the thread that changed it).
class AppStateService {
public:
    enum class State { Unknown, Terminated, Background, Suspended, ForegroundRunningObscured, ForegroundRunning };
    using Observer = std::function<void(const std::string& bundleIdentifier, State state)>;

    static AppStateService& shared();

    State applicationStateForBundleIdentifier(const std::string& bundleIdentifier) const;
    // The system side (the app launcher, tests).
    void setApplicationState(const std::string& bundleIdentifier, State state);

    // The app's name under its icon on the home screen (empty for an app the home screen does not know).
    std::string localizedApplicationName(const std::string& bundleIdentifier) const;
    // The system side (the app installer, tests).
    void setLocalizedApplicationName(const std::string& bundleIdentifier, std::string name);

    // Answers a token (> 0) for removeObserver.
    int addObserver(Observer observer);
    void removeObserver(int token);
    void resetForTesting();

private:
    mutable std::mutex m_mutex;
    std::map<std::string, State> m_states;
    std::map<std::string, std::string> m_names;
    std::map<int, Observer> m_observers;
    int m_nextToken = 1;
};

}
