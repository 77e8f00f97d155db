#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// What crash and hang reports say about the system they were taken on.
class CrashLogSupport {
public:
    // "<ProductName> <ProductVersion> (<ProductBuildVersion>)", from the device's system version.
    static std::string systemVersionText();

    // From the kernel's own identification (uname).
    struct KernelFacts {
        std::string machine; // "x86_64"
        std::string version; // "<release> <version>", as the kernel tells them
    };
    static KernelFacts kernelFacts();

    // Whether this device keeps the kernel's background tracing on for hang reports: internal installs do.
    static bool isHangTracingEnabled();

    // The kinds of report (their log type).
    static constexpr const char* kProblemTypeCrash = "crash";
    static constexpr const char* kProblemTypeStackSnapshot = "stack-snapshot";

    // The machine's thermal zones ("/sys/class/thermal"): the current level (the number of zones past a trip
    // point; 0 when none are) and each zone's temperature in millidegrees. Both empty without zones.
    static int thermalLevel();
    static std::vector<int> thermalSensorValues();
    // Where the system's daemons leave their reports, and where the extensions (the user's side) read them.
    static constexpr const char* kSystemCrashLogFolder = "/Library/Logs/CrashLog";
    static constexpr const char* kUserCrashLogFolder = "/var/user/Library/Logs/CrashLog";

    // The log mover: moves the finished reports of the system's folder into the user's, keeping each name and
    // modification time; with a filter ("ips") only the names ending in "." + filter. Only regular files move (a
    // link is never followed), never a capture still being written or read (".arhang", ".processing") nor an
    // atomic write's temporary file; a name the user's folder has already stays where it is (logged), so
    // nothing is overwritten. Answers the names moved, in name order.
    static std::vector<std::string> moveSystemLogs(std::string_view extensionFilter = {});

    // The support library (a device path) that callers open with dlopen, and its stack-snapshot report writer,
    // looked up by name: given a reason, an exception code and flags (0), it writes a stack-snapshot report of
    // this machine into the system's crash-report folder; 0 when it did.
    static constexpr const char* kSupportLibraryPath = "/System/Library/Vyra/CrashLogSupport/libCrashLogSupport.so";
    static constexpr const char* kStackSnapshotReportWriterName = "CrashLogSupportWriteStackSnapshotReport";
    using StackSnapshotReportWriter = int (*)(const char* reason, uint32_t exceptionCode, uint32_t flags);
};

}
