/*
 * Checks how the notifications page turns the gateway's alert sections into mirror switches, which
 * sections it leaves out, and how panes opened from it differ from those opened from the root
 * list. Two plain tests call the controller's static filter and identifier map; the others build
 * the page and read its rows. Sections, localized app names and pane bundles must be in place
 * before the page is shown, because its rows are made from them. The gateway and the app state
 * service are shared between tests, so the fixture resets both first.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVNotificationAppController.h"
#include "companion/settings/BRVNotificationsController.h"
#include "platform/alerts/AlertSettingsGateway.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/EventCenter.h"
#include "platform/system/AppStateService.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/SettingsBundleLoader.h"
#include "platform/watch/WatchFaceSettings.h"

#include <algorithm>

using namespace vyra;

namespace {

// Bundles installed under this path give rows in both the notifications page and the root list,
// which lets one installation be compared in the two.
constexpr const char* kApplications = SettingsBundleLoader::kWatchApplicationsBundlePath;

// With alert type 1 and the other fields at their defaults, the result passes the page's filter. A
// test can therefore change one field and know that this change caused the difference. An empty
// name is allowed and exercises the title fallbacks.
AlertSectionInfo section(std::string identifier, std::string name)
{
    AlertSectionInfo info;
    info.sectionID = std::move(identifier);
    info.displayName = std::move(name);
    info.alertType = 1;
    return info;
}

class NotificationsListTest : public vyra::testing::SettingsHostTest {
protected:
    void SetUp() override
    {
        SettingsHostTest::SetUp();
        ASSERT_TRUE(AlertSettingsGateway::shared().setSections({}).ok());
        // A localized name set by one test would otherwise become the title of a nameless section
        // in another.
        AppStateService::shared().resetForTesting();
    }

    // Replaces the gateway's whole list, and has to run before showNotificationsList() for the
    // page to be built from it.
    void seed(const std::vector<AlertSectionInfo>& sections)
    {
        ASSERT_TRUE(AlertSettingsGateway::shared().setSections(sections).ok());
    }

    void showNotificationsList()
    {
        // Each call makes a new page. The member keeps it so that tests can read its rows and
        // whitelist afterwards.
        notifications = std::make_shared<BRVNotificationsController>();
        showOnOwnStack(notifications);
    }

    // The switch rows after the "NOTIFICATION_APPS_GROUP" group, by title.
    std::vector<std::string> switchTitles()
    {
        std::vector<std::string> titles;
        bool inGroup = false;
        for (const auto& row : notifications->specifiers()) {
            if (row->isGroup()) {
                // Each group row switches collecting on or off, so the titles end at the next
                // group. For the rows: other group, A, NOTIFICATION_APPS_GROUP, Alpha, zeta, other
                // group, B, the result is Alpha and zeta.
                inGroup = row->identifier() == "NOTIFICATION_APPS_GROUP";
                continue;
            }
            if (inGroup)
                titles.push_back(row->name());
        }
        return titles;
    }

    bool hasRow(const SpecifierList& rows, const std::string& identifier)
    {
        return std::any_of(rows.begin(), rows.end(),
            [&identifier](const SpecifierPtr& row) { return row->identifier() == identifier; });
    }

    // Reloads the gateway first, so the answer is what was saved. An unknown identifier gives a
    // default record and does not fail the test here. The load is checked with EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    AlertSectionInfo stored(const std::string& identifier)
    {
        EXPECT_TRUE(AlertSettingsGateway::shared().loadSections().ok());
        return AlertSettingsGateway::shared().sectionInfoForSectionID(identifier).value_or(AlertSectionInfo {});
    }

    std::shared_ptr<BRVNotificationsController> notifications;
};

// Needs no fixture: the filter is static and gets both the sections and the whitelist as
// arguments.
TEST(NotificationsFilterTest, EachConditionAloneDropsASection)
{
    struct Case {
        const char* name;
        AlertSectionInfo section;
        bool kept;
    };
    // Starts each case from a section that is kept, so a dropped one is dropped because of the
    // change made to it.
    auto with = [](auto change) {
        AlertSectionInfo info = section("com.example.app", "App");
        change(info);
        return info;
    };
    // The alert type and lock screen cases belong together: turning off either one alone keeps the
    // section, and only both together drop it. Section type 1 is dropped while type 2 is kept, so
    // the rule is about that one value and not about any nonzero type.
    const Case cases[] = {
        { "a plain section is kept", with([](AlertSectionInfo&) {}), true },
        { "notifications not allowed", with([](AlertSectionInfo& s) { s.allowsNotifications = false; }), false },
        { "no alert and not on the lock screen", with([](AlertSectionInfo& s) {
             s.alertType = 0;
             s.showsOnLockScreen = false;
         }),
            false },
        { "no alert but on the lock screen is kept", with([](AlertSectionInfo& s) { s.alertType = 0; }), true },
        { "an alert but not on the lock screen is kept", with([](AlertSectionInfo& s) { s.showsOnLockScreen = false; }),
            true },
        { "hidden from settings", with([](AlertSectionInfo& s) { s.hideFromSettings = true; }), false },
        { "first dropped identifier", with([](AlertSectionInfo& s) { s.sectionID = "com.quelm.Tap-to-Skivra"; }),
            false },
        { "second dropped identifier", with([](AlertSectionInfo& s) { s.sectionID = "com.quelm.weather.today"; }),
            false },
        { "section type 1", with([](AlertSectionInfo& s) { s.sectionType = 1; }), false },
        { "section type 2 is kept", with([](AlertSectionInfo& s) { s.sectionType = 2; }), true },
        { "whitelisted", with([](AlertSectionInfo& s) { s.sectionID = "com.example.listed"; }), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the whitelist, the sections that are already reached by a pane
        // row. It is the same for all cases, but only the last case uses the listed identifier.
        // With a single section going in, the result has size 1 or 0.
        auto kept = BRVNotificationsController::cleanSections({ c.section }, { "com.example.listed" });
        EXPECT_EQ(kept.size(), c.kept ? 1u : 0u);
    }
}

TEST(NotificationsFilterTest, RowIdentifiersMapToTheirSections)
{
    struct Case {
        const char* row;
        const char* section;
    };
    // The first three rows carry an identifier other than their section's. The whitelist has to
    // hold the mapped one: if the maps row listed com.quelm.VeskMapsBridgeSettings, the section
    // com.quelm.Maps would get a switch beside its own pane row.
    const Case cases[] = {
        { "com.quelm.VeskMapsBridgeSettings", "com.quelm.Maps" },
        { "com.quelm.Tallisk", "com.quelm.TeshSMS" },
        { "com.quelm.GrindleApp", "com.quelm.GrindleAppSettings" },
        // Rows whose identifier is their section's.
        { "com.quelm.Walbo", "com.quelm.Walbo" },
        { "com.quelm.Gillmoor", "com.quelm.Gillmoor" },
        { "com.quelm.reminders", "com.quelm.reminders" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(BRVNotificationsController::SettingsSectionIDForRowID(c.row), c.section);
    }
}

TEST_F(NotificationsListTest, SwitchesForKeptSectionsSortedUnderTheirGroup)
{
    AlertSectionInfo nameless = section("com.example.nameless", "");
    // With an empty display name, the title comes from the app state service.
    AppStateService::shared().setLocalizedApplicationName("com.example.nameless", "Home Name");
    AlertSectionInfo hidden = section("com.example.hidden", "Hidden");
    hidden.hideFromSettings = true;
    // The three kept sections are seeded as zeta, nameless, Alpha, so the expected order can only
    // come from sorting. The nameless one is sorted by the title it shows, "Home Name"; its empty
    // display name would have put it first.
    seed({ section("com.example.zeta", "zeta"), section("com.quelm.lookra", "Lookra"), nameless,
        section("com.quelm.tips", "Tips"), section("com.quelm.Kembly", "Kembly"),
        section("com.quelm.TapToSkivra", "Tap"), section("com.example.alpha", "Alpha"), hidden,
        section("com.quelm.weather.today", "Today") });
    // Showing the page also writes to the gateway: the flags checked further down change although
    // no switch is touched.
    showNotificationsList();

    EXPECT_EQ(switchTitles(), (std::vector<std::string> { "Alpha", "Home Name", "zeta" }));
    auto group = notifications->specifierForID("NOTIFICATION_APPS_GROUP");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name(), "Mirror Phone Alerts From:");
    // The three that are kept off the watch were written off; the others keep their flag.
    for (const char* off : { "com.quelm.tips", "com.quelm.Kembly", "com.quelm.TapToSkivra" }) {
        SCOPED_TRACE(off);
        EXPECT_FALSE(stored(off).showsOnExternalDevices);
    }
    // Being left out of the list and being written off are separate: this section has no switch
    // either, yet its flag stays on.
    EXPECT_TRUE(stored("com.quelm.lookra").showsOnExternalDevices);

    // The app switches close the list and zeta sorts last among them, so the last row is the one
    // to inspect.
    auto row = notifications->cachedSpecifiers().back();
    EXPECT_EQ(row->name(), "zeta");
    EXPECT_EQ(row->cellType(), CellType::Switch);
    EXPECT_EQ(row->stringProperty(SpecifierKey::kLazyIconAppIdentifier), "com.example.zeta");
    EXPECT_TRUE(row->property(SpecifierKey::kLazyIconLoading).toBool());
    // The display name and the record are stored under the keys that the generic app pane reads
    // from its row, so the pane can work from this row.
    EXPECT_EQ(row->stringProperty(kBRVNotificationAppBBDisplayName), "zeta");
    auto record = row->objectProperty<AlertSectionInfo>(kBRVNotificationAppYVSectionInfo);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->sectionID, "com.example.zeta");
}

TEST_F(NotificationsListTest, ASectionWithoutAnyNameIsTitledByItsIdentifier)
{
    // Last step of the title fallback: no display name, and no localized name either since SetUp
    // reset the service, which leaves the identifier.
    seed({ section("com.example.unknown", "") });
    showNotificationsList();
    EXPECT_EQ(switchTitles(), (std::vector<std::string> { "com.example.unknown" }));
}

TEST_F(NotificationsListTest, NoKeptSectionNoGroup)
{
    AlertSectionInfo off = section("com.example.off", "Off");
    off.allowsNotifications = false;
    // One section fails the filter because notifications are not allowed, the other because of its
    // identifier. Nothing is left, and the group is then omitted altogether, not shown as a
    // heading without rows.
    seed({ off, section("com.quelm.lookra", "Lookra") });
    showNotificationsList();
    EXPECT_FALSE(notifications->specifierForID("NOTIFICATION_APPS_GROUP"));
    EXPECT_TRUE(switchTitles().empty());
}

TEST_F(NotificationsListTest, PaneRowsWhitelistTheirSections)
{
    // Maps by the table, wallet and health apps by their own identifier, reminders by the hard-coded row.
    vyra::testing::installBrokenBundle(
        "VeskMapsBridgeSettings", kApplications, "com.quelm.VeskMapsBridgeSettings", "Maps");
    vyra::testing::installBrokenBundle("VeskWalboBridgeSettings", kApplications, "com.quelm.Walbo", "Wallet");
    vyra::testing::installBrokenBundle("Gillmoor", kApplications, "com.quelm.Gillmoor", "Health Apps");
    // The maps bundle's identifier is seeded as a section of its own beside com.quelm.Maps. Only
    // the latter is whitelisted, so "Maps Bundle" remains as a switch next to "Other", while the
    // other four sections are covered by pane rows.
    seed({ section("com.quelm.Maps", "Maps"), section("com.quelm.Walbo", "Wallet"),
        section("com.quelm.Gillmoor", "Health Apps"), section("com.quelm.reminders", "Reminders"),
        section("com.quelm.VeskMapsBridgeSettings", "Maps Bundle"), section("com.example.other", "Other") });
    showNotificationsList();

    EXPECT_EQ(switchTitles(), (std::vector<std::string> { "Maps Bundle", "Other" }))
        << "the maps row whitelists the maps section, not its own identifier";
    for (const char* listed : { "com.quelm.Maps", "com.quelm.Walbo", "com.quelm.Gillmoor", "com.quelm.reminders" }) {
        SCOPED_TRACE(listed);
        // Read after the page has been shown, and asked for section identifiers, not row
        // identifiers: the maps row is found here as com.quelm.Maps.
        EXPECT_TRUE(notifications->inheritedWhiteList().contains(listed));
    }
}

TEST_F(NotificationsListTest, ExcludedBundlesGetNoRowHereButDoInTheRootList)
{
    int n = 0;
    for (const auto& identifier : BRVNotificationsController::excludedBundleIdentifiers())
        vyra::testing::installBrokenBundle("Excluded" + std::to_string(++n), kApplications, identifier, "Excluded");
    // Pins the size of the excluded list, so adding or removing an identifier there means updating
    // this number too.
    EXPECT_EQ(n, 7);
    // The control case: its row shows that bundles from this path do appear here, so the missing
    // rows are due to the exclusion and not to a loader that found nothing.
    vyra::testing::installBrokenBundle("Other", kApplications, "com.example.OtherSettings", "Other");
    showNotificationsList();
    auto here = notifications->specifiers();
    for (const auto& identifier : BRVNotificationsController::excludedBundleIdentifiers()) {
        SCOPED_TRACE(identifier);
        EXPECT_FALSE(hasRow(here, identifier));
    }
    EXPECT_TRUE(hasRow(here, "com.example.OtherSettings"));
    EXPECT_TRUE(hasRow(here, "com.quelm.reminders"));
    EXPECT_TRUE(hasRow(here, "NOTIFICATIONS_INDICATOR_ID")) << "the list file's rows come first";

    // The same installed bundles are now listed by the root page, which shows that the exclusion
    // belongs to the notifications page alone.
    showRootList();
    auto root = list->specifiers();
    for (const auto& identifier : BRVNotificationsController::excludedBundleIdentifiers()) {
        SCOPED_TRACE(identifier);
        EXPECT_TRUE(hasRow(root, identifier));
    }
}

TEST_F(NotificationsListTest, PanesOpenedHereShowNotificationsOnly)
{
    // One bundle is opened from both pages, so the difference in mode and visible rows can only
    // come from the page that opened it.
    vyra::testing::installTestBundle("TestAlphaSettings", kApplications);
    showNotificationsList();
    ASSERT_TRUE(driver->tap("alpha Test").ok());
    driver->settle();
    auto pane = std::dynamic_pointer_cast<CompanionPaneController>(navigation->topViewController());
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->settingsMode(), CompanionPaneController::kNotificationsOnly);
    // "Alpha Row" is one of the pane's own settings, which the notifications-only mode leaves out
    // and the full page shows.
    EXPECT_FALSE(driver->isShowing("Alpha Row"));

    // Opening from the root list second also shows that the earlier notifications-only mode does
    // not stick to the bundle.
    showRootList();
    ASSERT_TRUE(driver->tap("alpha Test").ok());
    driver->settle();
    pane = std::dynamic_pointer_cast<CompanionPaneController>(topPage());
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->settingsMode(), CompanionPaneController::kFullPage);
    EXPECT_TRUE(driver->isShowing("Alpha Row"));
}

TEST_F(NotificationsListTest, TheRemindersPaneKnowsWhereItWasOpenedFrom)
{
    showNotificationsList();
    // This row is built into the page and does not come from an installed bundle, so its mode is
    // checked separately from that of the bundle panes.
    ASSERT_TRUE(driver->tap("Reminders").ok());
    driver->settle();
    auto pane = std::dynamic_pointer_cast<CompanionPaneController>(navigation->topViewController());
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->className(), "BRVReminderListController");
    EXPECT_EQ(pane->settingsMode(), CompanionPaneController::kNotificationsOnly);

    showRootList();
    // The row has to be brought into view in the root list before it can be tapped.
    ASSERT_TRUE(driver->scrollTo("Reminders").ok());
    ASSERT_TRUE(driver->tap("Reminders").ok());
    driver->settle();
    pane = std::dynamic_pointer_cast<CompanionPaneController>(topPage());
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->settingsMode(), CompanionPaneController::kFullPage);
}

TEST_F(NotificationsListTest, AFlippedSwitchWritesTheRecordAndAnotherWriteShowsOnBecomingActive)
{
    seed({ section("com.example.chat", "Chat") });
    showNotificationsList();
    auto row = notifications->cachedSpecifiers().back();
    ASSERT_EQ(row->name(), "Chat");
    EXPECT_TRUE(row->performGetter().toBool());
    ASSERT_TRUE(row->performSetter(Value(false)));
    // Checks the saved record first, then the row's getter, since the two could disagree if the
    // setter updated only one of them.
    EXPECT_FALSE(stored("com.example.chat").showsOnExternalDevices);
    EXPECT_FALSE(row->performGetter().toBool());

    // Another process turns it back on: the page shows it once the app becomes active again.
    AlertSectionInfo on = section("com.example.chat", "Chat");
    ASSERT_TRUE(AlertSettingsGateway::shared().setSections({ on }).ok());
    // The row still reads off although the gateway now says on: the page does not follow gateway
    // writes by itself. Without this check, the update after the event would prove nothing.
    EXPECT_FALSE(notifications->cachedSpecifiers().back()->performGetter().toBool());
    EventCenter::defaultCenter().post(BRVPreferencesListController::kWillBecomeActiveNotification);
    environment.runUntilIdle();
    // The rows are fetched again because the refresh may have replaced them; the row taken at the
    // start is not reused.
    EXPECT_TRUE(notifications->specifiers().back()->performGetter().toBool());
}

TEST_F(NotificationsListTest, TheIndicatorSwitchWritesTheWatchFaceSetting)
{
    // A push needs an active watch, and this fixture pairs none, so one is supplied before the
    // page is built.
    WatchPrefsSync::setActiveWatchProvider([] {
        return WatchPairing { "4A1C3E52-0000-4000-8000-00000000A0B1", "/var/user/Library/DeviceRegistry/A0B1" };
    });
    showNotificationsList();
    auto indicator = notifications->specifierForID("NOTIFICATIONS_INDICATOR_ID");
    ASSERT_TRUE(indicator);
    EXPECT_TRUE(indicator->performGetter().toBool()) << "on until the user turns it off";
    // Cleared right before the switch is flipped, so the single push counted below belongs to the
    // setter and not to building the page.
    WatchPrefsSync::clearPushLog();
    ASSERT_TRUE(indicator->performSetter(Value(false)));
    EXPECT_FALSE(WatchFaceSettings::shared().notificationsIndicatorEnabled());
    EXPECT_FALSE(indicator->performGetter().toBool());
    auto pushes = WatchPrefsSync::pushLog();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].domain, WatchFaceSettings::kDomain);
    EXPECT_EQ(pushes[0].keys, (std::set<std::string> { WatchFaceSettings::kNotificationsIndicatorKey }));
    // The provider is static and would outlive this test, giving later ones an active watch they
    // did not ask for.
    WatchPrefsSync::setActiveWatchProvider(nullptr);
}

}
