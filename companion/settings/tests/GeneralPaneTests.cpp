/*
 * Exercises the general pane on a paired watch, mostly its wrist detection switch: turning it off
 * raises a confirmation, and only confirming stores and pushes the change. Passcode state, payment
 * passes, device policy and stored preferences feed the pane. Tests set them before opening it to
 * check the first load, or afterwards, followed by a run of the environment, to check that the
 * open pane reacts. The policy connection is shared and is reset on both sides of each test.
 */
#include "SettingsHostTestSupport.h"

#include "companion/app/BRVPreferencesAppController.h"
#include "companion/settings/BRVGeneralSettingsController.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/ui/AlertController.h"
#include "platform/wallet/WalletPassService.h"

using namespace vyra;

namespace {

constexpr const char* kSwitchID = "WRIST_DETECTION_CELL_ID";

class GeneralPaneTest : public vyra::testing::SettingsHostTest {
protected:
    void SetUp() override
    {
        SettingsHostTest::SetUp();
        DevicePolicyService::sharedConnection().resetForTesting();
        pairWatch();
        WatchPrefsSync::clearPushLog();
    }
    void TearDown() override
    {
        pane.reset();
        DevicePolicyService::sharedConnection().resetForTesting();
        SettingsHostTest::TearDown();
    }
    // Kept out of SetUp so that a test can first prepare the watch, its passes or its preferences,
    // and have the pane load with them.
    void open()
    {
        pane = std::make_shared<BRVGeneralSettingsController>();
        showPage(pane);
        environment.runUntilIdle();
    }
    // The stored key is the reverse of the switch: true means that wrist detection is off.
    bool storedDisable()
    {
        auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.Merrow");
        (void)accessor->synchronize();
        return accessor->boolForKey("DisableWristDetection");
    }
    std::string footer()
    {
        auto group = pane->specifierForID("WRIST_DETECTION_GROUP_ID");
        EXPECT_TRUE(group);
        // A missing group yields a marker text, so the test fails with a readable comparison
        // instead of dereferencing null.
        return group ? group->footerText() : std::string("<no group>");
    }
    std::string general(const std::string& key) { return pane->localizedString(key, "General"); }
    vyra::Specifier& switchRow()
    {
        auto row = pane->specifierForID(kSwitchID);
        EXPECT_TRUE(row);
        // The empty fallback row lets a test go on to report its failures when the switch is
        // absent, as a reference cannot be null.
        return row ? *row : m_missing;
    }
    bool switchShowsOn() { return pane->wristDetectValue(switchRow()).toBool(); }
    // Acts as the user's tap does; it only asks for the change, so a test must still settle the
    // driver and answer the alert.
    void turnSwitchOff() { pane->setWristDetectValueSpecifier(Value(false), switchRow()); }
    vyra::Specifier m_missing;

    std::shared_ptr<BRVGeneralSettingsController> pane;
};

TEST_F(GeneralPaneTest, TheWarningKeyAddsPayBeforeUnlock)
{
    struct Case {
        bool passes;
        bool unlock;
        const char* key;
    };
    // The key is the base text with _PAY added for passes and then _UNLOCK for phone unlock, so
    // both together give _PAY_UNLOCK and never the reverse order.
    const Case cases[] = {
        { false, false, "WRIST_DETECTION_DISABLE_WARNING_MSG" },
        { true, false, "WRIST_DETECTION_DISABLE_WARNING_MSG_PAY" },
        { false, true, "WRIST_DETECTION_DISABLE_WARNING_MSG_UNLOCK" },
        { true, true, "WRIST_DETECTION_DISABLE_WARNING_MSG_PAY_UNLOCK" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(BRVGeneralSettingsController::disableWarningMessageKey(c.passes, c.unlock), c.key);
    }
}

TEST_F(GeneralPaneTest, WithPassesAndUnlockTheConfirmationNamesBoth)
{
    WalletPassService::setPaymentPassesOnWatch(*watch, { "pass-1" });
    // This is a copy, so the change has no effect on the watch until it is handed back through
    // setPasscodeState.
    auto state = watch->passcodeState();
    state.unlockWithPhone = true;
    watch->setPasscodeState(state);
    open();
    // Fatal checks, since without both conditions the pane would pick another message and the
    // alert check would fail for a misleading reason.
    ASSERT_TRUE(pane->hasPaymentPasses());
    ASSERT_TRUE(pane->remoteUnlockEnabled());
    turnSwitchOff();
    driver->settle();
    ASSERT_TRUE(driver->currentAlert());
    EXPECT_TRUE(driver->isShowing(general("WRIST_DETECTION_DISABLE_WARNING_MSG_PAY_UNLOCK")));
    ASSERT_TRUE(driver->chooseAlertAction(general("WRIST_DETECTION_DISABLE_WARNING_CANCEL")).ok());
    // The dismissal finishes, so the pane no longer holds the alert.
    driver->settle();
}

TEST_F(GeneralPaneTest, PassesArrivingLaterChangeTheWarning)
{
    open();
    EXPECT_FALSE(pane->hasPaymentPasses());
    // The passes change while the pane is open, so it has to pick them up without being reopened.
    WalletPassService::setPaymentPassesOnWatch(*watch, { "pass-1" });
    environment.runUntilIdle();
    EXPECT_TRUE(pane->hasPaymentPasses());
}

TEST_F(GeneralPaneTest, CancelLeavesWristDetectionOnAndSendsNothing)
{
    open();
    turnSwitchOff();
    driver->settle();
    EXPECT_TRUE(driver->isShowing(general("WRIST_DETECTION_DISABLE_WARNING_MSG")));
    ASSERT_TRUE(driver->chooseAlertAction(general("WRIST_DETECTION_DISABLE_WARNING_CANCEL")).ok());
    driver->settle();
    EXPECT_FALSE(storedDisable());
    // The switch has to return to on after the cancel, in line with the stored value, and the
    // footer must stay the normal one.
    EXPECT_TRUE(switchShowsOn());
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty());
    EXPECT_EQ(footer(), general("WRIST_DETECTION_FOOTER"));
}

// Follows one confirmed switch-off through each of its effects, then turns the switch on again to
// see the stored value and the footer go back.
TEST_F(GeneralPaneTest, ConfirmStoresOffPushesTheOneKeyTurnsUnlockOffAndShowsTheOffFooter)
{
    auto state = watch->passcodeState();
    state.unlockWithPhone = true;
    watch->setPasscodeState(state);
    open();
    turnSwitchOff();
    driver->settle();
    ASSERT_TRUE(driver->chooseAlertAction(general("WRIST_DETECTION_DISABLE_WARNING_CONFIRM")).ok());
    driver->settle();
    environment.runUntilIdle();
    EXPECT_TRUE(storedDisable()) << "switch off is DisableWristDetection YES";
    EXPECT_FALSE(switchShowsOn());
    auto pushes = WatchPrefsSync::pushLog();
    // Exactly one push with one key: turning phone unlock off, checked below, must not add a
    // second preference push.
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].domain, "com.quelm.Merrow");
    EXPECT_EQ(pushes[0].keys, std::set<std::string> { "DisableWristDetection" });
    EXPECT_FALSE(watch->passcodeState().unlockWithPhone);
    EXPECT_EQ(footer(), general("WRIST_DETECTION_OFF_FOOTER")) << "the footer follows the write";

    // Turning on needs no confirmation, so the value and footer are checked at once without
    // settling the driver.
    pane->setWristDetectValueSpecifier(Value(true), switchRow());
    EXPECT_FALSE(storedDisable()) << "switch on stores NO";
    EXPECT_EQ(footer(), general("WRIST_DETECTION_FOOTER"));
}

