/*
 * Collects diagnostic files from extensions that are either registered in the process through a
 * factory or installed and run as their own process. loadExtensions builds the list, which stays
 * empty until then; callers then ask an extension for its attachments and, once these are
 * attached, pass them to removeAttachedItems. For an installed extension, asynchronous answers are
 * turned into a blocking call through a state shared with its handlers, and its requests to have
 * files removed are checked against its own folders.
 */
#include "platform/system/DiagnosticExtensionHost.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/ExtensionRuntime.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/system/InstalledAppDirectory.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace vyra {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogSubsystem = "DiagnosticExtensionHost";
constexpr const char* kPathKey = "Path";
constexpr const char* kDeleteKey = "DeleteAfterAttaching";

bool isRegularFile(const fs::path& path)
{
    // lstat does not follow links, so a symbolic link to a regular file gives false.
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether the file's folder, links resolved, lies inside one of the folders (also resolved).
bool isInsideFolders(const fs::path& path, const std::vector<fs::path>& folders)
{
    std::error_code error;
    // Only the parent is resolved, so the file's own name may still be a link; callers pair this
    // with isRegularFile. A missing parent gives false.
    fs::path parent = fs::canonical(path.parent_path(), error);
    if (error)
        return false;
    for (const auto& folder : folders) {
        fs::path resolved = fs::canonical(folder, error);
        if (error)
            continue;
        // For the folder /a/b, a parent of /a/b/c gives "c" and /a/b itself gives ".", both
        // inside; /a/x gives "../x", which is outside. Comparing path components keeps /a/bc from
        // passing as inside /a/b.
        auto relative = parent.lexically_relative(resolved);
        if (!relative.empty() && *relative.begin() != "..")
            return true;
    }
    return false;
}

// An installed extension: every request starts its process and waits for the answer.
class ProcessDiagnosticExtensionProvider : public DiagnosticExtensionProvider {
public:
    explicit ProcessDiagnosticExtensionProvider(std::shared_ptr<Extension> extension)
        : m_extension(std::move(extension))
    {
        // The handlers capture the shared state, not `this`, so one that runs after the provider
        // is gone still has a valid mutex and map. They must be set before the first request, or
        // its answer would have nowhere to go.
        auto state = m_state;
        m_extension->setRequestCompletionHandler(
            [state](const std::string& request, const Array& items) { state->finish(request, items, std::nullopt); });
        m_extension->setRequestCancellationHandler(
            [state](const std::string& request, const Error& error) { state->finish(request, {}, error); });
        m_extension->setRequestInterruptionHandler([state](const std::string& request) {
            state->finish(request, {},
                Error::withDescription(ExtensionRuntime::kErrorDomain, ExtensionRuntime::kErrorInterrupted,
                    "the extension ended before it answered"));
        });
    }

    Dictionary extendedInformation() override { return m_extension->infoDictionary(); }

    // Blocks the calling thread until the request completes, is cancelled or is interrupted; there
    // is no time limit. A failed start or an error answer is logged and gives an empty list, while
    // a malformed item costs only that item.
    std::vector<DiagnosticExtensionAttachment> attachmentsForParameters(const Dictionary& parameters) override
    {
        Dictionary message { { DiagnosticExtensionHost::kRequestKey,
                                 Value(DiagnosticExtensionHost::kAttachmentsRequest) },
            { DiagnosticExtensionHost::kParametersKey, Value(parameters) } };
        // The lock is held from before the start until the wait releases it. As finish takes the
        // same mutex, the handlers have to run on another thread.
        std::unique_lock lock(m_state->mutex);
        auto request = m_extension->beginExtensionRequestWithInputItems({ Value(message) });
        if (!request.ok()) {
            SystemConsoleLog::logf(LogLevel::Error, kLogSubsystem, "Extension %s failed to start: %s",
                m_extension->identifier().c_str(), request.error().description().c_str());
            return {};
        }
        // Answers stay in the map until collected, so a wakeup cannot be missed. The test by
        // request identifier covers spurious wakeups and those meant for another caller.
        m_state->condition.wait(lock, [&] { return m_state->answers.count(*request) > 0; });
        auto answer = std::move(m_state->answers[*request]);
        // Each answer is collected once; erasing it keeps the map from growing with every request.
        m_state->answers.erase(*request);
        // Unlocked before the logging and file checks, so other requests' answers are not held up
        // by them.
        lock.unlock();
        if (answer.error) {
            SystemConsoleLog::logf(LogLevel::Error, kLogSubsystem, "Extension %s gave no attachments: %s",
                m_extension->identifier().c_str(), answer.error->description().c_str());
            return {};
        }
        std::vector<DiagnosticExtensionAttachment> attachments;
        auto folders = removableFolders();
        for (const auto& value : answer.items) {
            auto item = DiagnosticExtensionAttachment::fromValue(value);
            if (!item) {
                SystemConsoleLog::logf(LogLevel::Error, kLogSubsystem, "Extension %s offered no file: %s",
                    m_extension->identifier().c_str(), value.description().c_str());
                continue;
            }
            // An extension may have its own files removed, never anything else of the device.
            if (item->deleteAfterAttaching && !(isRegularFile(item->path) && isInsideFolders(item->path, folders))) {
                SystemConsoleLog::logf(LogLevel::Error, kLogSubsystem, "Extension %s may not have %s removed",
                    m_extension->identifier().c_str(), item->path.c_str());
                // Only the removal mark is withdrawn; the file is still handed on as an
                // attachment.
                item->deleteAfterAttaching = false;
            }
            attachments.push_back(std::move(*item));
        }
        return attachments;
    }

private:
    // The outcome of one request: an error when it was cancelled or interrupted, otherwise the
    // items.
    struct Answer {
        Array items;
        std::optional<Error> error;
    };
    // Shared by the provider and its handlers; the mutex guards the answers, which are keyed by
    // request identifier.
    struct State {
        std::mutex mutex;
        std::condition_variable condition;
        std::map<std::string, Answer> answers;

        void finish(const std::string& request, Array items, std::optional<Error> error)
        {
            {
                std::lock_guard lock(mutex);
                answers[request] = Answer { std::move(items), std::move(error) };
            }
            // Wakes all waiters, since several requests can share this condition and notify_one
            // might wake the wrong one.
            condition.notify_all();
        }
    };

    // The extension's data container (when its info names one) and temporary folder, as host paths.
    std::vector<fs::path> removableFolders() const
    {
        const auto& info = m_extension->infoDictionary();
        auto container = info.find(ExtensionRuntime::kDataContainerKey);
        if (container != info.end() && container->second.isString()) {
            if (auto path = InstalledAppDirectory::dataContainerPath(container->second.string()))
                return { ContainerPaths::resolve(*path) };
            // A named container that cannot be found gives no folders at all, so none of the
            // extension's files may be removed. It does not fall back to the temporary folder.
            return {};
        }
        return { ContainerPaths::temporaryDirectory() };
    }

    std::shared_ptr<Extension> m_extension;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}

DiagnosticExtensionAttachment DiagnosticExtensionAttachment::withPath(fs::path path, bool deleteAfterAttaching)
{
    DiagnosticExtensionAttachment item { std::move(path), deleteAfterAttaching, std::nullopt };
    struct stat status;
    // lstat gives a link's own date. When it fails, the date stays unset and the item is still
    // returned. Seconds and nanoseconds are joined: 10 s and 500000000 ns give 10.5.
    if (::lstat(item.path.c_str(), &status) == 0)
        item.modificationDate = Date::fromUnixTime(
            static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9);
    return item;
}

Value DiagnosticExtensionAttachment::toValue() const
{
    // The modification date is not sent; fromValue reads it anew from the file through withPath.
    return Value(Dictionary { { kPathKey, Value(path.string()) }, { kDeleteKey, Value(deleteAfterAttaching) } });
}

std::optional<DiagnosticExtensionAttachment> DiagnosticExtensionAttachment::fromValue(const Value& value)
{
    const Value* path = value.find(kPathKey);
    const Value* marked = value.find(kDeleteKey);
    // A missing mark means false, but a mark that is not a bool rejects the whole item. The path
    // must be a non-empty string; whether the file exists is not checked here.
    if (!path || !path->isString() || path->string().empty() || (marked && !marked->isBool()))
        return std::nullopt;
    return withPath(path->string(), marked && marked->toBool());
}

DiagnosticExtension::DiagnosticExtension(std::string identifier, std::shared_ptr<DiagnosticExtensionProvider> provider)
    : m_identifier(std::move(identifier))
    , m_provider(std::move(provider))
{
}

const Dictionary& DiagnosticExtension::loadExtendedInformation()
{
    // The provider is asked once, even with concurrent callers, and the result is kept for the
    // life of this object. If it throws, the next call tries again.
    std::call_once(m_informationOnce, [this] { m_information = m_provider->extendedInformation(); });
    return m_information;
}

std::vector<DiagnosticExtensionAttachment> DiagnosticExtension::attachmentsForParameters(const Dictionary& parameters)
{
    return m_provider->attachmentsForParameters(parameters);
}

DiagnosticExtensionHost& DiagnosticExtensionHost::shared()
{
    static DiagnosticExtensionHost host;
    return host;
}

void DiagnosticExtensionHost::registerProvider(const std::string& identifier, ProviderFactory factory)
{
    std::lock_guard lock(m_mutex);
    // Registering an identifier again replaces its factory and moves it to the end of the load
    // order. Extensions already loaded stay as they are until the next loadExtensions.
    std::erase_if(m_factories, [&](const auto& entry) { return entry.first == identifier; });
    m_factories.emplace_back(identifier, std::move(factory));
}

void DiagnosticExtensionHost::unregisterProvider(const std::string& identifier)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_factories, [&](const auto& entry) { return entry.first == identifier; });
}

