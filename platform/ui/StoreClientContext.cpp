/*
 * Holds the configuration that describes the shell's tabs and turns it into tab items, and
 * supplies default versions of the hooks an app may override. Localized strings are looked up
 * separately, folder by folder, in string tables on disk.
 */
#include "platform/ui/StoreClientContext.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/StringTables.h"

namespace vyra {

StoreLocalizedStringDictionary::StoreLocalizedStringDictionary(
    std::string localeName, std::vector<std::filesystem::path> resourceFolders)
    : m_localeName(std::move(localeName))
    , m_folders(std::move(resourceFolders))
{
}

std::optional<std::string> StoreLocalizedStringDictionary::stringForKeyInTable(
    const std::string& key, const std::string& table) const
{
    for (const auto& folder : m_folders) {
        StringTables tables(folder);
        // The best language is chosen for each folder on its own; a folder with no match, or
        // without the key, passes the search on to the next.
        auto language = StringTables::bestLocalization(tables.localizations(), m_localeName);
        if (!language)
            continue;
        if (auto text = tables.lookup(key, table.empty() ? StringTables::kDefaultTable : table, *language))
            return text;
    }
    return std::nullopt;
}

StoreClientContext::StoreClientContext()
{
    m_configuration = defaultConfiguration();
}

Dictionary StoreClientContext::defaultConfiguration()
{
    Dictionary configuration;
    configuration[kLocaleKey] = Value("en");
    configuration[kTabsKey] = Value(Array { Value("featured"), Value("charts"), Value("explore"), Value("search") });
    return configuration;
}

void StoreClientContext::initWithConfigurationDictionary(const Dictionary& configuration)
{
    m_configuration = configuration;
}

Value StoreClientContext::valueForConfigurationKey(const std::string& key) const
{
    auto it = m_configuration.find(key);
    // A missing key gives an empty Value, which tabBarItemsForStyle sees as not an array.
    return it == m_configuration.end() ? Value() : it->second;
}

std::vector<StoreTabBarItemPtr> StoreClientContext::tabBarItemsForStyle(int style) const
{
    // Style 2 reads "tabs-2" first; if that is missing or not an array, the shared "tabs" list is
    // used.
    Value tabs = valueForConfigurationKey(std::string(kTabsKey) + "-" + std::to_string(style));
    if (!tabs.isArray())
        tabs = valueForConfigurationKey(kTabsKey);
    std::vector<StoreTabBarItemPtr> items;
    if (!tabs.isArray())
        return items;
    for (const auto& identifier : tabs.array()) {
        // Entries that are not strings are dropped, so there may be fewer items than entries.
        if (identifier.isString())
            items.push_back(std::make_shared<StoreTabBarItem>(identifier.string()));
    }
    return items;
}

void StoreClientContext::getDefaultMetricsControllerWithCompletionBlock(MetricsCompletion completion)
{
    auto metrics = std::make_shared<StoreMetricsController>();
    metrics->setConfigurationIdentifier(m_metricsConfigurationIdentifier);
    // Runs before this method returns, on the caller's thread.
    if (completion)
        completion(metrics);
}

std::optional<std::string> StoreClientContext::localizedStringForKeyInTable(const std::string&, const std::string&)
{
    return std::nullopt;
}

std::filesystem::path StoreClientContext::frameworkResourceFolder()
{
    return ContainerPaths::resolve("/System/Library/Frameworks/AppCatalogUI.framework");
}

}
