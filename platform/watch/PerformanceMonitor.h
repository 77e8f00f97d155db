#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace vyra {

// Times named macro activities of pairing and setup; times are platform-clock seconds.
class PerformanceMonitor {
public:
    // The setup monitor and the response monitor of the pairing-support framework.
    static PerformanceMonitor& setupMonitor();
    static PerformanceMonitor& responseMonitor();
    // The framework's own pairing activity.
    static constexpr const char* kPairingActivity = "PSKPairingActivity";

    void beginMacroActivity(std::string_view name, double time);
    // Ends the activity and answers its duration; 0 when it was not begun.
    double endMacroActivity(std::string_view name, double time);
    bool isActive(std::string_view name) const;
    void reset();

private:
    mutable std::mutex m_mutex;
    std::map<std::string, double, std::less<>> m_begun;
};

}
