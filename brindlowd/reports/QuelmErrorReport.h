#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace brindlowd {

// What every report of the device carries whatever its kind (its log type, an incident identifier, the device
// key and the facts that head its text), and the two guarded ways reports reach slow system services: work with
// a time limit, and log writes that never hold report creation up.
class QuelmErrorReport : public vyra::Object {
public:
    // The device key when the device query does not answer in time (01) or answers nothing (02).
    static constexpr const char* kDeviceIDTimedOut = "baadbaadbaaadbaaaadbaadbaadbaaadbaaaad01";
    static constexpr const char* kDeviceIDMissing = "baadbaadbaaadbaaaadbaadbaadbaaadbaaaad02";
    static constexpr const char* kSyslogTimedOut = "\nTimeout reading syslog\n\n";
    static constexpr const char* kSyslogNoneFound = "None found\n";
    static constexpr const char* kCarrierSettingsMarker
        = "/QuelmInternal/Library/PreferenceBundles/Carrier Settings.bundle";
    static constexpr unsigned kDeviceQueryLimitMs = 2000;
    static constexpr unsigned kLogLimitMs = 2000;
    static constexpr unsigned kSyslogLimitMs = 3000;
    static constexpr size_t kSyslogMessages = 256;

    explicit QuelmErrorReport(std::string logType);
    std::string className() const override { return "QuelmErrorReport"; }

    const std::string& logType() const { return m_logType; }
    // Made on the first call, then fixed.
    virtual std::string incidentID();
    // Asked of the device once, then fixed; never empty.
    std::string deviceID();
    std::string hardwareModel() const;
    bool isDromlet() const;
    bool isInternalInstall() const;
    bool isCarrierInstall() const;
    bool isInternalOrCarrierInstall() const;
    // The report's text (none for the base).
    virtual std::string description() { return {}; }
    // The reported process's user.
    virtual uid_t uid() const { return 0; }
    // The prefix, the newest messages of the process (every process's for 0) oldest first, and an empty line;
    // "" on a customer device.
    std::string getSyslogForPid(pid_t pid, const std::string& prefix);

    static const char* xattrName() { return "LogType"; }
    // Runs `work` on a background queue and waits at most `limitMs`; true when it timed out (the work then
    // finishes on its own, owning whatever it writes to).
    static bool executeWithTimeout(unsigned limitMs, std::function<void()> work);
    // Runs log writes unless the system log stalled once in this process.
    static void logSafely(std::function<void()> work);
    // One line of the daemon's into the system log, through logSafely.
    static void logLineSafely(vyra::LogLevel level, std::string text);
    static std::string systemVersionDescription();
    static std::string systemIDWithDescription(bool labelled);
    static std::optional<std::string> kernelVersionDescription();

    // Where device answers come from (DeviceInfo's by default); tests give a slow or silent one.
    using DeviceQuery = std::function<vyra::Value(std::string_view key)>;
    static void setDeviceQuery(DeviceQuery query);
    static bool systemLogStalled();
    static void resetSystemLogStalled();

protected:
    void setIncidentID(std::string identifier) { m_incidentID = std::move(identifier); }

private:
    std::string m_logType;
    std::string m_incidentID;
    std::string m_deviceID;
};

}
