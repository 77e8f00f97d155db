/*
 * Exercises the update pane while the host reports an update in progress, and checks how the pane
 * leaves the screen: after an alert about an unreachable watch, after Cancel, or when the setup
 * driver sees the update is over. One test instead covers the install row, which must come back
 * when a sheet cannot be shown. Each test acts, settles the UI, and then reads what is still
 * presented or what the host recorded. The driver test also swaps a factory in the shared class
 * registry, so it has to put one back before it ends.
 */
#include "SoftwareUpdatePaneTestSupport.h"

#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ClassRegistry.h"

#include <gtest/gtest.h>

using namespace vyra;
using namespace vyra::testing;
using State = WatchUpdateManager::State;

namespace {

TEST_F(SoftwareUpdatePaneTest, InSetupAnUnreachableWatchDismissesThePresentedPane)
{
    pairWatch();
    host->updating = true;
    // Armed before the pane exists, so that the first state query made after compatibility state 2
    // is the one that fails.
    watch->failNextUpdateStep(SimulatedWatch::UpdateStep::StateQuery, WatchUpdateManager::kErrorWatchUnreachable);
    pane = std::make_shared<BRVSoftwareUpdateController>(host);
    bool presented = false;
    pane->presentWithControllerAnimatedCompletion(root, false, [&] { presented = true; });
    ui->settle();
    EXPECT_TRUE(presented);
    EXPECT_TRUE(pane->isInSetupFlow());
    EXPECT_TRUE(host->channel->isSuppressingTransportReachabilityTimeout());
    EXPECT_TRUE(ui->isShowing("Cancel"));
    EXPECT_FALSE(pane->kvdManager()) << "waits for compatibility state 2";
    // This event is what lets the pane make its manager; the query that follows meets the armed
    // error and raises the alert.
    PairedWatchRegistry::sharedInstance()->enterCompatibilityStateForDevice(
        PairedWatchRegistry::kCompatibilityStateUpdateRequired, host->device);
    ui->settle();
    ASSERT_TRUE(ui->currentAlert());
    // The pane goes away only after the alert has been answered, so the dismissal is checked after
    // this choice and another settle.
    ASSERT_TRUE(ui->chooseAlertAction("OK").ok());
    ui->settle();
    EXPECT_FALSE(root->presentedViewController()) << "no dead pane is left on screen";
}

TEST_F(SoftwareUpdatePaneTest, InSetupCancelOffersAResetOfTheSetup)
{
    // No watch is paired here: Cancel has to work with no device on the host and no manager in the
    // pane.
    pane = std::make_shared<BRVSoftwareUpdateController>(host);
    host->updating = true;
    pane->presentWithControllerAnimatedCompletion(root, false, {});
    ui->settle();
    ASSERT_TRUE(ui->tap("Cancel").ok());
    ui->settle();
    ASSERT_TRUE(ui->currentAlert());
    // The button title comes from the "Localizable" table, so text(), which reads "Software
    // Update", cannot be used for it.
    ASSERT_TRUE(ui->chooseAlertAction(
                      ResourceBundle::mainBundle()->localizedStringForKey("RESET_GANDLE_ACTION", "", "Localizable"))
                    .ok());
    ui->settle();
    // Whole lists are compared, so a second reset or a second dismissal would fail the test as
    // well.
    EXPECT_EQ(
        host->resets, (std::vector<std::pair<bool, uint64_t>> { { false, BRVSetupResetEventUserCancelledUpdate } }));
    EXPECT_EQ(host->dismissals, (std::vector<std::pair<bool, bool>> { { false, true } }));
}

TEST_F(SoftwareUpdatePaneTest, ARefusedPresentationGivesTheInstallRowBack)
{
    showIdle();
    auto update = makeUpdate();
    pane->handleManagerStateUpdateError(State::kStateUpdateAvailable, update, std::nullopt);
    // Something else is on top of the pane: its terms screen cannot be shown.
    navigation->pushViewController(std::make_shared<ViewController>(), false);
    ui->settle();
    // Starting the install disables the row and shows its spinner before anything is presented.
    // When the presentation is refused, both have to be undone or the user could not try again.
    pane->downloadAndInstall();
    ui->settle();
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_TRUE(pane->installButtonSpecifier()->enabled());
    EXPECT_FALSE(pane->isInstallButtonSpinning());

    // The passcode sheet the same way.
    pairWatch();
    // A phone passcode together with unlock-with-phone makes the pane ask for the passcode, so
    // this second run is refused at that sheet.
    PasscodeKeyBag::shared().setPasscode("1234");
    auto state = watch->passcodeState();
    state.unlockWithPhone = true;
    watch->setPasscodeState(state);
    pane->downloadAndInstall();
    env.runUntilIdle();
    ui->settle();
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_TRUE(pane->installButtonSpecifier()->enabled());
    EXPECT_FALSE(pane->isInstallButtonSpinning());
}

TEST_F(SoftwareUpdatePaneTest, TheSetupDriverPresentsThePaneAndDismissesItWhenTheUpdateIsDone)
{
    // The driver makes the pane by class name; here it gets this test's host.
    auto host = this->host;
    // The factory holds its own copy of the shared pointer, so the host lives as long as this
    // registration does, beyond the fixture if nothing replaces it.
    ClassRegistry::shared().registerClass("BRVSoftwareUpdateController",
        [host] { return std::static_pointer_cast<Object>(std::make_shared<BRVSoftwareUpdateController>(host)); });
    // The vector keeps the page registrations alive until the test body ends.
    std::vector<std::unique_ptr<vyra::testing::ScopedPageClass>> pages;
    for (auto* name : { "BRVPindleCaptureViewController", "BRVGandleWristSelectionController" }) {
        BRVGandleControllerClass pageClass;
        pageClass.name = name;
        pageClass.create = [name] {
            return std::static_pointer_cast<BRVGandleController>(std::make_shared<vyra::testing::TestSetupPage>(name));
        };
        pages.push_back(std::make_unique<vyra::testing::ScopedPageClass>(pageClass));
    }

    // A watch found and still pairing: the update inside setup comes before the pairing is done.
    watch = *SimulatedWatchCenter::shared().addWatch(SimulatedWatchIdentity {});
    auto registry = PairedWatchRegistry::sharedInstance();
    // pairWatch() is not used because it carries the pairing through; here only the discovery
    // delay passes, which is enough for the device to be listed.
    registry->discoverAndPairWithOutOfBandName(
        watch->identity().advertisedName, watch->identity().bluetoothData, [](std::optional<Error>) {});
    env.advance(PairedWatchRegistry::kDiscoveryDelay);
    ASSERT_EQ(registry->allDevices().size(), 1u);
    host->device = registry->allDevices().front();
    host->updating = true;

    auto driver = BRVSetupController::create(host);
    // The driver's navigation controller goes on screen before run(), since the pane is presented
    // on top of it.
    root->presentViewController(driver->navigationController(), false);
    driver->run();
    ui->settle();
    auto update = std::dynamic_pointer_cast<BRVSoftwareUpdateController>(driver->updateController());
    ASSERT_TRUE(update);
    EXPECT_TRUE(update->isInSetupFlow());
    EXPECT_TRUE(driver->navigationController()->presentedViewController());

    // The watch now speaks the phone's pairing version: the update in setup is over.
    driver->devicePropertyDidChangeFromValue(host->device, PairedWatchDevice::kPairingCompatibilityVersion, Value(1));
    ui->settle();
    // The driver lets go of the pane, dismisses it and clears the host's updating flag; all three
    // are needed for setup to go on.
    EXPECT_FALSE(driver->updateController());
    EXPECT_FALSE(driver->navigationController()->presentedViewController()) << "the pane's controller is dismissed";
    EXPECT_FALSE(host->updating);

    root->dismissViewController(false);
    ui->settle();
    // The registry is shared by the whole process, so a factory without this test's host is
    // registered again under the same name.
    ClassRegistry::shared().registerClass("BRVSoftwareUpdateController",
        [] { return std::static_pointer_cast<Object>(std::make_shared<BRVSoftwareUpdateController>()); });
}

}