TEST_F(GeneralPaneTest, PolicyKeepsTheSwitchOnAndDisabled)
{
    // Off is stored first, so that the policy has something to override; with detection already
    // on, the switch would look the same with or without it.
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.Merrow");
    ASSERT_TRUE(accessor->setBoolForKey(true, "DisableWristDetection").ok());
    ASSERT_TRUE(accessor->synchronize().ok());
    open();
    EXPECT_FALSE(switchShowsOn());
    EXPECT_TRUE(switchRow().enabled());
    // Set while the pane is open. The test stores nothing more, so the switch going from off to on
    // comes from the policy alone.
    DevicePolicyService::sharedConnection().setEffectiveValueForSetting(
        BRVGeneralSettingsController::kWristDetectionRequiredSetting, Value(true));
    environment.runUntilIdle();
    EXPECT_TRUE(switchShowsOn());
    EXPECT_FALSE(switchRow().enabled()) << "the policy change rebuilt the rows";
}

TEST_F(GeneralPaneTest, OnlyRemoteUnlockDisablesTheSwitch)
{
    auto state = watch->passcodeState();
    // A different flag from unlockWithPhone, which this test leaves as it was.
    state.isUnlockOnly = true;
    watch->setPasscodeState(state);
    open();
    EXPECT_TRUE(pane->onlyRemoteUnlockEnabled());
    EXPECT_FALSE(switchRow().enabled());
}

TEST_F(GeneralPaneTest, AWaitingUpdateBadgesItsRowAndTheBadgeEventRebuilds)
{
    open();
    EXPECT_EQ(pane->specifierForID("SOFTWARE_UPDATE_LINK")->badgeNumber(), 0);
    auto bridge = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.Bridge");
    ASSERT_TRUE(bridge->setBoolForKey(true, "kBadgedForSoftwareUpdateKey").ok());
    ASSERT_TRUE(bridge->synchronize().ok());
    // Posted after the flag is synchronized, so the rebuild reads the new value.
    ASSERT_TRUE(CrossProcessNotify::post(kBRVSoftwareUpdateBadgeNotification).ok());
    environment.runUntilIdle();
    // The row is looked up again because a rebuild replaces the row objects; one kept from before
    // would still carry the old badge.
    EXPECT_EQ(pane->specifierForID("SOFTWARE_UPDATE_LINK")->badgeNumber(), 1);
}

TEST_F(GeneralPaneTest, TheWristDetectionEventReloadsOnlyTheSwitchRow)
{
    open();
    // The same list after the event proves that only a reload took place, while the switch still
    // has to show the newly stored off.
    auto before = pane->cachedSpecifiers();
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.Merrow");
    ASSERT_TRUE(accessor->setBoolForKey(true, "DisableWristDetection").ok());
    ASSERT_TRUE(accessor->synchronize().ok());
    ASSERT_TRUE(CrossProcessNotify::post(BRVGeneralSettingsController::kWristDetectionChangedNotification).ok());
    environment.runUntilIdle();
    EXPECT_EQ(pane->cachedSpecifiers(), before) << "the rows were not rebuilt";
    EXPECT_FALSE(switchShowsOn());
}

TEST_F(GeneralPaneTest, TheWristRowShowsTheWristChoice)
{
    open();
    auto row = pane->specifierForID("WRIST_LINK");
    // With nothing stored, the wrist defaults to left.
    EXPECT_EQ(pane->getPindleWristChoice(*row).string(), "Left");
    auto vesk = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.vesk");
    ASSERT_TRUE(vesk->setBoolForKey(true, "wornOnRightArm").ok());
    ASSERT_TRUE(vesk->synchronize().ok());
    // No event is posted and the same row object is used, so the getter must read the preference
    // at the time of the call.
    EXPECT_EQ(pane->getPindleWristChoice(*row).string(), "Right");
}

}
