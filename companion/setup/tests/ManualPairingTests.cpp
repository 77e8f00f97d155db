/*
 * Exercises typed-code pairing from two sides: the manual page alone with a recording delegate,
 * and the whole road from the capture page to a paired simulated watch. The fixture supplies a
 * simulated clock, a setup host and a window, and a UI driver exists once a controller has been
 * shown. The watch center, the watch registry and the default camera are process-wide, so teardown
 * restores them for the next test.
 */
#include "SetupFlowTestSupport.h"

#include "companion/app/BRVPreferencesAppController.h"
#include "companion/setup/pages/wrist/BRVPindleWristSelectionView.h"
#include "companion/setup/pairing/capture/BRVPindleCaptureViewController.h"
#include "companion/setup/pairing/manual/BRVInternalManualPairingViewController.h"
#include "companion/setup/pairing/manual/BRVManualFlowView.h"
#include "platform/media/CaptureDevice.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Turns the delegate callbacks into strings in order of arrival, so a test can compare the whole
// sequence at once, including the code that was handed over.
class RecordingManualDelegate : public BRVInternalManualPairingDelegate {
public:
    void setManualPairingScannedCode(const std::string& code) override { calls.push_back("code " + code); }
    void processScannedCodeForManualPairing() override { calls.push_back("process"); }
    void doneManualPairing() override { calls.push_back("done"); }
    void cancelledManualPairing() override { calls.push_back("cancelled"); }
    std::vector<std::string> calls;
};

// Tests that use the capture page store it in the capture field, because teardown has to stop its
// timers before letting go of it.
class ManualPairingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shared simulators are cleared before the channel is created, and the idle run lets
        // work queued by that clearing finish first.
        SimulatedWatchCenter::shared().reset();
        PairedWatchRegistry::sharedInstance()->resetForTesting();
        env.runUntilIdle();
        host->channel = SetupChannelController::create();
    }
    void TearDown() override
    {
        // Timers stop before the references are dropped, and the idle run that follows drains work
        // still queued by the pages. The shared state is reset after that, so late page work
        // cannot write into an already cleaned registry.
        if (capture)
            capture->invalidateTimers();
        capture.reset();
        window.reset();
        env.runUntilIdle();
        CaptureDevice::resetDefaultVideoDevice();
        SimulatedWatchCenter::shared().reset();
        PairedWatchRegistry::sharedInstance()->resetForTesting();
        env.runUntilIdle();
    }

    // Puts the controller on screen as the root and builds the driver for that window. The driver
    // is an empty optional until then, so this must come before any tap.
    void show(const std::shared_ptr<ViewController>& controller)
    {
        window = std::make_shared<Window>(Screen::mainScreen().bounds());
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        env.runUntilIdle();
        driver.emplace(window, &env);
    }

    vyra::testing::TaskEnvironment env;
    vyra::testing::ScopedRoot root;
    std::shared_ptr<vyra::testing::TestSetupFlowHost> host = std::make_shared<vyra::testing::TestSetupFlowHost>();
    std::shared_ptr<Window> window;
    std::shared_ptr<BRVPindleCaptureViewController> capture;
    std::optional<vyra::testing::UIDriver> driver;
};

TEST_F(ManualPairingTest, DoneHandsTheCodeOverInOrderEvenWithEmptyFields)
{
    auto page = BRVInternalManualPairingViewController::create(host);
    auto delegate = std::make_shared<RecordingManualDelegate>();
    page->setPairingDelegate(delegate);
    show(page);
    ASSERT_TRUE(driver->tap("DONE").ok()) << driver->screenText();
    // The expected code is computed from the same two empty strings that the untouched fields
    // hold. Empty input still has to give a well-formed code.
    auto code = BRVInternalManualPairingViewController::magicCodeFromTypedValues("", "");
    EXPECT_TRUE(BRVIsValidMagicCode(code));
    // The order matters: the code is set before it is processed, and done comes last. A delegate
    // that processed first would have no code to work on.
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "code " + code, "process", "done" }));
    EXPECT_TRUE(host->channel->isInSetupTransaction());
    ASSERT_TRUE(driver->tap("CANCEL").ok());
    EXPECT_EQ(delegate->calls.back(), "cancelled");
}

