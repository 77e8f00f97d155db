#include "platform/system/DiagnosticExtensionHost.h"

#include "platform/runtime/SystemConsoleLog.h"

#include <algorithm>
#include <sys/stat.h>

namespace vyra {

namespace fs = std::filesystem;

DiagnosticExtensionAttachment DiagnosticExtensionAttachment::withPath(fs::path path, bool deleteAfterAttaching)
{
    DiagnosticExtensionAttachment item { std::move(path), deleteAfterAttaching, std::nullopt };
    struct stat status;
    if (::lstat(item.path.c_str(), &status) == 0)
        item.modificationDate = Date::fromUnixTime(
            static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9);
    return item;
}

DiagnosticExtension::DiagnosticExtension(std::string identifier, std::shared_ptr<DiagnosticExtensionProvider> provider)
    : m_identifier(std::move(identifier))
    , m_provider(std::move(provider))
{
}

const Dictionary& DiagnosticExtension::loadExtendedInformation()
{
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
        factories = m_factories;
    }
    std::vector<std::shared_ptr<DiagnosticExtension>> loaded;
    for (auto& [identifier, factory] : factories) {
        auto provider = factory ? factory() : nullptr;
        if (!provider) {
            SystemConsoleLog::logf(
                LogLevel::Error, "DiagnosticExtensionHost", "Extension %s failed to load", identifier.c_str());
            continue;
        }
        loaded.push_back(std::make_shared<DiagnosticExtension>(identifier, std::move(provider)));
    }
    std::lock_guard lock(m_mutex);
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

void DiagnosticExtensionHost::removeAttachedItems(const std::vector<DiagnosticExtensionAttachment>& items)
{
    for (const auto& item : items) {
        if (!item.deleteAfterAttaching)
            continue;
        // remove_all never follows a link: a link is unlinked, a folder emptied without leaving it.
        std::error_code error;
        fs::remove_all(item.path, error);
        if (error)
            SystemConsoleLog::logf(LogLevel::Error, "DiagnosticExtensionHost", "Error removing attached item %s: %s",
                item.path.c_str(), error.message().c_str());
    }
}

}
