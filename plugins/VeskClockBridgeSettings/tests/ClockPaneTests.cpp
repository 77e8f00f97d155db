// The clock pane on a paired watch: its ten rows, the hour keys written against the region's custom and both
// pushed on every change, the alert-section defaults settled by the first opening only, the face's
// notifications indicator and the monogram row that follows the stored monogram.
#include "plugins/VeskClockBridgeSettings/VCBSMainMenuViewController.h"

#include "platform/runtime/CrossProcessNotify.h"
#include "platform/ui/Specifier.h"
#include "platform/watch/WatchFaceSettings.h"
#include "plugins/VeskClockBridgeSettings/tests/ClockTest.h"

using namespace vyra;

namespace {

using Keys = std::set<std::string>;

// Each test here runs with a listener on the notification that says the alert sections changed,
// and sectionPosts counts what it hears. Stored values are read back through accessors made at
// that moment, so an assertion looks at the preference domain and not at anything the open pane
// holds.
class ClockPaneTest : public ClockTest {
protected:
    void SetUp() override
    {
        ClockTest::SetUp();
        // The handler is delivered through the main queue, so a post shows in sectionPosts only
        // after that queue has run. Tests therefore let the environment go idle before they read
        // the counter.
        auto token = CrossProcessNotify::registerDispatch(CompanionPaneController::kSectionsDidChangeNotification,
            TaskQueues::main(), [this](int) { ++sectionPosts; });
        ASSERT_TRUE(token.ok());
        sectionToken = *token;
    }
    void TearDown() override
    {
        // Cancelled before the base tear-down, which runs the queues until idle: a post still
        // waiting there would otherwise call a lambda that captures this fixture.
        CrossProcessNotify::cancel(sectionToken);
        ClockTest::TearDown();
    }

    std::shared_ptr<VCBSMainMenuViewController> openPane()
    {
        // A failed opening gives a null pointer, which callers must assert on before they touch
        // the pane.
        auto pane = openPage<VCBSMainMenuViewController>("VCBSMainMenuViewController");
        if (!pane)
            return nullptr;
        // Lets the work queued by the opening finish, the section notification included, so
        // callers can compare sectionPosts straight away.
        environment.runUntilIdle();
        return pane;
    }
    static std::shared_ptr<WatchPrefsDomainAccessor> global()
    {
        // A new accessor for each call, synchronized before it is handed out, so that a test picks
        // up what the pane wrote through an accessor of its own.
        auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(".GlobalPreferences");
        (void)accessor->synchronize();
        return accessor;
    }
    static Value storedRecord()
    {
        auto accessor
            = WatchPrefsDomainAccessor::createForActiveWatch(CompanionPaneController::kBulletinBoardAppsDomain);
        (void)accessor->synchronize();
        return accessor->objectForKey("com.quelm.teshtimer");
    }
    static void storeRecord(Dictionary record)
    {
        auto accessor
            = WatchPrefsDomainAccessor::createForActiveWatch(CompanionPaneController::kBulletinBoardAppsDomain);
        // Synchronized after the write so that the pane opened next, with its own accessor, finds
        // this record.
        ASSERT_TRUE(accessor->setObjectForKey(Value(std::move(record)), "com.quelm.teshtimer").ok());
        ASSERT_TRUE(accessor->synchronize().ok());
    }

    // Keeps growing through the cases of a looped test, so such a test compares the difference
    // from a count taken beforehand.
    int sectionPosts = 0;
    int sectionToken = 0;
};

TEST_F(ClockPaneTest, TenRowsInOrderWithTheirFootersAndTheClockAppsIdentity)
{
    auto pane = openPane();
    ASSERT_TRUE(pane);
    auto rows = pane->specifiers();
    struct Row {
        CellType type;
        const char* identifier;
        // The footer for a group row and the visible name for the other rows.
        const char* text;
    };
    const Row expected[] = {
        { CellType::Group, "", "" },
        { CellType::Switch, "TWENTY_FOUR_HOUR_TIME", "24-Hour Time" },
        { CellType::Group, "", "Your watch alerts you to timers and alarms set on your phone." },
        { CellType::Switch, "MIRROR_ALERTS", "Mirror Phone Alerts" },
        { CellType::Group, "", "A red dot at the top of the watch face tells you there are unread notifications." },
        { CellType::Switch, "NOTIFICATIONS_INDICATOR", "Notifications Indicator" },
        { CellType::Group, "", "Up to four letters that some watch faces show." },
        { CellType::Link, "MONOGRAM", "Monogram" },
        { CellType::Group, "", "Choose how world-clock cities are shortened on the watch face." },
        { CellType::Link, "CITY_ABBREVIATIONS", "City Abbreviations" },
    };
    // Fatal on a mismatch, because the loop below indexes the expected table by the pane's row
    // count.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->cellType(), expected[i].type);
        if (expected[i].type == CellType::Group) {
            EXPECT_EQ(rows[i]->footerText(), expected[i].text);
            continue;
        }
        EXPECT_EQ(rows[i]->identifier(), expected[i].identifier);
        EXPECT_EQ(rows[i]->name(), expected[i].text);
    }
    // The index counts group rows too: four groups and three switches come first, so the monogram
    // link is at 7.
    EXPECT_EQ(pane->monogramSpecifierIndex(), 7u);
    EXPECT_EQ(rows[7]->detailControllerClass(), "VCBSMonogramEntryViewController");
    EXPECT_EQ(rows[9]->detailControllerClass(), "VCBSCityAbbreviationsListViewController");
    EXPECT_EQ(pane->title(), "Clock");
    EXPECT_EQ(pane->applicationBundleIdentifier(), "com.quelm.teshtimer");
    // The rows are held by pointer, so a second list with equal contents but newly built rows
    // would fail here.
    EXPECT_EQ(pane->specifiers(), rows) << "built once";
}

