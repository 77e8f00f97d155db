/*
 * Implements the fixture that hosts settings pages for the tests. SetUp swaps in the app's
 * resources as main bundle and adds a simulated watch; a test then prepares preferences, bundles
 * or add-on apps and shows the root list or a single page. The row helpers read the list and
 * topPage() the navigation stack, so they need a page shown first. TearDown undoes the
 * process-wide changes.
 */
#include "SettingsHostTestSupport.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/WatchAddOnInstaller.h"

namespace vyra::testing {

void SettingsHostTest::SetUp()
{
    // Saved before anything can fail, because TearDown also runs after a failed SetUp and puts
    // this bundle back.
    previousMainBundle = vyra::ResourceBundle::mainBundle();
    vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(BRIDGE_RESOURCE_DIR));
    // The watch center is shared by the whole process, so watches of an earlier test are dropped
    // before one is added.
    vyra::SimulatedWatchCenter::shared().reset();
    auto added = addSimulatedWatch();
    ASSERT_TRUE(added.ok());
    watch = added.value();
}

void SettingsHostTest::TearDown()
{
    // Pages go first, while the watch and the app's resources they use still exist. The main
    // bundle is restored last.
    closeStack();
    list.reset();
    removeSimulatedWatches(environment);
    vyra::ResourceBundle::setMainBundle(previousMainBundle);
}

void SettingsHostTest::showRootList()
{
    list = std::make_shared<BRVSettingsListController>();
    showOnOwnStack(list);
}

void SettingsHostTest::showOnOwnStack(const std::shared_ptr<vyra::ViewController>& page)
{
    PageStage::showOnOwnStack(page, environment);
}

void SettingsHostTest::pairWatch()
{
    auto paired = pairSimulatedWatch(environment);
    ASSERT_TRUE(paired.ok()) << paired.error().description();
}

void SettingsHostTest::showPage(const std::shared_ptr<vyra::ViewController>& page)
{
    showOnOwnStack(page);
}

// Goes by the cached rows and leaves out groups; the fixed rows are included.
std::vector<std::string> SettingsHostTest::rowTitles() const
{
    std::vector<std::string> titles;
    for (const auto& row : list->cachedSpecifiers()) {
        if (!row->isGroup())
            titles.push_back(row->name());
    }
    return titles;
}

// Picks rows by the property that sends the loader to the applications folder, so fixed rows
// without it are left out, whatever their identifier.
std::vector<std::string> SettingsHostTest::pluginRowIdentifiers() const
{
    std::vector<std::string> identifiers;
    for (const auto& row : list->cachedSpecifiers()) {
        if (row->property(vyra::SpecifierKey::kSearchApplicationsBundlePath).toBool())
            identifiers.push_back(row->identifier());
    }
    return identifiers;
}

std::shared_ptr<vyra::ViewController> SettingsHostTest::topPage() const
{
    return navigation->topViewController();
}

void SettingsHostTest::setSuppressSensitiveUI(bool suppress)
{
    ASSERT_TRUE(vyra::PrefsDomainStore::standard()->setBoolForKey(suppress, "SuppressSensitiveUI").ok());
}

void SettingsHostTest::installAddOnApps(int count)
{
    std::vector<std::string> names;
    // Numbers below 10 get a leading zero, so that sorting the names as text also sorts them by
    // number: "App 09" before "App 10".
    for (int i = 1; i <= count; ++i)
        names.push_back(std::string("App ") + (i < 10 ? "0" : "") + std::to_string(i));
    installAddOnApps(names);
}

void SettingsHostTest::installAddOnApps(const std::vector<std::string>& names)
{
    vyra::Dictionary apps;
    // Counts from 1 to match the identifiers. The third name gets the container
    // "com.example.app03" and is filed under "com.example.app03.watchkitapp".
    for (size_t i = 1; i <= names.size(); ++i) {
        std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        std::string base = std::string("com.example.app") + number;
        vyra::Dictionary info;
        info[vyra::WatchAddOnInstaller::kContainerAppBundleIDKey] = vyra::Value(base);
        info[vyra::WatchAddOnInstaller::kWatchAppBundleIDKey] = vyra::Value(base + ".watchkitapp.watchkitextension");
        info[vyra::WatchAddOnInstaller::kAppNameKey] = vyra::Value(names[i - 1]);
        info[vyra::WatchAddOnInstaller::kInstallStateKey] = vyra::Value(int64_t(vyra::WatchAddOnInstaller::kInstalled));
        apps[base + ".watchkitapp"] = vyra::Value(std::move(info));
    }
    // Replaces the connection's installed applications with exactly this set.
    ASSERT_TRUE(vyra::WatchAddOnInstaller::sharedDeviceConnection()->setInstalledApplications(apps).ok());
}

}
