/*
 * Checks two settings against a platform clock that the tests move by hand: the airplane mirroring
 * flag, read from a stored preference, and the automatic downloads switch, whose value reaches the
 * pane as a delayed answer from the installer. The installer is shared, so a test that needs a
 * certain value or delay sets it before creating the pane, and the teardown puts both back.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVAirplaneModeController.h"
#include "companion/settings/BRVAutomaticDownloadsController.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/watch/WatchAddOnInstaller.h"

using namespace vyra;

namespace {

class AirplaneAndDownloadsPaneTest : public vyra::testing::PairedPaneTest<BRVAutomaticDownloadsController> {
protected:
    void TearDown() override
    {
        // The pane goes first, so it is gone before the installer changes under it. A value or
        // delay left behind would carry over into the next test.
        pane.reset();
        installer()->setAlwaysInstall(false);
        installer()->setAlwaysInstallAnswerDelay(WatchAddOnInstaller::kAlwaysInstallAnswerDelay);
        SettingsHostTest::TearDown();
    }
    static std::shared_ptr<WatchAddOnInstaller> installer() { return WatchAddOnInstaller::sharedDeviceConnection(); }
    SpecifierPtr switchRow() { return pane->specifierForID(BRVAutomaticDownloadsController::kSwitchID); }
    // Reads through the pane's getter, so it gives what the switch displays, which can differ from
    // the installer's value while the answer is pending.
    bool shownOn() { return pane->automaticDownloadsEnabled(*switchRow()).toBool(); }
};

TEST_F(AirplaneAndDownloadsPaneTest, MirroringIsFalseWhenAbsentOrNotABoolean)
{
    struct Case {
        const char* name;
        Value stored;
        bool mirroring;
    };
    // Only a real boolean true counts: "YES" and the integer 1 are here to prove that nothing is
    // converted.
    const Case cases[] = {
        { "absent", Value(), false },
        { "a string", Value("YES"), false },
        { "an integer", Value(int64_t(1)), false },
        { "true", Value(true), true },
        { "false", Value(false), false },
    };
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.vesk");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored.isNull())
            (void)accessor->removeObjectForKey("mirror-airplane");
        else
            (void)accessor->setObjectForKey(c.stored, "mirror-airplane");
        (void)accessor->synchronize();
        EXPECT_EQ(BRVAirplaneModeController::isMirroring(), c.mirroring);
    }
}

TEST_F(AirplaneAndDownloadsPaneTest, TheSwitchWaitsDisabledAndTheMainQueueIsNeverBlocked)
{
    struct Case {
        const char* name;
        std::optional<double> answerDelay;
        bool userFlipsBeforeTheAnswer;
        // After the first second, then after the time-out, then after the late answer.
        bool enabledEarly;
        bool onEarly;
        bool onAfterTimeout;
        bool onAtTheEnd;
    };
    // The installer is on in each row, so an off shown before the answer is the pane's placeholder
    // and not the real setting.
    const Case cases[] = {
        { "answered in time", 1, false, true, true, true, true },
        { "answered late", 90, false, false, false, false, true },
        { "never answered", std::nullopt, false, false, false, false, false },
        { "a late answer after the user's choice", 90, true, false, false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installer()->setAlwaysInstall(true);
        // Value and delay are set before the pane exists, so its request runs under this row's
        // delay; nullopt means that no answer comes.
        installer()->setAlwaysInstallAnswerDelay(c.answerDelay);
        pane = BRVAutomaticDownloadsController::create();
        showPage(pane); // one second of the platform clock passes; nothing waited on the main queue
        EXPECT_EQ(pane->isSwitchEnabled(), c.enabledEarly);
        EXPECT_EQ(switchRow()->enabled(), c.enabledEarly);
        EXPECT_EQ(shownOn(), c.onEarly);
        // With a 90 second delay, 1 second has passed here, so the time-out must end before 90 for
        // the switch to still show off, and the 60 seconds added below must carry the clock past
        // 90.
        environment.advance(BRVAutomaticDownloadsController::kAnswerTimeout);
        EXPECT_TRUE(pane->isSwitchEnabled()) << "the time-out enables the switch";
        EXPECT_EQ(shownOn(), c.onAfterTimeout);
        // The user chooses once the time-out has enabled the switch, and the answer that arrives
        // afterwards must leave that choice alone.
        if (c.userFlipsBeforeTheAnswer)
            pane->setAutomaticDownloadsEnabledSpecifier(Value(false), *switchRow());
        environment.advance(60);
        environment.runUntilIdle();
        EXPECT_EQ(shownOn(), c.onAtTheEnd);
    }
}

TEST_F(AirplaneAndDownloadsPaneTest, TheSwitchWritesThroughTheInstaller)
{
    installer()->setAlwaysInstall(false);
    pane = BRVAutomaticDownloadsController::create();
    showPage(pane);
    environment.advance(1);
    pane->setAutomaticDownloadsEnabledSpecifier(Value(true), *switchRow());
    EXPECT_TRUE(installer()->alwaysInstall());
    EXPECT_TRUE(shownOn());
}

TEST_F(AirplaneAndDownloadsPaneTest, APaneGoneBeforeTheAnswerIgnoresIt)
{
    pane = BRVAutomaticDownloadsController::create();
    // After the reset this is the test's only handle, and it expires only if the pending request
    // holds no owning reference.
    std::weak_ptr<BRVAutomaticDownloadsController> weak = pane;
    pane.reset();
    EXPECT_TRUE(weak.expired()) << "the pending answer does not keep the pane";
    // Runs past the time-out and drains the queues, giving a leftover callback its chance to touch
    // the destroyed pane.
    environment.advance(BRVAutomaticDownloadsController::kAnswerTimeout + 1);
    environment.runUntilIdle();
}

}