// A force key is stored only when the choice departs from the region's custom. Turning the switch
// on under "en_US" stores the 24-hour key, and turning it off under "fr_FR" stores the 12-hour
// key. A choice that agrees with the region leaves neither key behind.
TEST_F(ClockPaneTest, TheHourKeysAreWrittenAgainstTheRegionsCustomAndBothPushedOnEveryChange)
{
    struct Case {
        const char* name;
        const char* locale; // null: none stored ("en_US")
        bool staleKeys;
        // What the switch reads before it is touched. With both keys left over in a 12-hour region
        // it is on, so the 24-hour key outweighs the 12-hour one.
        bool shownBefore;
        bool switchedOn;
        bool force12;
        bool force24;
    };
    const Case cases[] = {
        { "12-hour region, on", nullptr, false, false, true, false, true },
        { "12-hour region, off", nullptr, false, false, false, false, false },
        { "12-hour region, off with both keys left over", "en_US", true, true, false, false, false },
        { "24-hour region, off", "fr_FR", false, true, false, true, false },
        { "24-hour region, on", "fr_FR", false, true, true, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto prefs = global();
        // The cases share one preference domain, so what the previous case stored has to go before
        // the next one sets its own start.
        for (const char* key : { "QuelmLocale", "QuelmICUForce12HourTime", "QuelmICUForce24HourTime" })
            ASSERT_TRUE(prefs->removeObjectForKey(key).ok());
        if (c.locale) {
            ASSERT_TRUE(prefs->setObjectForKey(Value(c.locale), "QuelmLocale").ok());
        }
        if (c.staleKeys) {
            ASSERT_TRUE(prefs->setBoolForKey(true, "QuelmICUForce12HourTime").ok());
            ASSERT_TRUE(prefs->setBoolForKey(true, "QuelmICUForce24HourTime").ok());
        }
        ASSERT_TRUE(prefs->synchronize().ok());
        auto pane = openPane();
        ASSERT_TRUE(pane);
        auto row = pane->specifierForID("TWENTY_FOUR_HOUR_TIME");
        ASSERT_TRUE(row);
        EXPECT_EQ(pane->valueForSpecifier(row), Value(c.shownBefore));

        // Cleared after the opening, so the log holds only what the change of the switch pushes.
        WatchPrefsSync::clearPushLog();
        pane->setValueForSpecifier(Value(c.switchedOn), row);
        prefs = global();
        // A key that does not apply must be absent, which reads as an empty Value, and not stored
        // as false. The case with leftovers shows that existing keys are removed.
        EXPECT_EQ(prefs->objectForKey("QuelmICUForce12HourTime"), c.force12 ? Value(true) : Value());
        EXPECT_EQ(prefs->objectForKey("QuelmICUForce24HourTime"), c.force24 ? Value(true) : Value());
        EXPECT_EQ(prefs->objectForKey("QuelmLocale"), c.locale ? Value(c.locale) : Value()) << "the region stays";
        auto pushes = WatchPrefsSync::pushLog();
        ASSERT_EQ(pushes.size(), 1u);
        EXPECT_EQ(pushes[0].domain, ".GlobalPreferences");
        // Both keys are named even when only one or neither is stored, so that a removal is part
        // of the push as well as a new value.
        EXPECT_EQ(pushes[0].keys, (Keys { "QuelmICUForce12HourTime", "QuelmICUForce24HourTime" }));
        EXPECT_EQ(pane->valueForSpecifier(row), Value(c.switchedOn)) << "the switch reads back";
    }
}

TEST_F(ClockPaneTest, TheFirstOpeningSettlesTheClocksAlertDefaultsAndTheSecondWritesNothing)
{
    auto first = openPane();
    ASSERT_TRUE(first);
    Value record = storedRecord();
    ASSERT_TRUE(record.isDictionary());
    EXPECT_EQ(record["showsAlerts"], Value(true));
    EXPECT_EQ(record["showsPreview"], Value(false));
    EXPECT_EQ(record["showsCustomSettings"], Value(true));
    EXPECT_TRUE(record["lastUpdated"].isDate());
    EXPECT_EQ(sectionPosts, 1);
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty()) << "the notification carries the change, no push";

    // Moves the simulated clock on, so that a second write would carry a different lastUpdated.
    // Without this step a rewrite at the same moment would look like no write at all.
    environment.advance(60);
    auto second = openPane();
    ASSERT_TRUE(second);
    EXPECT_EQ(storedRecord(), record) << "not even the timestamp moves";
    EXPECT_EQ(sectionPosts, 1);
}