TEST_F(ManualPairingTest, TheCapturePageIsHeldWeakly)
{
    auto page = BRVInternalManualPairingViewController::create(host);
    {
        // This local is the delegate's sole owner. Leaving the block destroys it, so a page that
        // kept a strong reference would still report a delegate afterwards.
        auto delegate = std::make_shared<RecordingManualDelegate>();
        page->setPairingDelegate(delegate);
        EXPECT_TRUE(page->pairingDelegate());
    }
    // The capture page is gone: Done and Cancel reach nobody instead of a freed page.
    EXPECT_FALSE(page->pairingDelegate());
    show(page);
    EXPECT_TRUE(driver->tap("DONE").ok());
    EXPECT_TRUE(driver->tap("CANCEL").ok());
}

TEST_F(ManualPairingTest, TheTypedCodePairsTheWatchThroughTheCapturePage)
{
    // No camera, and no passkey flow over the page: the manual road alone.
    vyra::testing::ScopedClass noPasskeyFlow { BRVPindleCaptureViewController::kSecurePairingFlowClass, {} };
    CaptureDevice::setDefaultVideoDevice(nullptr);
    SimulatedWatchIdentity identity;
    identity.advertisedName = "Vesk 42";
    auto watch = SimulatedWatchCenter::shared().addWatch(identity);
    ASSERT_TRUE(watch.ok());
    capture = BRVPindleCaptureViewController::create(host);
    show(capture);

    // The manual page is requested through the notification, with no tap on the capture page. The
    // clock then moves on by 1 so that the presentation can take place.
    EventCenter::defaultCenter().post(kBRVDevicePresentInternalManualPairingNotification, nullptr);
    env.advance(1);
    auto manual
        = std::dynamic_pointer_cast<BRVInternalManualPairingViewController>(capture->internalPairingController());
    ASSERT_TRUE(manual);
    // Cleared before the key is typed, so the log check at the end covers what was written from
    // here on.
    SystemConsoleLog::clearRecentLines();
    // The key is the simulated watch's own Bluetooth data in hex, which lets the typed values
    // match a watch that is really there to be discovered.
    auto key = PairingSupportKit::hexStringFromData((*watch)->identity().bluetoothData);
    manual->manualView()->deviceNameTextField()->setText("Vesk 42");
    manual->manualView()->btDataTextField()->setText(key);
    ASSERT_TRUE(driver->tap("DONE").ok()) << driver->screenText();
    env.runUntilIdle();
    ASSERT_TRUE(capture->scannedCode());
    EXPECT_EQ(capture->deviceSetupName(), "Vesk 42");
    EXPECT_EQ(capture->oobIdentifier(), key);
    EXPECT_FALSE(host->updating);

    // The extra 0.5 carries the clock past the discovery delay instead of stopping exactly on it.
    // It also remains as slack for the next advance, which adds just the handshake and
    // compatibility delays.
    env.advance(PairedWatchRegistry::kDiscoveryDelay + 0.5);
    ASSERT_TRUE(capture->wristSelectionView());
    EXPECT_EQ(capture->wristSelectionView()->mode(), BRVWristSelectionModeRestoreOrNew);
    env.advance(PairedWatchRegistry::kHandshakeDelay + PairedWatchRegistry::kCompatibilityCheckDelay);
    EXPECT_TRUE((*watch)->isPaired());
    // The pairing key must not leak into the console log, so the up to 1000 latest lines are
    // searched for it.
    for (auto& line : SystemConsoleLog::recentLines(1000))
        EXPECT_EQ(line.find(key), std::string::npos) << line;
}

}
