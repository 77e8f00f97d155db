/*
 * Tests the two pages an app on the watch can have in the settings, over the states its
 * installation can be in, and the rows they take from the app's own settings bundle. SetUp
 * installs a watch app, copies a fixture container app into place and marks its glance as shown.
 * Most tests then write a state to the shared installer connection and to a hand-built row, give
 * that row to a page and show it. From there the page changes through its switch or through
 * reports from the installer. Other tests check that settings files cannot reach classes, files or
 * domains outside their app.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVFennixAppController.h"
#include "companion/settings/BRVFennixAppListController.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/AppSettingsListController.h"
#include "platform/watch/WatchAddOnInstaller.h"

#include <filesystem>

using namespace vyra;

namespace {

// The three identifiers belong to one app but are not interchangeable: the first names the glance
// and the settings domain, the second is the key in the installer's table, and the third is the
// section ID of the app's record. pageRow() puts all three on a row.
constexpr const char* kContainer = "com.example.app01";
constexpr const char* kAppKey = "com.example.app01.watchkitapp";
constexpr const char* kWatchApp = "com.example.app01.watchkitapp.watchkitextension";

class AddOnAppPagesTest : public vyra::testing::SettingsHostTest {
protected:
    void SetUp() override
    {
        SettingsHostTest::SetUp();
        // The provider has to be in place before the accessor for the active watch is created
        // below, since that is where the active watch comes from.
        WatchPrefsSync::setActiveWatchProvider([] {
            return WatchPairing { "4A1C3E52-0000-4000-8000-00000000A0B1", "/var/user/Library/DeviceRegistry/A0B1" };
        });
        installAddOnApps({ "App 01" });
        std::filesystem::path app = ContainerPaths::resolve(InstalledAppDirectory::kApplicationsFolder) / "Fixture.app";
        std::filesystem::create_directories(app.parent_path());
        std::filesystem::copy(VYRA_FIXTURE_CONTAINER_APP, app, std::filesystem::copy_options::recursive);
        auto glances = WatchPrefsDomainAccessor::createForActiveWatch(GlanceSettingsStore::kDomain);
        // The glance starts out both available and shown. A glance found hidden later was
        // therefore switched off by a page, not missing from the start.
        ASSERT_TRUE(
            glances->setObjectForKey(Value(Array { Value(kContainer) }), GlanceSettingsStore::kAvailableGlancesKey)
                .ok());
        ASSERT_TRUE(
            glances->setObjectForKey(Value(Array { Value(kContainer) }), GlanceSettingsStore::kShownGlancesKey).ok());
        ASSERT_TRUE(glances->synchronize().ok());
    }
    void TearDown() override
    {
        page.reset();
        pane.reset();
        SettingsHostTest::TearDown();
        // The provider goes last, after both pages and the base fixture are gone, so nothing still
        // in use asks for an active watch that no longer has a source.
        WatchPrefsSync::setActiveWatchProvider(nullptr);
    }

    // Changes one value in the installer's table by reading the whole table, editing the app's
    // entry and writing everything back, so the other apps and the entry's other keys survive.
    void setInstallState(int64_t state)
    {
        Dictionary apps;
        // The callback writes to a local variable by reference. The queue has to be run until idle
        // before the table is read and before this function returns.
        WatchAddOnInstaller::sharedDeviceConnection()->fetchInstalledApplications(
            [&apps](Dictionary a, std::optional<Error>) { apps = std::move(a); });
        environment.runUntilIdle();
        Dictionary info = apps[kAppKey].dictionary();
        info[WatchAddOnInstaller::kInstallStateKey] = Value(state);
        apps[kAppKey] = Value(info);
        ASSERT_TRUE(WatchAddOnInstaller::sharedDeviceConnection()->setInstalledApplications(apps).ok());
    }

    // The row the root list makes for the app.
    SpecifierPtr pageRow(int64_t state, const std::string& listFile = "Root")
    {
        // The state goes both to the installer and onto the row, so the page starts out in
        // agreement with the reports it will receive later.
        setInstallState(state);
        auto row = Specifier::create("App 01", nullptr, {}, {}, "BRVFennixAppListController", CellType::LinkList);
        row->setIdentifier(kContainer);
        row->setProperty(SpecifierKey::kListFile, listFile);
        row->setProperty(kBRVFennixAppBundleIDKey, kAppKey);
        row->setProperty(kBRVFennixInstallationState, state);
        // The section ID decides whose settings bundle the pane looks for. The record is held by
        // shared pointer, so a test can still change the ID on a finished row, provided it does so
        // before the row is shown.
        auto section = std::make_shared<AlertSectionInfo>();
        section->sectionID = kWatchApp;
        row->setObjectProperty(kBRVNotificationAppYVSectionInfo, section);
        return row;
    }

    void show(const std::shared_ptr<ListController>& controller, const SpecifierPtr& row)
    {
        // The row is handed over before the page is shown, because the page takes its app and
        // install state from it when it builds its own rows.
        controller->setSpecifier(row);
        showOnOwnStack(controller);
    }

    void showPage(int64_t state)
    {
        page = std::make_shared<BRVFennixAppListController>();
        show(page, pageRow(state));
    }

    std::vector<std::string> identifiers(const SpecifierList& rows)
    {
        std::vector<std::string> result;
        // Groups without an identifier become "(group)", so they keep their place in the list and
        // a missing one shows up in a comparison.
        for (const auto& row : rows)
            result.push_back(row->isGroup() && row->identifier().empty() ? "(group)" : row->identifier());
        return result;
    }

    std::string footer()
    {
        auto group = page->specifierForID(BRVFennixAppListController::kShowGroupID);
        // A missing group must not look like a group without a footer: state 3 has no group at
        // all, while state 2 has one whose footer is "".
        return group ? group->footerText() : "(no group)";
    }
    bool switchOn() { return page->specifierForID("SHOWS_ON_PINDLE")->performGetter().toBool(); }
    bool glanceShown() { return page->manager()->isGlanceShown(kContainer); }

    std::shared_ptr<BRVFennixAppListController> page;
    std::shared_ptr<BRVFennixAppController> pane;
};

TEST_F(AddOnAppPagesTest, ListPageOverTheInstallStates)
{
    struct Case {
        int64_t state;
        bool group;
        const char* footer;
        bool on;
        bool glanceEnabled;
    };
    // The glance is enabled just where the switch is on. State 3 has no switch group, so the
    // glance group moves up to the first row. The order matters: SetUp runs once for the whole
    // table and nothing here restores the glance, so states 1 and 2, which expect it shown, come
    // before 3, 4 and 7, which switch it off.
    const Case cases[] = {
        { 1, true, "Installing…", true, true },
        { 2, true, "", true, true },
        { 3, false, "", false, false },
        { 4, true, "Removing…", false, false },
        { 7, true, "", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        showPage(c.state);
        auto rows = page->cachedSpecifiers();
        ASSERT_GE(rows.size(), 2u);
        if (c.group) {
            EXPECT_EQ(rows[0]->identifier(), BRVFennixAppListController::kShowGroupID);
            EXPECT_EQ(rows[1]->identifier(), "SHOWS_ON_PINDLE");
            EXPECT_EQ(rows[1]->name(), "Show App on Watch");
            EXPECT_EQ(footer(), c.footer);
            EXPECT_EQ(switchOn(), c.on);
            EXPECT_EQ(rows[2]->identifier(), BRVFennixAppListController::kGlanceGroupID);
        } else {
            EXPECT_FALSE(page->specifierForID(BRVFennixAppListController::kShowGroupID));
            EXPECT_EQ(rows[0]->identifier(), BRVFennixAppListController::kGlanceGroupID);
        }
        ASSERT_TRUE(page->glanceSpecifier());
        EXPECT_EQ(page->glanceSpecifier()->enabled(), c.glanceEnabled);
        // This reads the stored choice and not the row, so disabling the row without also hiding
        // the glance would fail here.
        EXPECT_EQ(glanceShown(), c.glanceEnabled) << "a disabled glance is switched off";
        // The app's own watch settings follow.
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](auto& r) { return r->name() == "Compact Mode"; }));
    }
}

TEST_F(AddOnAppPagesTest, SwitchingOffWritesAnnouncesAndWaitsForTheReport)
{
    int announced = 0;
    // The callback is delivered on the main queue, so the count stays 0 until the environment
    // runs. It refers to a local variable, which is why the token is cancelled before the test
    // ends.
    auto token = CrossProcessNotify::registerDispatch(
        CompanionPaneController::kAddOnAppsChangedNotification, TaskQueues::main(), [&announced](int) { ++announced; });
    ASSERT_TRUE(token.ok());
    showPage(2);
    ASSERT_TRUE(page->specifierForID("SHOWS_ON_PINDLE")->performSetter(Value(false)));
    auto choices = PrefsDomainStore::forDomain(kBRVFennixAppsDomain);
    ASSERT_TRUE(choices->synchronize().ok());
    // boolForKey() also returns false for a key that was never written. The flag tells a stored
    // "off" from no choice at all.
    bool exists = false;
    EXPECT_FALSE(choices->boolForKey(kContainer, &exists));
    EXPECT_TRUE(exists);
    // The queue has not run yet, so these are the immediate effects of the switch: the footer, the
    // switch and the glance change before the installer has reported anything.
    EXPECT_EQ(footer(), "Removing…");
    EXPECT_FALSE(switchOn());
    EXPECT_FALSE(page->glanceSpecifier()->enabled());
    EXPECT_FALSE(glanceShown());
    environment.runUntilIdle();
    EXPECT_EQ(announced, 1);

    // The installer reports state 4 at once: the change ends, the footer goes, the switch stays off.
    EXPECT_EQ(footer(), "");
    EXPECT_FALSE(page->specifier()->property(kBRVFennixStateChanging).toBool());
    EXPECT_EQ(page->specifier()->property(kBRVFennixInstallationState).toInteger(), 4);
    EXPECT_FALSE(switchOn());
    // One installer step completes the removal and takes the state from 4 to 0. The switch reads
    // off in both, so it does not flicker while the app goes.
    environment.advance(WatchAddOnInstaller::kStepSeconds);
    environment.runUntilIdle();
    EXPECT_EQ(page->specifier()->property(kBRVFennixInstallationState).toInteger(), 0);
    EXPECT_FALSE(switchOn());
    CrossProcessNotify::cancel(token.value());
}

TEST_F(AddOnAppPagesTest, AnotherAppsReportChangesNothing)
{
    showPage(2);
    // The report names another app but carries state 4, which would turn the switch off. The page
    // has to compare the identifier before it takes over a state.
    page->updateInstallStateForApplication("com.example.other.watchkitapp", 4);
    environment.runUntilIdle();
    EXPECT_EQ(page->specifier()->property(kBRVFennixInstallationState).toInteger(), 2);
    EXPECT_TRUE(switchOn());
}

TEST_F(AddOnAppPagesTest, AFailedRequestEndsTheChangeAndShowsTheInstallersState)
{
    showPage(0);
    // The failure is armed before the switch is used, since the setter is what starts the request.
    WatchAddOnInstaller::sharedDeviceConnection()->failNextRequest(Error::withDescription(
        WatchAddOnInstaller::kErrorDomain, WatchAddOnInstaller::kErrorRequestFailed, "the watch refused"));
    ASSERT_TRUE(page->specifierForID("SHOWS_ON_PINDLE")->performSetter(Value(true)));
    EXPECT_EQ(footer(), "Installing…");
    EXPECT_TRUE(switchOn()) << "the asked-for value while the request runs";
    environment.runUntilIdle();
    // While a change runs, the switch shows the value that was asked for; once it ends, the switch
    // shows the installer's state again. State 0 thus reads on during the request and off after
    // the refusal, with no further action by the user.
    EXPECT_FALSE(page->specifier()->property(kBRVFennixStateChanging).toBool());
    EXPECT_EQ(footer(), "");
    EXPECT_FALSE(switchOn()) << "the installer still has the app not installed";
    EXPECT_FALSE(page->glanceSpecifier()->enabled());
}

TEST_F(AddOnAppPagesTest, WatchSettingsOfAnotherDeveloperGetOnlyStandardRowsInTheAppsDomain)
{
    showPage(2);
    auto rows = page->cachedSpecifiers();
    std::vector<std::string> titles;
    for (const auto& row : rows)
        titles.push_back(row->name());
    // These titles must not appear among the page's rows, whereas the rows looked up below are
    // kept with their settings confined to the app.
    for (const char* refused : { "Reset Pane", "Escape", "Setup" }) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(std::count(titles.begin(), titles.end(), refused), 0);
    }
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "On the Watch"), 1) << "its own strings table";
    auto compact = std::find_if(rows.begin(), rows.end(), [](auto& r) { return r->name() == "Compact Mode"; });
    ASSERT_NE(compact, rows.end());
    EXPECT_EQ((*compact)->defaultsDomain(), kContainer);
    EXPECT_TRUE((*compact)->performGetter().toBool()) << "the file's default";

    // This row is kept, but without what would reach beyond the app: its domain is the
    // container's, it has no cell class of its own, and its getter is the standard one for
    // preferences.
    auto hijack = std::find_if(rows.begin(), rows.end(), [](auto& r) { return r->name() == "Hijack"; });
    ASSERT_NE(hijack, rows.end());
    EXPECT_EQ((*hijack)->defaultsDomain(), kContainer);
    EXPECT_TRUE((*hijack)->cellClass().empty());
    EXPECT_EQ((*hijack)->getter(), ListFile::kReadPreferenceGetter);
    // Checking the row's properties is not enough, so a value is written as well. It has to land
    // in the app's own domain and leave the other one without the key.
    ASSERT_TRUE((*hijack)->performSetter(Value(true)));
    EXPECT_FALSE(PrefsDomainStore::forDomain("com.quelm.Bridge")->hasValueForKey("SuppressSensitiveUI"));
    auto own = PrefsDomainStore::forDomain(kContainer);
    ASSERT_TRUE(own->synchronize().ok());
    EXPECT_TRUE(own->boolForKey("SuppressSensitiveUI"));

    // The restrictions have to hold on nested pages too: the child page opens in the standard
    // controller for app settings, and its row again uses the container's domain.
    auto advanced = std::find_if(rows.begin(), rows.end(), [](auto& r) { return r->name() == "Advanced"; });
    ASSERT_NE(advanced, rows.end());
    EXPECT_EQ((*advanced)->detailControllerClass(), "AppSettingsListController");
    ASSERT_TRUE(driver->tap("Advanced").ok());
    driver->settle();
    auto child = std::dynamic_pointer_cast<AppSettingsListController>(navigation->topViewController());
    ASSERT_TRUE(child);
    ASSERT_EQ(child->specifiers().size(), 1u);
    EXPECT_EQ(child->specifiers()[0]->name(), "Verbose");
    EXPECT_EQ(child->specifiers()[0]->defaultsDomain(), kContainer);
}

TEST_F(AddOnAppPagesTest, TheRootListsRowOpensThePageOfItsApp)
{
    // Here the real root list makes the row, which shows that it carries the same identifier,
    // record and page class that pageRow() sets by hand in the other tests.
    showRootList();
    auto row = list->specifierForID(kContainer);
    ASSERT_TRUE(row);
    auto record = row->objectProperty<AlertSectionInfo>(kBRVNotificationAppYVSectionInfo);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->sectionID, kWatchApp);
    ASSERT_TRUE(driver->scrollTo("App 01").ok());
    ASSERT_TRUE(driver->tap("App 01").ok());
    driver->settle();
    auto opened = std::dynamic_pointer_cast<BRVFennixAppListController>(topPage());
    ASSERT_TRUE(opened);
    EXPECT_TRUE(driver->isShowing("Show App on Watch"));
    EXPECT_TRUE(driver->isShowing("Compact Mode")) << "the container app's watch settings";
}

TEST_F(AddOnAppPagesTest, ThePaneBaseFindsTheGlanceRowOfAGlanceIdentifier)
{
    // The plain base class is enough, because the glance comes from the stored list that SetUp
    // filled. An identifier missing from that list yields null, so callers have to check the
    // result.
    auto base = std::make_shared<CompanionPaneController>();
    auto glance = base->glanceSpecifierForIdentifier(kContainer);
    ASSERT_TRUE(glance);
    EXPECT_TRUE(glance->performGetter().toBool());
    EXPECT_FALSE(base->glanceSpecifierForIdentifier("com.example.noglance"));
}

TEST(AppSettingsNamesTest, NamesThatLeaveTheBundleAreRefused)
{
    struct Case {
        const char* name;
        bool plain;
    };
    // A dot inside a name is fine, as in "Root.strings", but "." and ".." are refused as whole
    // names, and so is a name with a slash, whether it climbs up, goes down into a folder or
    // starts at the root.
    const Case cases[] = { { "Root", true }, { "Root.strings", true }, { "", false }, { ".", false }, { "..", false },
        { "../Root", false }, { "en.lproj/Root", false }, { "/etc/passwd", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppSettingsListController::isPlainResourceName(c.name), c.plain);
    }
}

TEST_F(AddOnAppPagesTest, PaneRowsOverTheInstallStates)
{
    struct Case {
        int64_t state;
        const char* second;
    };
    // The second row: the switch, a spinner, or (state 3) the pane base's own first row.
    const Case cases[] = { { 2, "Switch" }, { 5, "Switch" }, { 3, "none" }, { 1, "Spinner" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        pane = std::make_shared<BRVFennixAppController>();
        show(pane, pageRow(c.state));
        auto rows = pane->specifiers();
        auto shows = pane->specifierForID("SHOWS_ON_PINDLE");
        if (std::string(c.second) == "none") {
            EXPECT_FALSE(shows);
            // State 3 has no switch row, so the checks below, which dereference it, are skipped.
            continue;
        }
        ASSERT_TRUE(shows);
        EXPECT_TRUE(rows[0]->isGroup());
        EXPECT_EQ(rows[1], shows);
        EXPECT_EQ(cellTypeName(shows->cellType()), std::string(c.second));
    }
}

TEST_F(AddOnAppPagesTest, PaneWithoutSettingsBundleOrListFileShowsOnlyItsBaseRowsAndTheSwitch)
{
    // The pane's app identifier is the watch app's; no installed phone app has it.
    pane = std::make_shared<BRVFennixAppController>();
    show(pane, pageRow(2));
    auto withoutBundle = identifiers(pane->specifiers());

    // The container app's own settings bundle, but a list file it does not have.
    auto row = pageRow(2, "Missing");
    // The section ID is changed before the page is shown. The pane now finds the container app's
    // bundle, and only the list file "Missing" is absent, which separates this case from the one
    // above.
    row->objectProperty<AlertSectionInfo>(kBRVNotificationAppYVSectionInfo)->sectionID = kContainer;
    pane = std::make_shared<BRVFennixAppController>();
    show(pane, row);
    auto withoutFile = identifiers(pane->specifiers());
    // Both ways of having no settings file have to end in the same rows, so a missing list file
    // neither adds an empty section nor removes the switch.
    EXPECT_EQ(withoutBundle, withoutFile);
    EXPECT_EQ(withoutBundle.front(), "(group)");
    EXPECT_EQ(withoutBundle[1], "SHOWS_ON_PINDLE");
    EXPECT_FALSE(driver->isShowing("Play Sounds"));
}

TEST_F(AddOnAppPagesTest, PaneSettingsOfAnotherDeveloperNameNoHostClassAndNoForeignDomain)
{
    auto row = pageRow(2);
    // With the container's ID the pane reads the bundle of the fixture app, and the list file is
    // the default "Root", so this time the app's own rows do load.
    row->objectProperty<AlertSectionInfo>(kBRVNotificationAppYVSectionInfo)->sectionID = kContainer;
    pane = std::make_shared<BRVFennixAppController>();
    show(pane, row);
    auto rows = pane->specifiers();
    auto sounds = std::find_if(rows.begin(), rows.end(), [](auto& r) { return r->name() == "Play Sounds"; });
    ASSERT_NE(sounds, rows.end());
    EXPECT_EQ((*sounds)->defaultsDomain(), kContainer);
    // Two outcomes are checked: "Play Sounds" is kept and bound to the container's domain, while
    // "Pairing" is dropped from the list altogether.
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](auto& r) { return r->name() == "Pairing"; }));
    EXPECT_TRUE(row->stringsTable().empty()) << "a strings table outside the bundle is refused";
}

}
