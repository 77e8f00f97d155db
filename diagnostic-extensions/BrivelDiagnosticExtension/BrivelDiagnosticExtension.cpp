/*
 * Collects two kinds of attachments for a diagnostic report: a freshly written list of the
 * browser's open tabs and the existing crash reports of its web-engine processes. Constructing the
 * extension first points the process's environment at the browser's container;
 * attachmentsWithParams then gathers the tabs list and after it the reports. The tabs list goes
 * from the saved state through tabsListText into a file in the container's temporary folder. Each
 * half can come back empty without stopping the other.
 */
#include "diagnostic-extensions/BrivelDiagnosticExtension/BrivelDiagnosticExtension.h"

#include "diagnostic-extensions/BrivelDiagnosticExtension/BrivelPaths.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/Calendar.h"

#include <cstdlib>
#include <mutex>

using vyra::DiagnosticExtensionAttachment;
using vyra::Value;

namespace {

constexpr const char* kLogSubsystem = "BrivelDiagnosticExtension";

// A saved-state index: an unsigned number, else none.
std::optional<int64_t> indexOf(const Value& value)
{
    // A negative number counts as no index, which also makes the later cast to size_t keep its
    // value.
    if (!value.isInteger() || value.toInteger() < 0)
        return std::nullopt;
    return value.toInteger();
}

}

namespace {

// Held through the whole of initialize(), so a second thread making an extension waits until the
// environment is set.
std::mutex initializationMutex;
bool initialized = false;

}

void BrivelDiagnosticExtension::initialize()
{
    std::lock_guard lock(initializationMutex);
    if (initialized)
        return;
    // Set before the container is looked up, so a process without a container does not try again
    // with the next extension.
    initialized = true;
    auto container = BrivelContainerPath();
    // Without a container there is nowhere else to point them: the environment stays as it is.
    if (!container)
        return;
    // The variables take the resolved path, since they are read as real file system paths and not
    // as device paths.
    std::string home = vyra::ContainerPaths::resolve(*container).string();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("FIXED_USER_HOME", home.c_str(), 1);
    if (auto temporary = BrivelTemporaryDirectoryPath())
        ::setenv("TMPDIR", vyra::ContainerPaths::resolve(*temporary).c_str(), 1);
}

void brivel::testing::resetInitialization()
{
    // Only the flag is cleared. The variables keep their values until the next initialize(), and
    // the container kept by BrivelPaths needs resetPaths() as well.
    std::lock_guard lock(initializationMutex);
    initialized = false;
}

BrivelDiagnosticExtension::BrivelDiagnosticExtension()
{
    initialize();
    setLoggingConsent(false);
    setUserAttachmentSelection(true);
    setCanGenerateNewAttachments(false);
}

std::vector<DiagnosticExtensionAttachment> BrivelDiagnosticExtension::attachmentsWithParams(const vyra::Dictionary&)
{
    std::vector<DiagnosticExtensionAttachment> attachments;
    // A missing tabs list is simply left out; the crash reports are still added.
    if (auto tabs = _tabsListAttachment())
        attachments.push_back(std::move(*tabs));
    for (auto& report : _getAttachmentsWithDisplayName(std::string(kWebEngineProcessPattern)))
        attachments.push_back(std::move(report));
    return attachments;
}

std::string BrivelDiagnosticExtension::tabsListText(const Value& savedState, bool privateBrowsing)
{
    auto active = indexOf(savedState[BrivelStateActiveDocumentIndexKey]);
    std::string text;
    const auto& documents = savedState[BrivelStateDocumentsKey].array();
    for (size_t i = 0; i < documents.size(); ++i) {
        const Value& url = documents[i][BrivelStateDocumentURLKey];
        if (!url.isString() || url.string().empty())
            continue;
        std::string line = url.string();
        // The index counts entries of the saved array, skipped ones included. With four unusable
        // documents before the only URL, an active index of 4 marks that URL; an index past the
        // end marks nothing.
        if (!privateBrowsing && active && static_cast<size_t>(*active) == i)
            line += " (Current)";
        // The line feed goes before each line but the first, so the text has none at its end.
        if (!text.empty())
            text += "\n";
        text += line;
    }
    // The private documents (BrivelStatePrivateDocumentsKey) are what the user chose to keep off the record:
    // nothing of them goes into a file that leaves the device.
    return text.empty() ? kNoTabsText : text;
}

std::optional<DiagnosticExtensionAttachment> BrivelDiagnosticExtension::_tabsListAttachment()
{
    auto statePath = BrivelSavedStatePath();
    if (!statePath)
        return std::nullopt;
    auto state = vyra::PropertyListCodec::readFile(vyra::ContainerPaths::resolve(*statePath));
    if (!state.ok() || !state->isDictionary())
        return std::nullopt;

    // The fixed POSIX locale keeps the digits and the calendar form of the name independent of the
    // user's language settings.
    vyra::DatePatternFormatter formatter("yyyy-MM-dd-HHmmss", "en_US_POSIX");
    std::string name = "Brivel URLs for All Tabs_"
        + formatter.format(vyra::Clock::currentDate(), vyra::Calendar::current()) + ".log";
    auto directory = _temporaryDirectory();
    // The preference only decides whether the active tab is marked; the normal tabs are listed
    // either way.
    bool privateBrowsing
        = vyra::PrefsDomainStore::forDomain(BrivelPreferencesDomain())->boolForKey(kPrivateBrowsingDefaultsKey);
    std::string text = tabsListText(*state, privateBrowsing);
    if (!directory) {
        vyra::SystemConsoleLog::logf(
            vyra::LogLevel::Error, kLogSubsystem, "Error writing to %s: %s", name.c_str(), "no temporary directory");
        return std::nullopt;
    }
    std::filesystem::path path = vyra::ContainerPaths::resolve(*directory) / name;
    if (auto written = vyra::FileUtilities::writeFileAtomically(path, text); !written.ok()) {
        vyra::SystemConsoleLog::logf(vyra::LogLevel::Error, kLogSubsystem, "Error writing to %s: %s", path.c_str(),
            written.error().description().c_str());
        return std::nullopt;
    }
    // The second argument marks the file for deletion once it has been attached, as it exists for
    // this report alone.
    return DiagnosticExtensionAttachment::withPath(path, true);
}

std::vector<DiagnosticExtensionAttachment> BrivelDiagnosticExtension::_getAttachmentsWithDisplayName(
    const std::optional<std::string>& prefix)
{
    // The host name is text, not a pattern: its dots and brackets match only themselves.
    std::string host = vyra::RegularExpression::escapedPattern(hostName());
    // With the web-engine prefix and the host phone.local this gives
    // com\.quelm\.Cindral.*.*phone\.local\.ips.* so a suffix after .ips, such as .synced, still
    // matches. The prefix is inserted as a pattern and must be escaped by the caller where it is
    // meant literally.
    std::string include = (prefix ? *prefix : std::string()) + ".*" + host + "\\.ips.*";
    return filesInDirectoryMatchingPattern(kCrashLogFolder, include, kExcludedReportsPattern);
}

std::optional<std::string> BrivelDiagnosticExtension::_temporaryDirectory()
{
    // A separate flag is needed because an empty optional is a valid answer: it remembers that
    // there is no folder, too.
    if (!m_temporaryDirectoryKnown) {
        m_temporaryDirectory = BrivelTemporaryDirectoryPath();
        m_temporaryDirectoryKnown = true;
    }
    return m_temporaryDirectory;
}
