/*
 * Drives the reminders pane, the generic app pane and a sample list pane through the settings test
 * host, and checks both what their rows show and what reaches the stores behind them. The fixture
 * empties the shared alert gateway before each test, then a test shows a pane and calls row
 * getters and setters directly. Where a change has to reach the page, the driver is left to settle
 * first. Stored results are read after the gateway is reloaded or the prefs domain synchronized,
 * so a value that only the pane holds does not pass.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVNotificationAppController.h"
#include "companion/settings/BRVReminderListController.h"
#include "companion/settings/BRVSampleApplicationListController.h"
#include "platform/alerts/AlertSettingsGateway.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/ui/AlertController.h"

using namespace vyra;

namespace {

class NotificationAppPaneTest : public vyra::testing::SettingsHostTest {
protected:
    void SetUp() override
    {
        SettingsHostTest::SetUp();
        // The gateway is shared by the tests, so a section left by an earlier one would otherwise
        // be found here.
        ASSERT_TRUE(AlertSettingsGateway::shared().setSections({}).ok());
    }

    // Pushes a pane onto a navigation stack of its own, opened from `row` when given.
    void show(const std::shared_ptr<CompanionPaneController>& pane, const SpecifierPtr& row = nullptr)
    {
        // The row is attached before the pane is pushed, so that it is already there when the pane
        // first builds its page. Without a row the pane has to manage on its own, as the reminders
        // and sample panes do here.
        if (row)
            pane->setSpecifier(row);
        showOnOwnStack(pane);
    }

    std::string mirrorFooter(const std::shared_ptr<CompanionPaneController>& pane)
    {
        auto group = pane->specifierForID(CompanionPaneController::kMirrorGroupID);
        // A missing group gives a marker text, so the comparison fails with a readable message and
        // no null is dereferenced.
        return group ? group->footerText() : std::string("(no group)");
    }
};

TEST_F(NotificationAppPaneTest, RemindersFooterFollowsWhetherAlertsAreShown)
{
    auto pane = std::make_shared<BRVReminderListController>();
    show(pane);
    EXPECT_EQ(pane->title(), "Reminders");
    EXPECT_EQ(pane->alertType(), 11);
    EXPECT_EQ(mirrorFooter(pane), SettingsLocalizedString("SHOW_ALERTS_FOOTER"));

    // The rows below are looked up after Custom is chosen and the page has settled, so they belong
    // to the list as it stands in that mode.
    ASSERT_TRUE(driver->tap("Custom").ok());
    driver->settle();
    auto showAlerts = pane->specifierForID(CompanionPaneController::kShowAlertsID);
    ASSERT_TRUE(showAlerts);
    // The sound and vibration of alert type 11.
    auto sound = pane->specifierForID(CompanionPaneController::kSoundID);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->titleForValue(sound->performGetter()), "Chime");
    ASSERT_TRUE(sound->performSetter(Value("tone.Glass")));
    EXPECT_EQ(sound->titleForValue(sound->performGetter()), "Glass");
    // The setter returns true for a refused tone as well, so its result does not tell whether the
    // value was taken. Only the getter does: after "tone.Glass" and then "tone.unknown" it still
    // gives Glass.
    ASSERT_TRUE(sound->performSetter(Value("tone.unknown")));
    EXPECT_EQ(sound->titleForValue(sound->performGetter()), "Glass") << "a tone the type does not offer is refused";
    auto vibration = pane->specifierForID(CompanionPaneController::kVibrationID);
    ASSERT_TRUE(vibration);
    EXPECT_EQ(vibration->titleForValue(vibration->performGetter()), "Default");
    ASSERT_TRUE(showAlerts->performSetter(Value(false)));
    driver->settle();
    EXPECT_EQ(mirrorFooter(pane), SettingsLocalizedString("DONT_SHOW_ALERTS_FOOTER"));
    ASSERT_TRUE(AlertSettingsGateway::shared().loadSections().ok());
    auto stored = AlertSettingsGateway::shared().sectionInfoForSectionID("com.quelm.reminders");
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->showsOnExternalDevices) << "the choice is written through the gateway";
}

TEST_F(NotificationAppPaneTest, TheGenericPaneWorksOnItsRowsRecord)
{
    auto record = std::make_shared<AlertSectionInfo>();
    record->sectionID = "com.example.chat";
    record->displayName = "Chat";
    record->alertType = 1;
    auto row = Specifier::create("Chat", nullptr, {}, {}, "BRVNotificationAppController", CellType::Link);
    row->setObjectProperty(kBRVNotificationAppYVSectionInfo, record);
    // This differs from the record's "Chat" on purpose: the title check then tells which of the
    // two names the pane prefers.
    row->setProperty(kBRVNotificationAppBBDisplayName, "Chat Pane");
    auto pane = std::make_shared<BRVNotificationAppController>();
    show(pane, row);

    EXPECT_EQ(pane->title(), "Chat Pane");
    EXPECT_EQ(pane->applicationBundleIdentifier(), "com.example.chat");
    EXPECT_EQ(pane->sectionInfo(), *record) << "the row's record, though the gateway has none";
    // A copy is changed, not the shared record, so alertsShown() can turn false only through
    // writeSectionInfo().
    AlertSectionInfo off = *record;
    off.showsOnExternalDevices = false;
    ASSERT_TRUE(pane->writeSectionInfo(off).ok());
    EXPECT_FALSE(pane->alertsShown());
    ASSERT_TRUE(AlertSettingsGateway::shared().loadSections().ok());
    // The lookup gives an optional, and an empty one is unequal to any record, so this also fails
    // when nothing was written.
    EXPECT_EQ(AlertSettingsGateway::shared().sectionInfoForSectionID("com.example.chat"), off);
}

TEST_F(NotificationAppPaneTest, SamplePaneOnAFreshRootAndItsFeatureSwitch)
{
    auto pane = std::make_shared<BRVSampleApplicationListController>();
    show(pane);
    EXPECT_EQ(pane->title(), "Great Test App");
    auto rows = pane->specifiers();
    // Rows 0 to 3 are indexed below, so a shorter list has to end the test here.
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0]->name(), "Settings My Subclass Adds...");
    EXPECT_EQ(rows[1]->name(), "Feature");
    EXPECT_EQ(rows[2]->footerText(), "Link lists are a commons Settings UI convention");
    EXPECT_EQ(rows[3]->name(), "Japan");
    EXPECT_FALSE(rows[1]->performGetter().toBool()) << "none stored: the switch reads off";
    // A stored false would also read as off. The null value is what shows that nothing has been
    // stored yet.
    EXPECT_TRUE(rows[1]->performGetter().isNull());
    EXPECT_EQ(rows[3]->titleForValue(rows[3]->performGetter()), "Hokkaido");
    EXPECT_TRUE(driver->isShowing("Hokkaido"));

    ASSERT_TRUE(rows[1]->performSetter(Value(true)));
    driver->settle();
    auto stored = PrefsDomainStore::forDomain(BRVSampleApplicationListController::kDomain);
    ASSERT_TRUE(stored->synchronize().ok());
    EXPECT_TRUE(stored->boolForKey(BRVSampleApplicationListController::kFeatureKey));
    auto alert = driver->currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Bridge called your method!");
    // Flipping the switch raises this alert. It is dismissed and seen to be gone before the next
    // row is used.
    EXPECT_TRUE(driver->chooseAlertAction("Okay").ok());
    driver->settle();
    EXPECT_FALSE(driver->currentAlert());

    ASSERT_TRUE(rows[3]->performSetter(Value(int64_t(100))));
    // Read without another synchronize, so the write must already be visible through the store
    // object obtained above. The value 100 is then titled Shikoku.
    EXPECT_EQ(stored->integerForKey(BRVSampleApplicationListController::kLinkListKey), 100);
    EXPECT_EQ(rows[3]->titleForValue(rows[3]->performGetter()), "Shikoku");
}

}
