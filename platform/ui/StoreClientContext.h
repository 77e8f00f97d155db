#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/ui/StoreTabBarItem.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// The catalogue's metrics reporter for one app.
class StoreMetricsController : public Object {
public:
    std::string className() const override { return "StoreMetricsController"; }
    const std::string& applicationIdentifier() const { return m_applicationIdentifier; }
    void setApplicationIdentifier(std::string identifier) { m_applicationIdentifier = std::move(identifier); }
    const std::string& configurationIdentifier() const { return m_configurationIdentifier; }
    void setConfigurationIdentifier(std::string identifier) { m_configurationIdentifier = std::move(identifier); }

private:
    std::string m_applicationIdentifier;
    std::string m_configurationIdentifier;
};

// The catalogue's localized strings of one locale, by table and key, gathered from resource folders (their
// "<locale>.lproj/<table>.strings" tables, the first folder winning).
class StoreLocalizedStringDictionary : public Object {
public:
    StoreLocalizedStringDictionary(std::string localeName, std::vector<std::filesystem::path> resourceFolders);
    std::string className() const override { return "StoreLocalizedStringDictionary"; }
    const std::string& localeName() const { return m_localeName; }
    std::optional<std::string> stringForKeyInTable(const std::string& key, const std::string& table) const;

private:
    std::string m_localeName;
    std::vector<std::filesystem::path> m_folders;
};

// What the app-catalogue shell knows of its client app: the configuration the catalogue service delivered
// (tabs, locale) and the hooks an app overrides (metrics, localized strings). Apps subclass it and name
// their class to the StoreApplicationController.
class StoreClientContext : public Object {
public:
    // Configuration keys.
    static constexpr const char* kLocaleKey = "locale";
    // Array of tab identifiers per style ("tabs" for every style unless "tabs-<style>" is present).
    static constexpr const char* kTabsKey = "tabs";

    StoreClientContext();
    std::string className() const override { return "StoreClientContext"; }

    // The default configuration the simulated catalogue service delivers.
    static Dictionary defaultConfiguration();
    virtual void initWithConfigurationDictionary(const Dictionary& configuration);

    const Dictionary& configuration() const { return m_configuration; }
    Value valueForConfigurationKey(const std::string& key) const;
    const std::string& metricsConfigurationIdentifier() const { return m_metricsConfigurationIdentifier; }
    void setMetricsConfigurationIdentifier(std::string identifier)
    {
        m_metricsConfigurationIdentifier = std::move(identifier);
    }

    // Fresh catalogue items for the tabs of a bar style, in configuration order.
    std::vector<StoreTabBarItemPtr> tabBarItemsForStyle(int style) const;

    using MetricsCompletion = std::function<void(std::shared_ptr<StoreMetricsController>)>;
    virtual void getDefaultMetricsControllerWithCompletionBlock(MetricsCompletion completion);
    // The catalogue's text for a key (none when unknown).
    virtual std::optional<std::string> localizedStringForKeyInTable(const std::string& key, const std::string& table);

    // The catalogue framework's own resource folder.
    static std::filesystem::path frameworkResourceFolder();

private:
    Dictionary m_configuration;
    std::string m_metricsConfigurationIdentifier;
};

using StoreClientContextPtr = std::shared_ptr<StoreClientContext>;

}
