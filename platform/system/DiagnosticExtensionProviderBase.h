#pragma once

#include "platform/runtime/ExtensionRuntime.h"
#include "platform/system/DiagnosticExtensionHost.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// What a diagnostic extension's principal class derives from: it answers the host's "attachmentsWithParams:"
// request in its own process (through ExtensionRuntime), and serves in-process callers as a provider too.
// Subclasses set the flags in their constructor and implement attachmentsWithParams.
class DiagnosticExtensionProviderBase : public ExtensionRequestHandler, public DiagnosticExtensionProvider {
public:
    std::string className() const override { return "DiagnosticExtensionProviderBase"; }

    bool loggingConsent() const { return m_loggingConsent; }
    void setLoggingConsent(bool consent) { m_loggingConsent = consent; }
    bool userAttachmentSelection() const { return m_userAttachmentSelection; }
    void setUserAttachmentSelection(bool selection) { m_userAttachmentSelection = selection; }
    bool canGenerateNewAttachments() const { return m_canGenerateNewAttachments; }
    void setCanGenerateNewAttachments(bool generates) { m_canGenerateNewAttachments = generates; }
    virtual bool isLoggingEnabled() const { return false; }

    virtual std::vector<DiagnosticExtensionAttachment> attachmentsWithParams(const Dictionary& parameters) = 0;

    // The device's host name.
    std::string hostName() const;
    // The regular files directly in a folder (a device path; links are never followed, so a link is no file)
    // whose whole name matches `includePattern` and not `excludePattern` (none when empty), both regular
    // expressions taken without regard to case; in name order, with their host paths. A pattern that does not
    // compile is logged and gives no files.
    static std::vector<DiagnosticExtensionAttachment> filesInDirectoryMatchingPattern(
        std::string_view devicePath, std::string_view includePattern, std::string_view excludePattern = {});

    std::vector<DiagnosticExtensionAttachment> attachmentsForParameters(const Dictionary& parameters) override
    {
        return attachmentsWithParams(parameters);
    }
    void beginRequestWithExtensionContext(const std::shared_ptr<ExtensionContext>& context) override;

private:
    bool m_loggingConsent = false;
    bool m_userAttachmentSelection = false;
    bool m_canGenerateNewAttachments = false;
};

}
