/*
 * Looks a key up in two layers, the override domain first and then the values cached in
 * m_installed. Both public lookups end in installedValue(), which fills the cache on first use.
 * That fill and reset() share m_mutex, so a reset never lands in the middle of a read.
 */
#include "platform/prefs/DeploymentValues.h"

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"

namespace vyra {

namespace {

// A missing path, an unreadable file and a malformed list all give an empty dictionary, which is
// cached like any other until reset().
Dictionary readValues(const std::optional<std::filesystem::path>& path)
{
    if (!path)
        return {};
    auto data = FileUtilities::readFile(*path);
    if (!data)
        return {};
    auto plist = PropertyListCodec::parse(*data);
    if (!plist || !plist->isDictionary())
        return {};
    return plist->dictionary();
}

}

DeploymentValues::DeploymentValues(
    std::string resourceName, std::string overrideDomain, std::optional<std::filesystem::path> fallbackPath)
    : m_resourceName(std::move(resourceName))
    , m_overrideDomain(std::move(overrideDomain))
    , m_fallbackPath(std::move(fallbackPath))
{
}

Value DeploymentValues::installedValue(const char* key)
{
    std::lock_guard lock(m_mutex);
    if (!m_installed) {
        std::optional<std::filesystem::path> path;
        if (auto bundle = ResourceBundle::mainBundle())
            path = bundle->pathForResource(m_resourceName, "plist");
        // The fallback is used only when the bundle gives no path, not when the bundle's file
        // fails to parse.
        m_installed = readValues(path ? path : m_fallbackPath);
    }
    auto found = m_installed->find(key);
    return found == m_installed->end() ? Value() : found->second;
}

Value DeploymentValues::valueForKey(const char* key)
{
    if (auto overrides = PrefsDomainStore::forDomain(m_overrideDomain)) {
        auto value = overrides->objectForKey(key);
        if (!value.isNull())
            return value;
    }
    return installedValue(key);
}

std::string DeploymentValues::stringForKey(const char* key)
{
    if (auto overrides = PrefsDomainStore::forDomain(m_overrideDomain)) {
        if (auto value = overrides->stringForKey(key))
            return *value;
    }
    auto value = installedValue(key);
    // An installed number gives empty text here, while valueForKey() returns it as it is.
    return value.isString() ? value.string() : std::string();
}

void DeploymentValues::reset()
{
    std::lock_guard lock(m_mutex);
    m_installed.reset();
}

}
