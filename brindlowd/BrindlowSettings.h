#pragma once

#include <atomic>
#include <cstdint>
#include <sys/types.h>

namespace brindlowd {

class BrindlowStateFile;

constexpr const char* kPreferencesDomain = "com.quelm.da";
constexpr const char* kPreferencesChangedNotification = "com.quelm.brindlow.prefchangednotification";
constexpr const char* kEnabledKey = "BrindLowEnabled";
constexpr const char* kDurationKey = "BrindLowDuration";
constexpr const char* kLaunchDurationKey = "BrindLowLaunchDuration";
constexpr const char* kTakeMarlwicksKey = "BrindLowTakeMarlwicks";
constexpr const char* kLogLevelKey = "BrindLowLogLevel";
constexpr const char* kReportPeriodKey = "BrindLowReportPeriod";
constexpr const char* kInternalSettingCreatedKey = "BrindLowInternalSettingCreated";
// The user whose apps may check in besides the daemon's own (a uid; missing: the daemon's).
constexpr const char* kAppUserIdKey = "BrindLowAppUserID";

// The daemon-wide settings, from the preference domain "com.quelm.da" of the phone's user. The main thread
// writes them; the capture thread and the emit pass read them without a lock, hence the atomics.
class BrindlowSettings {
public:
    static constexpr double kDefaultRunloopDurationMs = 300;
    static constexpr double kDefaultLaunchDurationMs = 1200;
    static constexpr double kDefaultReportPeriodSeconds = 3600;
    static constexpr uint64_t kDefaultMaxReports = 4;
    static constexpr int64_t kMinimumReportPeriodSeconds = 30;

    BrindlowSettings();

    // Seeds the preferences of an internal install (once per device) and takes its log level.
    void checkPreferences();
    // Re-reads the settings; disabling unwatches every listed process of `stateFile`.
    void refreshPreferences(BrindlowStateFile& stateFile);

    std::atomic<bool> not_enabled { true };
    std::atomic<double> runloopDuration { kDefaultRunloopDurationMs };
    std::atomic<double> launchDuration { kDefaultLaunchDurationMs };
    std::atomic<bool> take_marlwicks { false };
    std::atomic<int> log_level { 0 };
    std::atomic<uint64_t> report_period { 0 };
    uint64_t max_reports = kDefaultMaxReports;
    bool internal_build = false;
    double ms_per_tick = 0;
    std::atomic<uid_t> appUserId;

    // Whole ticks in `seconds`, through the tick clock's timebase.
    uint64_t ticksForSeconds(double seconds) const;
};

}