void DiagnosticExtensionHost::reset()
{
    std::lock_guard lock(m_mutex);
    m_factories.clear();
    m_extensions.clear();
}

void DiagnosticExtensionHost::loadExtensions()
{
    std::vector<std::pair<std::string, ProviderFactory>> factories;
    {
        std::lock_guard lock(m_mutex);
        // Works on a copy so that factories run without the lock; one that calls back into the
        // host would otherwise deadlock on this non-recursive mutex.
        factories = m_factories;
    }
    std::vector<std::shared_ptr<DiagnosticExtension>> loaded;
    for (auto& [identifier, factory] : factories) {
        // An empty factory is treated like one that returns null: it is logged and skipped.
        auto provider = factory ? factory() : nullptr;
        if (!provider) {
            SystemConsoleLog::logf(LogLevel::Error, kLogSubsystem, "Extension %s failed to load", identifier.c_str());
            continue;
        }
        loaded.push_back(std::make_shared<DiagnosticExtension>(identifier, std::move(provider)));
    }
    for (auto& extension : ExtensionRuntime::extensionsForExtensionPoint(kExtensionPoint)) {
        // A registered identifier wins over an installed extension of the same name, even when its
        // factory has just failed, because the test is against the factories and not the loaded
        // list.
        bool registered = std::any_of(factories.begin(), factories.end(),
            [&](const auto& entry) { return entry.first == extension->identifier(); });
        if (registered)
            continue;
        // Copied before the call below moves the extension pointer away.
        std::string identifier = extension->identifier();
        loaded.push_back(std::make_shared<DiagnosticExtension>(
            identifier, std::make_shared<ProcessDiagnosticExtensionProvider>(std::move(extension))));
    }
    std::lock_guard lock(m_mutex);
    // Replaces the whole list at once, so readers see the old or the new one, never a partial
    // list. Callers still holding an old extension keep it alive.
    m_extensions = std::move(loaded);
}

