// The calendar pane loaded from its bundle: the subsection rows and pages, their show-alerts flags in the
// section record, their sound and vibration policies, the mirror change and the mirroring footer.
#include "platform/alerts/AlertSettingsGateway.h"
#include "platform/alerts/AlertToneCatalog.h"
#include "platform/ui/CompanionPaneController.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// These must match the identifiers in the pane's own table, since they serve both as row
// identifiers and as sectionIDs in the stored record.
constexpr const char* kUpcoming = "com.quelm.teshcal.bulletin-subsection.upcomingEvents";
constexpr const char* kInvitations = "com.quelm.teshcal.bulletin-subsection.invitations";
constexpr const char* kResponses = "com.quelm.teshcal.bulletin-subsection.Responses";
constexpr const char* kShared = "com.quelm.teshcal.bulletin-subsection.resourceChanges";

// Stores a calendar record with three of the pane's four subsections. kResponses is left out, so
// tests can use it for a row that has no entry in the record.
class CalendarPaneTest : public vyra::testing::PlugInPaneTest {
public:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the gateway is filled and
        // emptied while that fixture is in place.
        PlugInPaneTest::SetUp();
        AlertSectionInfo calendar;
        calendar.sectionID = "com.quelm.teshcal";
        calendar.displayName = "Calendar";
        // The two flags are independent: watch drives the row's On or Off and the page's switch,
        // centre drives the On or Off in the mirroring footer.
        auto subsection = [](const char* id, const char* name, bool watch, bool centre) {
            AlertSectionInfo info;
            info.sectionID = id;
            info.displayName = name;
            info.showsOnExternalDevices = watch;
            info.allowsNotifications = centre;
            return info;
        };
        // "Shared Changes" differs from the row title "Shared Calendar Changes", which lets the
        // tests tell the record's display name from the pane's localized title.
        calendar.subsections = { subsection(kUpcoming, "Upcoming Events", true, true),
            subsection(kInvitations, "Invitations", false, false), subsection(kShared, "Shared Changes", true, true) };
        ASSERT_TRUE(AlertSettingsGateway::shared().setSections({ calendar }).ok());
    }
    void TearDown() override
    {
        (void)AlertSettingsGateway::shared().setSections({});
        PlugInPaneTest::TearDown();
    }

    // Opens the pane in the requested mirror setting, changing it only if it differs. The push log
    // is cleared afterwards, so pushes caused by opening or switching do not count in a test.
    std::shared_ptr<CompanionPaneController> openPane(CompanionPaneController::MirrorSetting setting)
    {
        auto pane = openBundle<CompanionPaneController>("VeskCalendarBridgeSettings");
        EXPECT_TRUE(pane);
        if (pane && pane->mirrorSetting() != setting)
            pane->setMirrorSetting(setting);
        WatchPrefsSync::clearPushLog();
        return pane;
    }
    // Goes through the pane's own row and controllerForSpecifier, so the page receives its opening
    // row and parent the way the pane supplies them. Its subsection identifier and show flag
    // depend on both.
    std::shared_ptr<ListController> openSubsection(const std::shared_ptr<CompanionPaneController>& pane, const char* id)
    {
        auto row = pane->specifierForID(id);
        EXPECT_TRUE(row);
        return row ? std::dynamic_pointer_cast<ListController>(pane->controllerForSpecifier(row)) : nullptr;
    }
    // Group rows are skipped, leaving just the switches in display order.
    static std::vector<std::string> ids(const std::shared_ptr<ListController>& page)
    {
        std::vector<std::string> shown;
        for (auto& row : page->loadedSpecifiers()) {
            if (!row->isGroup())
                shown.push_back(row->identifier());
        }
        return shown;
    }
    // 10 has to equal kCalendarAlertType in the plug-in, or the lookup would address other
    // policies than the page writes.
    static int64_t policy(AlertToneCatalog::PolicyKind kind, const char* subsection)
    {
        return AlertToneCatalog::watchAlertPolicy(kind, 10, subsection);
    }
};

// Invitations reads Off because its flag is false, Invitee Responses because the record has no
// such subsection.
TEST_F(CalendarPaneTest, FourSubsectionRowsShowWhetherTheirAlertsShow)
{
    auto pane = openPane(CompanionPaneController::MirrorSetting::Custom);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->localizedPaneTitle(), "Calendar");
    struct Case {
        const char* id;
        const char* title;
        const char* value;
    };
    const Case cases[] = {
        { kUpcoming, "Upcoming Events", "On" },
        { kInvitations, "Invitations", "Off" },
        { kResponses, "Invitee Responses", "Off" },
        { kShared, "Shared Calendar Changes", "On" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto row = pane->specifierForID(c.id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->name(), c.title);
        EXPECT_EQ(row->performGetter(), Value(c.value));
        EXPECT_EQ(row->property("SpecifierUserInfoSubsectionID"), Value(c.id));
    }
}