// Opening the pane corrects the preview and custom-settings entries but keeps the stored alerts
// choice. With alerts off and a preview on, the record ends with both off, a timestamp and one
// post.
TEST_F(ClockPaneTest, AStoredRecordIsCompletedOnlyWhereItLacksTheClocksDefaults)
{
    struct Case {
        const char* name;
        Dictionary stored;
        // Whether the opening has to rewrite the record; the same flag decides if a timestamp and
        // a notification are expected.
        bool written;
        bool alerts;
    };
    // None of these records holds lastUpdated, so finding a date there afterwards proves that the
    // pane wrote the record.
    const Case cases[] = {
        { "settled, alerts off",
            { { "showsAlerts", Value(false) }, { "showsPreview", Value(false) },
                { "showsCustomSettings", Value(true) } },
            false, false },
        { "a preview turned on",
            { { "showsAlerts", Value(false) }, { "showsPreview", Value(true) },
                { "showsCustomSettings", Value(true) } },
            true, false },
        { "custom settings off",
            { { "showsAlerts", Value(true) }, { "showsPreview", Value(false) },
                { "showsCustomSettings", Value(false) } },
            true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeRecord(c.stored);
        // Drains whatever storing the record queued, so the count taken next is a firm starting
        // point.
        environment.runUntilIdle();
        int postsBefore = sectionPosts;
        auto pane = openPane();
        ASSERT_TRUE(pane);
        Value record = storedRecord();
        EXPECT_EQ(record["showsAlerts"], Value(c.alerts));
        EXPECT_EQ(record["showsPreview"], Value(false));
        EXPECT_EQ(record["showsCustomSettings"], Value(true));
        EXPECT_EQ(record["lastUpdated"].isDate(), c.written);
        EXPECT_EQ(sectionPosts - postsBefore, c.written ? 1 : 0);
        EXPECT_EQ(pane->valueForSpecifier(pane->specifierForID("MIRROR_ALERTS")), Value(c.alerts));
    }
}

TEST_F(ClockPaneTest, TheMirrorSwitchWritesTheRecordAndTheIndicatorSwitchTheFace)
{
    auto pane = openPane();
    ASSERT_TRUE(pane);
    // Opening the pane has already settled the defaults and posted once, so the switch is measured
    // from here.
    int postsBefore = sectionPosts;
    pane->setValueForSpecifier(Value(false), pane->specifierForID("MIRROR_ALERTS"));
    environment.runUntilIdle();
    EXPECT_EQ(storedRecord()["showsAlerts"], Value(false));
    EXPECT_EQ(sectionPosts, postsBefore + 1);

    auto indicator = pane->specifierForID("NOTIFICATIONS_INDICATOR");
    EXPECT_EQ(pane->valueForSpecifier(indicator), Value(true)) << "on when never set";
    WatchPrefsSync::clearPushLog();
    pane->setValueForSpecifier(Value(false), indicator);
    // Asked of the shared face settings and not of the pane, which shows that the change left the
    // page.
    EXPECT_FALSE(WatchFaceSettings::shared().notificationsIndicatorEnabled());
    auto pushes = WatchPrefsSync::pushLog();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].keys, (Keys { WatchFaceSettings::kNotificationsIndicatorKey }));
    EXPECT_EQ(pane->valueForSpecifier(indicator), Value(false));
}

TEST_F(ClockPaneTest, TheMonogramRowFollowsTheStoredMonogramAndOpensItsPage)
{
    ASSERT_TRUE(WatchFaceSettings::shared().setCustomMonogram("JD").ok());
    auto pane = openPane();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(driver->isShowing("JD")) << driver->screenText();
    // Changed through the shared settings without a call to the pane, so the open row has to pick
    // up the new monogram by itself once the screen settles.
    ASSERT_TRUE(WatchFaceSettings::shared().setCustomMonogram("KLM").ok());
    driver->settle();
    EXPECT_TRUE(driver->isShowing("KLM")) << driver->screenText();

    ASSERT_TRUE(driver->tap("Monogram").ok());
    driver->settle();
    EXPECT_EQ(navigation->topViewController()->className(), "VCBSMonogramEntryViewController");
}

}
