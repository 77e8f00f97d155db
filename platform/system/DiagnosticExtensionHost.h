#pragma once

#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// One item an extension offers: a file or folder, whether the extension wants it removed once it has been
// attached, and its modification date (from the item itself, not following a link; none when it is gone).
struct DiagnosticExtensionAttachment {
    std::filesystem::path path;
    bool deleteAfterAttaching = false;
    std::optional<Date> modificationDate;

    static DiagnosticExtensionAttachment withPath(std::filesystem::path path, bool deleteAfterAttaching = false);

    // As an extension process hands it to the host: path and flag (the date is the host's own look).
    Value toValue() const;
    static std::optional<DiagnosticExtensionAttachment> fromValue(const Value& value);
};

// What a diagnostic extension implements. Providers answer on the caller's thread.
class DiagnosticExtensionProvider {
public:
    virtual ~DiagnosticExtensionProvider() = default;
    // The extension's extended information (its display name and the like).
    virtual Dictionary extendedInformation() { return {}; }
    virtual std::vector<DiagnosticExtensionAttachment> attachmentsForParameters(const Dictionary& parameters) = 0;
};

// A loaded extension as the host hands it out.
class DiagnosticExtension {
public:
    DiagnosticExtension(std::string identifier, std::shared_ptr<DiagnosticExtensionProvider> provider);

    const std::string& identifier() const { return m_identifier; }
    // Asks the extension once and keeps the answer.
    const Dictionary& loadExtendedInformation();
    std::vector<DiagnosticExtensionAttachment> attachmentsForParameters(const Dictionary& parameters);

private:
    std::string m_identifier;
    std::shared_ptr<DiagnosticExtensionProvider> m_provider;
    std::once_flag m_informationOnce;
    Dictionary m_information;
};

// The extension service: providers registered in this process by identifier and the installed extensions of
// kExtensionPoint (ExtensionRuntime; each request runs the extension as a process of its own, which ends with
// it). Callers load the extensions and ask one for its attachments, then tell the service which items they
// attached so it removes those marked for it.
//
//   auto& host = DiagnosticExtensionHost::shared();
//   host.loadExtensions();
//   if (auto extension = host.extensionWithIdentifier("com.quelm.Sundrex.MarlWick")) {
//       auto items = extension->attachmentsForParameters({});
//       ... copy them ...
//       host.removeAttachedItems(items);
//   }
//
// Thread-safe; each call takes one lock, never held while a provider runs.
class DiagnosticExtensionHost {
public:
    // The parameter under which callers pass the bundle identifiers a report is about (a list of texts).
    static constexpr const char* kBundleIdentifierParameterKey = "DiagnosticExtensionBundleIdentifiers";
    // The extension point of installed diagnostic extensions.
    static constexpr const char* kExtensionPoint = "vyra.diagnostic-extension";
    // The request message an extension process receives as its one input item.
    static constexpr const char* kRequestKey = "DiagnosticExtensionRequest";
    static constexpr const char* kAttachmentsRequest = "attachmentsWithParams:";
    static constexpr const char* kParametersKey = "Parameters";
    using ProviderFactory = std::function<std::shared_ptr<DiagnosticExtensionProvider>()>;

    static DiagnosticExtensionHost& shared();

    // A later registration under the same identifier replaces the earlier one (at the next load).
    void registerProvider(const std::string& identifier, ProviderFactory factory);
    void unregisterProvider(const std::string& identifier);
    // Forgets every provider and loaded extension (for tests).
    void reset();

    // Makes one extension per registered provider and per installed extension whose identifier no provider
    // has (again on each call, dropping those no longer there).
    void loadExtensions();
    std::vector<std::shared_ptr<DiagnosticExtension>> extensions() const;
    std::shared_ptr<DiagnosticExtension> extensionWithIdentifier(const std::string& identifier) const;

    // Removes the items marked delete-after-attaching that are regular files (a link, even to a file, a folder
    // or anything else stays). An extension process's marks hold only for files inside its data container or
    // temporary folder; the others are cleared when it answers. Failures are logged and the rest removed.
    void removeAttachedItems(const std::vector<DiagnosticExtensionAttachment>& items);

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, ProviderFactory>> m_factories;
    std::vector<std::shared_ptr<DiagnosticExtension>> m_extensions;
};

}