TEST_F(CalendarPaneTest, TurningAlertsOnAddsTheSoundAndVibrationSwitches)
{
    auto pane = openPane(CompanionPaneController::MirrorSetting::Custom);
    ASSERT_TRUE(pane);
    auto page = openSubsection(pane, kInvitations);
    ASSERT_TRUE(page);
    // Invitations starts with its flag off, so the page has a single switch.
    EXPECT_EQ(ids(page), std::vector<std::string> { "SHOW_ALERTS_ID" });
    EXPECT_EQ(page->specifierForID("SHOW_ALERTS_ID")->name(), "Show Invitation Alerts");
    ASSERT_TRUE(page->specifierForID("SHOW_ALERTS_ID")->performSetter(Value(true)));
    // The setter reloads the page, so the same controller now lists all three switches.
    EXPECT_EQ(ids(page), (std::vector<std::string> { "SHOW_ALERTS_ID", "SOUND_ID", "VIBRATION_ID" }));
    // The sections are loaded again before the lookup, so the check does not rest on the page's
    // own state.
    ASSERT_TRUE(AlertSettingsGateway::shared().loadSections().ok());
    auto stored = AlertSettingsGateway::shared().sectionInfoForSectionID("com.quelm.teshcal");
    ASSERT_TRUE(stored);
    // Index 1 is Invitations, by the order given in SetUp, and its flag started as false.
    EXPECT_TRUE(stored->subsections.at(1).showsOnExternalDevices);
    EXPECT_EQ(pane->specifierForID(kInvitations)->performGetter(), Value("On"));

    // A subsection the record lacks reads off and is not written.
    auto missing = openSubsection(pane, kResponses);
    ASSERT_TRUE(missing);
    // The setter call itself succeeds, but the pane finds no matching subsection and writes
    // nothing. The reloaded page still reads off and keeps its one switch.
    ASSERT_TRUE(missing->specifierForID("SHOW_ALERTS_ID")->performSetter(Value(true)));
    EXPECT_EQ(ids(missing), std::vector<std::string> { "SHOW_ALERTS_ID" });
}

TEST_F(CalendarPaneTest, SoundAndVibrationArePoliciesOneAndTwoAndOnlyOneReadsOn)
{
    auto pane = openPane(CompanionPaneController::MirrorSetting::Custom);
    ASSERT_TRUE(pane);
    // Upcoming Events starts with its show flag on, so the sound and vibration rows exist without
    // touching the first switch.
    auto page = openSubsection(pane, kUpcoming);
    ASSERT_TRUE(page);
    auto sound = page->specifierForID("SOUND_ID");
    auto vibration = page->specifierForID("VIBRATION_ID");
    ASSERT_TRUE(sound && vibration);
    // Off is stored as 2, not as 0 or by removing the policy, while the getter reports it as
    // integer 0.
    ASSERT_TRUE(sound->performSetter(Value(false)));
    EXPECT_EQ(policy(AlertToneCatalog::PolicyKind::Tone, kUpcoming), 2);
    EXPECT_EQ(sound->performGetter(), Value(int64_t(0)));
    ASSERT_TRUE(vibration->performSetter(Value(true)));
    EXPECT_EQ(policy(AlertToneCatalog::PolicyKind::Vibration, kUpcoming), 1);
    EXPECT_EQ(vibration->performGetter(), Value(int64_t(1)));
    EXPECT_EQ(policy(AlertToneCatalog::PolicyKind::Tone, kShared), 3)
        << "per subsection: the others keep what custom stored";
    // 0 and 3 are what a mirror change stores. The sound getter compares with 1 alone, so both
    // read as off.
    for (int64_t stored : { 0, 3 }) {
        SCOPED_TRACE(stored);
        ASSERT_TRUE(
            AlertToneCatalog::setWatchAlertPolicy(AlertToneCatalog::PolicyKind::Tone, 10, kUpcoming, stored).ok());
        EXPECT_EQ(sound->performGetter(), Value(int64_t(0)));
    }
    // openPane cleared the log, so the first entry belongs to the sound switch turned off above.
    // Its key set holds just the tone policy of this subsection.
    auto pushes = WatchPrefsSync::pushLog();
    ASSERT_FALSE(pushes.empty());
    EXPECT_EQ(pushes[0].keys,
        std::set<std::string> { AlertToneCatalog::watchPolicyKey(AlertToneCatalog::PolicyKind::Tone, 10, kUpcoming) });
}

TEST_F(CalendarPaneTest, MirroringStoresZeroAndCustomThreeForEverySubsection)
{
    auto pane = openPane(CompanionPaneController::MirrorSetting::Custom);
    ASSERT_TRUE(pane);
    // The pane starts in Custom, so going to MirrorPhone first makes each of the two steps a real
    // change of setting.
    for (auto [setting, expected] : { std::pair { CompanionPaneController::MirrorSetting::MirrorPhone, int64_t(0) },
             std::pair { CompanionPaneController::MirrorSetting::Custom, int64_t(3) } }) {
        SCOPED_TRACE(expected);
        pane->setMirrorSetting(setting);
        // kResponses is absent because the pane writes policies for the record's subsections, not
        // for its four rows.
        for (const char* subsection : { kUpcoming, kInvitations, kShared }) {
            EXPECT_EQ(policy(AlertToneCatalog::PolicyKind::Tone, subsection), expected) << subsection;
            EXPECT_EQ(policy(AlertToneCatalog::PolicyKind::Vibration, subsection), expected) << subsection;
        }
    }
}

TEST_F(CalendarPaneTest, TheFooterNamesTheRecordsSubsectionsAndWhetherEachShows)
{
    auto pane = openPane(CompanionPaneController::MirrorSetting::MirrorPhone);
    ASSERT_TRUE(pane);
    // On and Off here follow allowsNotifications, and the names are the record's display names.
    EXPECT_EQ(pane->localizedMirroringDetailFooter(),
        "Show Alerts\nUpcoming Events: On\nInvitations: Off\nShared Changes: On\n");
    // Clearing the section's own flag changes the first line, and pop_back removes Shared Changes,
    // the last subsection, so its line disappears from the footer.
    auto info = *AlertSettingsGateway::shared().sectionInfoForSectionID("com.quelm.teshcal");
    info.showsOnExternalDevices = false;
    info.subsections.pop_back();
    ASSERT_TRUE(AlertSettingsGateway::shared().setSectionInfoForSectionID(info, info.sectionID).ok());
    EXPECT_EQ(pane->localizedMirroringDetailFooter(), "Don't Show Alerts\nUpcoming Events: On\nInvitations: Off\n");
}

}
