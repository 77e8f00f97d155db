#pragma once

#include "platform/system/DiagnosticExtensionProviderBase.h"

#include <optional>
#include <string>

// The browser's diagnostic extension: the URLs of its open tabs, written on the spot from its saved state, and
// the crash reports of its web-engine processes on this host.
class BrivelDiagnosticExtension : public vyra::DiagnosticExtensionProviderBase {
public:
    // The extension's own files go into the browser's container: HOME, FIXED_USER_HOME and TMPDIR point there
    // (once per process). Without a container the environment stays as it is.
    static void initialize();

    BrivelDiagnosticExtension();
    std::string className() const override { return "BrivelDiagnosticExtension"; }

    bool isLoggingEnabled() const override { return true; }
    std::vector<vyra::DiagnosticExtensionAttachment> attachmentsWithParams(const vyra::Dictionary& parameters) override;

    // The tabs list written now; none without a saved state or when it cannot be written.
    std::optional<vyra::DiagnosticExtensionAttachment> _tabsListAttachment();
    // The crash reports of this host whose names begin with the pattern `prefix` (any name without one).
    std::vector<vyra::DiagnosticExtensionAttachment> _getAttachmentsWithDisplayName(
        const std::optional<std::string>& prefix);
    std::optional<std::string> _temporaryDirectory();

    // The tabs list's text for a saved state: the normal tabs' URLs in order, the active one marked
    // " (Current)" unless private browsing is on; private tabs never leave the device.
    static std::string tabsListText(const vyra::Value& savedState, bool privateBrowsing);

    static constexpr const char* kCrashLogFolder = "/var/user/Library/Logs/CrashLog";
    static constexpr const char* kWebEngineProcessPattern = "com\\.quelm\\.Cindral.*";
    static constexpr const char* kExcludedReportsPattern = "(LowMemory|ExcResource|Sandbox|stacks|log-aggregated).*";
    static constexpr const char* kNoTabsText = "No tabs found.";

private:
    std::optional<std::string> m_temporaryDirectory;
    bool m_temporaryDirectoryKnown = false;
};

namespace brivel::testing {

// The next extension made sets the environment again (for a test's fresh root).
void resetInitialization();

}
