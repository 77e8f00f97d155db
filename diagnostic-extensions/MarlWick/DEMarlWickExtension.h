#pragma once

#include "platform/system/DiagnosticExtensionProviderBase.h"

#include <cstdint>
#include <optional>

// Seconds (despite the name) back from now within which a report counts as recent.
extern const int32_t DEMarlwickMinutesBack;
// Fresh reports asked for when none is recent.
extern const int32_t DENumberOfMarlwicksToTake;

// The stack-snapshot diagnostic extension: the device's recent stack-snapshot and hang reports, and fresh ones
// from the platform's report writer when there are none.
class DEMarlWickExtension : public vyra::DiagnosticExtensionProviderBase {
public:
    DEMarlWickExtension();
    std::string className() const override { return "DEMarlWickExtension"; }

    bool isLoggingEnabled() const override { return true; }
    // The reports in the user's crash-report folder, after the log mover has run.
    std::vector<vyra::DiagnosticExtensionAttachment> attachmentList();
    std::vector<vyra::DiagnosticExtensionAttachment> attachmentsWithParams(const vyra::Dictionary& parameters) override;
    // Has the platform write a report and answers it: the newest report modified since the call began, or none.
    std::optional<vyra::DiagnosticExtensionAttachment> takeMarlwick();

    static constexpr const char* kCrashLogFolder = "/var/user/Library/Logs/CrashLog";
    static constexpr const char* kReportPattern = "stacks.*\\.(plist|log|ips).*";
    static constexpr const char* kLogName = "Sundrex";
    static constexpr const char* kReason = "Skivra Compose taking marlwick";
    static constexpr uint32_t kExceptionCode = 0xfeed3333;
};

namespace marlwick::testing {

// Forgets the loaded support library and its writer (for a test's fresh root).
void resetSupportLibrary();

}
