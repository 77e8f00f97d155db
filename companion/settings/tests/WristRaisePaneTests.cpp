/*
 * Tests the wrist raise pane together with the stored preference behind it, and the wrist choice
 * text of the orientation page. Most checks compare three places: the checked row, the value on
 * the watch's side and the log of pushes between phone and watch. The pane belongs to the active
 * watch, so the tests look up the pairing identifier each time and do not assume one.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVPindleOrientationController.h"
#include "companion/settings/BRVWristRaiseController.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/watch/PairedWatchRegistry.h"

using namespace vyra;

namespace {

class WristRaisePaneTest : public vyra::testing::PairedPaneTest<BRVWristRaiseController> {
protected:
    void open()
    {
        pane = BRVWristRaiseController::create();
        showPage(pane);
    }
    // The getter answers with an identifier, and a row counts as checked when the answer is the
    // row's own.
    bool checked(const char* identifier)
    {
        return pane->wristRaiseChoice(*pane->specifierForID(identifier)).string() == identifier;
    }
    std::string text(const char* key) { return pane->localizedString(key, "WristRaise"); }
    // Reads the value on the watch's side for one pairing, so it proves that a change has arrived
    // there. Null means that nothing was stored.
    Value stored(const std::string& pairingID)
    {
        return WatchPrefsSync::watchSideValue(
            pairingID, BRVWristRaiseController::kDomain, BRVWristRaiseController::kViewOnWakeDisabledKey);
    }
};

TEST_F(WristRaisePaneTest, WithNothingStoredTheWatchFaceIsChecked)
{
    open();
    EXPECT_TRUE(checked(BRVWristRaiseController::kShowWatchFaceID));
    EXPECT_FALSE(checked(BRVWristRaiseController::kResumePreviousActivityID));
}

TEST_F(WristRaisePaneTest, EachSelectionPushesOnlyItsKeyAlsoWhenAlreadyChecked)
{
    struct Case {
        const char* name;
        const char* row;
        bool value;
    };
    // Each row is tapped twice running. The second tap leaves the value as it was and must still
    // push the key, which is why the log is cleared before each tap and compared as a whole.
    const Case cases[] = {
        { "resume", "RESUME_PREVIOUS_ACTIVITY", true },
        { "resume again", "RESUME_PREVIOUS_ACTIVITY", true },
        { "watch face", "SHOW_WATCH_FACE", false },
        { "watch face again", "SHOW_WATCH_FACE", false },
    };
    open();
    std::string pairingID = WatchPrefsSync::activeWatch()->pairingID;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WatchPrefsSync::clearPushLog();
        ASSERT_TRUE(driver->tap(text(c.row)).ok());
        driver->settle(0.5);
        EXPECT_EQ(WatchPrefsSync::pushLog(),
            (std::vector<WatchPrefsPush> { { BRVWristRaiseController::kDomain,
                { BRVWristRaiseController::kViewOnWakeDisabledKey }, pairingID, false } }));
        EXPECT_EQ(stored(pairingID), Value(c.value));
        EXPECT_TRUE(checked(
            c.value ? BRVWristRaiseController::kResumePreviousActivityID : BRVWristRaiseController::kShowWatchFaceID));
    }
}

TEST_F(WristRaisePaneTest, AChangeAnnouncedByTheWatchReMarksTheRows)
{
    open();
    std::string pairingID = WatchPrefsSync::activeWatch()->pairingID;
    // Plays the watch's part: a separate accessor writes and synchronizes the value, and then the
    // notification is posted. The pane learns of the change through that post.
    auto watchSide = WatchPrefsDomainAccessor::createForActiveWatch(BRVWristRaiseController::kDomain);
    ASSERT_TRUE(watchSide->setObjectForKey(Value(true), BRVWristRaiseController::kViewOnWakeDisabledKey).ok());
    ASSERT_TRUE(watchSide->synchronize().ok());
    ASSERT_TRUE(CrossProcessNotify::post(BRVWristRaiseController::kChangedNotification).ok());
    driver->settle(0.5);
    EXPECT_TRUE(checked(BRVWristRaiseController::kResumePreviousActivityID));
}

TEST_F(WristRaisePaneTest, AfterAnUnpairWritesGoToTheNewWatch)
{
    open();
    // Holding the old accessor keeps its address in use, so the later comparison cannot be fooled
    // by a new object at the same place.
    auto first = pane->domainAccessor();
    std::string firstID = first->pairingID();
    auto registry = PairedWatchRegistry::sharedInstance();
    registry->unpairDeviceShouldObliterate(registry->pairedDevices().front(), false, {});
    // The unpairing completes after a delay, so time moves two seconds past it before the next
    // watch is paired.
    environment.advance(PairedWatchRegistry::kUnpairDelay + 2);
    environment.runUntilIdle();
    pairWatch();
    std::string secondID = WatchPrefsSync::activeWatch()->pairingID;
    ASSERT_NE(secondID, firstID);
    EXPECT_NE(pane->domainAccessor(), first) << "the unpair dropped the old accessor";
    ASSERT_TRUE(driver->tap(text("RESUME_PREVIOUS_ACTIVITY")).ok());
    driver->settle(0.5);
    EXPECT_EQ(stored(secondID), Value(true));
    EXPECT_TRUE(stored(firstID).isNull());
}

// With nothing stored the choice reads as the left hand; only a stored true turns it to the right.
TEST_F(WristRaisePaneTest, TheWristChoiceIsTheLeftHandUntilTheRightArmIsStored)
{
    auto strings = ResourceBundle::mainBundle();
    EXPECT_EQ(BRVPindleOrientationController::wristChoice(),
        strings->localizedStringForKey("LEFT_HAND", {}, "PindleOrientation"));
    auto vesk = WatchPrefsDomainAccessor::createForActiveWatch(BRVWristRaiseController::kDomain);
    ASSERT_TRUE(vesk->setObjectForKey(Value(true), "wornOnRightArm").ok());
    ASSERT_TRUE(vesk->synchronize().ok());
    EXPECT_EQ(BRVPindleOrientationController::wristChoice(),
        strings->localizedStringForKey("RIGHT_HAND", {}, "PindleOrientation"));
}

}