std::vector<std::shared_ptr<DiagnosticExtension>> DiagnosticExtensionHost::extensions() const
{
    std::lock_guard lock(m_mutex);
    return m_extensions;
}

std::shared_ptr<DiagnosticExtension> DiagnosticExtensionHost::extensionWithIdentifier(
    const std::string& identifier) const
{
    std::lock_guard lock(m_mutex);
    auto found = std::find_if(m_extensions.begin(), m_extensions.end(),
        [&](const auto& extension) { return extension->identifier() == identifier; });
    return found == m_extensions.end() ? nullptr : *found;
}

// Meant for after the files have been attached, since it deletes them for good. One failure is
// logged and does not stop the rest.
void DiagnosticExtensionHost::removeAttachedItems(const std::vector<DiagnosticExtensionAttachment>& items)
{
    for (const auto& item : items) {
        if (!item.deleteAfterAttaching)
            continue;
        // Checked again at removal, as the path may have changed since the item was made; a file
        // already gone is logged here too.
        if (!isRegularFile(item.path)) {
            SystemConsoleLog::logf(
                LogLevel::Error, kLogSubsystem, "Not removing attached item %s: no regular file", item.path.c_str());
            continue;
        }
        if (::unlink(item.path.c_str()) != 0)
            SystemConsoleLog::logf(LogLevel::Error, kLogSubsystem, "Error removing attached item %s: %s",
                item.path.c_str(), std::strerror(errno));
    }
}

}
