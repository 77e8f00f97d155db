/*
 * Drives an unpair from the settings pane through the application object under a test-controlled
 * clock, and checks what has changed at each stage. Confirming acts at once on the orientation,
 * the resetting flag and the button. The paired device, the update badge and the unpairing page
 * change only after time is moved past the registry's delay. The console log then proves the order
 * of the steps.
 */
#include "BridgeAppTestSupport.h"

#include "companion/settings/BRVPairingController.h"
#include "companion/setup/welcome/BRVGetStartedViewController.h"
#include "companion/setup/welcome/BRVUnpairingViewController.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <algorithm>

using namespace vyra;

namespace {

class UnpairFromSettingsTest : public vyra::testing::BridgeAppTest {
protected:
    // Position of the first recent log line holding the text, or SIZE_MAX when none does, so two
    // positions can be compared to prove order.
    size_t lineOf(const std::string& text) const
    {
        auto lines = SystemConsoleLog::recentLines(2000);
        auto it = std::find_if(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
        return it == lines.end() ? SIZE_MAX : static_cast<size_t>(it - lines.begin());
    }
};

// The whole success road with the real application object: reset flag and button first, the registry's unpair,
// then (on the main queue) the badge and the unpairing page.
TEST_F(UnpairFromSettingsTest, ASuccessfulUnpairClearsTheBadgeAndShowsTheUnpairingPageAfterTheRegistryBegan)
{
    ASSERT_TRUE(addSetUpWatch());
    registry->setStatus(BRVPairingController::kReadyStatus);
    launch();
    ASSERT_TRUE(app->perPindleBridgeDomain());
    ASSERT_TRUE(app->perPindleBridgeDomain()->setBoolForKey(true, "kBadgedForSoftwareUpdateKey").ok());
    ASSERT_TRUE(app->perPindleBridgeDomain()->synchronize().ok());
    ASSERT_TRUE(BRVPreferencesAppController::hasUpdateAvailable());

    auto pane = std::make_shared<BRVPairingController>();
    app->settingsPaneNavigationController()->pushViewController(pane, false);
    env.runUntilIdle();
    ASSERT_TRUE(pane->specifierForID("unpair")->enabled());

    // Starts from landscape so that the return to portrait below is a visible change.
    app->setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
    pane->confirmedUnpair();
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::Portrait);
    EXPECT_TRUE(app->isResetting());
    EXPECT_FALSE(pane->specifierForID("unpair")->enabled());
    EXPECT_TRUE(BRVPreferencesAppController::hasUpdateAvailable()) << "the badge waits for the registry";
    EXPECT_FALSE(app->getStartedViewController() && app->getStartedViewController()->unpairingVC());

    // The extra 1 carries the clock just past the delay; runUntilIdle then lets the work that was
    // queued as a result finish.
    env.advance(PairedWatchRegistry::kUnpairDelay + 1);
    env.runUntilIdle();
    EXPECT_TRUE(registry->pairedDevices().empty());
    EXPECT_FALSE(BRVPreferencesAppController::hasUpdateAvailable());
    ASSERT_TRUE(app->getStartedViewController());
    EXPECT_TRUE(app->getStartedViewController()->unpairingVC());
    EXPECT_FALSE(logged("Unpair failed"));
    size_t unpairing = lineOf("########### Unpairing from device:");
    size_t status = lineOf("########### 195 unpairDeviceShouldObliterate - VR Status:");
    size_t succeeded = lineOf("########### Unpair succeeded!");
    // With the two comparisons below this covers all three lines: an absent line has position
    // SIZE_MAX, which cannot be less than anything.
    ASSERT_NE(succeeded, SIZE_MAX);
    EXPECT_LT(unpairing, status);
    EXPECT_LT(status, succeeded);
}

}
