/*
 * Runs the capture page of the setup flow against simulated watches, a camera model and a clock
 * the tests move by hand. The fixture starts the flow's driver in a window and takes the page from
 * it. A code then reaches the page either as filmed frames passing through the scanner or as text
 * handed straight to receivedData(). Results arrive through queues and timers, so expectations
 * follow a run or an advance of the task environment. The watch center, the registry and the
 * default camera are shared by the whole process, so they are put back after each test.
 */
#include "SetupFlowTestSupport.h"

#include "companion/app/BRVPreferencesAppController.h"
#include "companion/setup/flow/BRVSetupController.h"
#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "companion/setup/pages/wrist/BRVPindleWristSelectionView.h"
#include "companion/setup/pairing/capture/BRVPindleCaptureViewController.h"
#include "companion/setup/pairing/scanner/BRVMagicCodeScanner.h"
#include "companion/setup/welcome/BRVUnpairingViewController.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/SimulatedWatchFrameSource.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace vyra;

namespace {

constexpr const char* kTermsClass = "BRVTermsConditionsController";
constexpr const char* kCrownClass = "BRVCrownOrientationChoiceViewController";

// Joins the fields with the divider between them and none at the ends, so n fields give n - 1
// dividers: "1", "3" and "x" become "1~3~x". An empty list gives an empty string.
std::string codeWith(std::vector<std::string> fields)
{
    std::string code;
    for (size_t i = 0; i < fields.size(); ++i)
        code += (i ? PairingSupportConstants::kMagicCodeDivider : "") + fields[i];
    return code;
}

// A stand-in for a page that follows the capture page.
BRVGandleControllerClass testPageClass(const char* name)
{
    BRVGandleControllerClass pageClass;
    pageClass.name = name;
    // The lambda copies the pointer, not the characters, so the name must outlive every page made
    // from this class. The string constants above do.
    pageClass.create = [name] {
        return std::static_pointer_cast<BRVGandleController>(std::make_shared<vyra::testing::TestSetupPage>(name));
    };
    return pageClass;
}

class CapturePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The center is shared by the whole process, so it is emptied and the work this queues is
        // run before the test sets anything up.
        SimulatedWatchCenter::shared().reset();
        env.runUntilIdle();
        host->channel = SetupChannelController::create();
    }
    void TearDown() override
    {
        // The scanner is stopped while the page still holds it. The flow is released next, then
        // the registration of the page class, and the queues are drained before the shared objects
        // get their defaults back. A test that stops half way therefore leaves no running camera
        // behind for the next one.
        if (page && page->magicCodeScanner())
            page->magicCodeScanner()->stopRunning();
        driver.reset();
        page.reset();
        window.reset();
        capturePageClass.reset();
        env.runUntilIdle();
        CaptureDevice::resetDefaultVideoDevice();
        // Tests leave the registry busy or change its state, and the singleton outlives the
        // fixture, so status and version are set back here rather than in each test.
        PairedWatchRegistry::sharedInstance()->setStatus(PairedWatchRegistry::kStatusReady);
        PairedWatchRegistry::sharedInstance()->setPairingCompatibilityVersion(
            PairingSupportConstants::kPairingVersionNumber);
        SimulatedWatchCenter::shared().reset();
        env.runUntilIdle();
    }

    // Adds a watch that by default speaks the phone's own pairing version; pass another number to
    // make it older or newer. The advertised name is fixed, so codes with a different name match
    // no watch added here. EXPECT is used because gtest's ASSERT macros do not compile in a
    // function that returns a value.
    SimulatedWatchPtr addWatch(uint32_t version = PairingSupportConstants::kPairingVersionNumber)
    {
        SimulatedWatchIdentity identity;
        identity.advertisedName = "Vesk 42";
        identity.pairingCompatibilityVersion = version;
        auto watch = SimulatedWatchCenter::shared().addWatch(identity);
        EXPECT_TRUE(watch.ok());
        return *watch;
    }

    // The driver runs the flow in a window; its first page is the capture page.
    void runFlow()
    {
        // The driver makes its first page from the registered class; here it is given the test's host.
        auto testHost = host;
        // Held in an optional because the registration starts here and has to end before the
        // fixture does. Tests that run the flow once per case reset it before calling runFlow()
        // again.
        capturePageClass.emplace(BRVGandleControllerClass { "BRVPindleCaptureViewController", "",
            [testHost] {
                return std::static_pointer_cast<BRVGandleController>(BRVPindleCaptureViewController::create(testHost));
            },
            {}, {} });
        driver = BRVSetupController::create(host);
        window = std::make_shared<Window>(Screen::mainScreen().bounds());
        window->setRootViewController(driver->navigationController());
        window->makeKeyAndVisible();
        driver->run();
        env.runUntilIdle();
        // The driver creates the page while it runs, so the page can be fetched only after run()
        // and the drained queues. It is kept in a member since ASSERT_TRUE needs a void function.
        page = std::dynamic_pointer_cast<BRVPindleCaptureViewController>(driver->pairingController());
        ASSERT_TRUE(page);
    }

    // A page shown in a window without the camera (for the code paths fed by hand).
    void showPageWithoutCamera()
    {
        // Has to come before runFlow(), which creates the page, so that the page finds no camera
        // from the start. TearDown() restores the default device.
        CaptureDevice::setDefaultVideoDevice(nullptr);
        runFlow();
    }

    // Frames at the camera's rate until `done` or `seconds` of camera time passed; answers the frames taken.
    int filmUntil(const std::function<bool()>& done, double seconds)
    {
        int frames = 0;
        // The condition is tested before each frame, so one that already holds takes no frames and
        // returns 0. With 10 seconds the loop stops after at most 300 frames, and a condition that
        // never holds ends the loop without failing the test; callers check the outcome
        // themselves.
        for (; frames < seconds * 30 && !done(); ++frames)
            env.advance(1.0 / 30);
        return frames;
    }

    // Declared first, so it is built before the other members and destroyed after them: host,
    // driver, window and page can still rely on it while they go away.
    vyra::testing::TaskEnvironment env;
    vyra::testing::ScopedRoot root;
    // The code paths fed by hand run without the passkey pairing flow.
    vyra::testing::ScopedClass noPasskeyFlow { BRVPindleCaptureViewController::kSecurePairingFlowClass, {} };
    std::shared_ptr<vyra::testing::TestSetupFlowHost> host = std::make_shared<vyra::testing::TestSetupFlowHost>();
    std::shared_ptr<BRVSetupController> driver;
    std::shared_ptr<Window> window;
    std::shared_ptr<BRVPindleCaptureViewController> page;
    std::optional<vyra::testing::ScopedPageClass> capturePageClass;
};

TEST_F(CapturePageTest, PairsTheSimulatedWatchThroughTheCameraAndHandsOverToTheWristChoice)
{
    // Registered before the flow runs, so that the driver has a page to show once the left wrist
    // is chosen at the end.
    vyra::testing::ScopedPageClass terms(testPageClass(kTermsClass));
    auto watch = addWatch();
    int decodeEvents = 0;
    auto decodes = EventCenter::defaultCenter().observe(
        kBRVMagicCodeDidDecodeNotification, [&](const Notification&) { ++decodeEvents; });
    runFlow();
    ASSERT_TRUE(page->magicCodeScanner());
    EXPECT_TRUE(page->magicCodeScanner()->canUseCamera());
    ASSERT_TRUE(page->scannerExpiryTimer());

    // Frames flow from the camera model through the scanner to the reader until the code is parsed.
    int frames = filmUntil([&] { return page->scannedCode().has_value(); }, 10);
    // The observer writes to a local variable by reference, so it is removed as soon as the count
    // is no longer needed.
    decodes->remove();
    ASSERT_TRUE(page->scannedCode());
    EXPECT_EQ(*page->scannedCode(), watch->magicCode());
    EXPECT_GT(decodeEvents, 0);
    // 60 frames at 30 per second means the code has to be read in under two seconds of camera
    // time.
    EXPECT_LT(frames, 60);
    // The text's six fields.
    auto identity = watch->identity();
    EXPECT_EQ(page->versionString(), PairingSupportConstants::kMagicCodeVersion);
    EXPECT_EQ(page->pairingVersionString(), "3");
    EXPECT_EQ(page->deviceSetupName(), identity.advertisedName);
    EXPECT_EQ(page->oobIdentifier(), PairingSupportKit::hexStringFromData(identity.bluetoothData));
    EXPECT_FALSE(host->updating);
    // An accepted code ends the search: scanning stops and the discovery timer now limits the wait
    // for the watch.
    EXPECT_FALSE(page->magicCodeScanner()->isScanningForCode());
    EXPECT_TRUE(page->discoveryExpiryTimer());

    // Pairing through the registry: the watch's Bluetooth request locks on and shows the restore-or-new choice.
    env.advance(PairedWatchRegistry::kDiscoveryDelay + 0.5);
    ASSERT_TRUE(page->wristSelectionView());
    EXPECT_EQ(page->wristSelectionView()->mode(), BRVWristSelectionModeRestoreOrNew);
    EXPECT_DOUBLE_EQ(page->wristSelectionView()->alpha(), 1);
    // Once the watch has locked on, both timers are gone, so neither can end the flow while the
    // user is still choosing.
    EXPECT_FALSE(page->scannerExpiryTimer());
    EXPECT_FALSE(page->discoveryExpiryTimer());
    ASSERT_TRUE(host->device);
    EXPECT_EQ(page->scannedDevice(), host->device);
    EXPECT_TRUE(page->wristSelectionView()->enabled());
    // Lets the handshake and the compatibility check finish before the user answers, so the
    // choices below act on a watch that is already paired.
    env.advance(PairedWatchRegistry::kHandshakeDelay + PairedWatchRegistry::kCompatibilityCheckDelay);
    EXPECT_TRUE(watch->isPaired());

    // Set up as new, then the left wrist: "wornOnRightArm" is written and the page after the capture page follows.
    page->wristSelectionView()->selectedSetupNewDevice();
    env.advance(1);
    EXPECT_EQ(page->wristSelectionView()->mode(), BRVWristSelectionModeWrist);
    page->wristSelectionView()->madeWristSelection(page->wristSelectionView()->leftButton());
    env.advance(1);
    // The setting belongs to one watch: the domain is opened with the pairing ID and the data
    // store path of the device the host was given, the same place the page is expected to have
    // written to.
    auto domain
        = WatchPrefsDomainAccessor::create(BRVPindleWristSelectionView::kWatchSystemDomain, host->device->pairingID(),
            host->device->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).string());
    EXPECT_EQ(domain->objectForKey(BRVPindleWristSelectionView::kWornOnRightArmKey), Value(false));
    ASSERT_TRUE(driver->topGandleController());
    EXPECT_EQ(driver->topGandleController()->className(), kTermsClass);
}

TEST_F(CapturePageTest, EveryDetectionRestartsTheScannerTimerAndSilenceEndsTheFlow)
{
    showPageWithoutCamera();
    // Without a camera the page falls back to passkey pairing, whose class is not here: the timer is not started.
    EXPECT_TRUE(page->noCameraMode());

    // Called by hand because the page without a camera has not started the timer, and the timer is
    // what this test needs.
    page->setupScanningEngine();
    env.runUntilIdle();
    ASSERT_TRUE(page->scannerExpiryTimer());
    double firstFire = page->scannerExpiryTimer()->fireTime();
    env.advance(200);
    // A detection (the scanner's decode event) moves the deadline 300 s past it.
    EventCenter::defaultCenter().post(kBRVMagicCodeDidDecodeNotification, box(Value(20.0)));
    env.runUntilIdle();
    ASSERT_TRUE(page->scannerExpiryTimer());
    EXPECT_DOUBLE_EQ(page->scannerExpiryTimer()->fireTime(), firstFire + 200);
    // With the scan starting at 0 the first deadline is 300. The detection at 200 moves it to 500,
    // so 499 is still quiet and 500.5 is past it. Without the restart the expiry would already
    // have come at 300.
    env.advance(299);
    EXPECT_EQ(host->cameraExpiries, 0);
    env.advance(1.5);
    EXPECT_EQ(host->cameraExpiries, 1);
    EXPECT_FALSE(page->scannerExpiryTimer());
}

TEST_F(CapturePageTest, OnlySixFieldsMakeAMagicCode)
{
    struct Case {
        const char* name;
        size_t fields;
        bool valid;
    };
    for (auto c : { Case { "five fields", 5, false }, Case { "six fields", 6, true }, Case { "seven fields", 7, false },
             Case { "one field", 1, false } }) {
        SCOPED_TRACE(c.name);
        // The content of the fields does not matter here, only their number: five fields have four
        // dividers and are refused, six have five and pass, seven have six and are refused.
        std::vector<std::string> fields(c.fields, "x");
        EXPECT_EQ(BRVIsValidMagicCode(codeWith(fields)), c.valid);
    }
    // Empty fields pass.
    EXPECT_TRUE(BRVIsValidMagicCode("~~~~~"));
}

TEST_F(CapturePageTest, RefusedTextsLeaveThePageWaitingForTheScannerTimer)
{
    showPageWithoutCamera();
    struct Case {
        const char* name;
        // An empty optional is how the page is told that the bytes could not be read as text,
        // which differs from an empty text.
        std::optional<std::string> text;
    };
    for (const auto& c : { Case { "five fields", codeWith({ "1", "3", "Vesk 42", "00", "1" }) },
             Case { "seven fields", codeWith({ "1", "3", "Vesk 42", "00", "1", "2", "9" }) },
             Case { "bytes that are not UTF-8", std::nullopt } }) {
        SCOPED_TRACE(c.name);
        // The same page takes the three texts one after the other. That works because a refused
        // text changes nothing: no code is stored, no discovery timer starts and the host sees no
        // reset.
        page->receivedData(c.text);
        env.runUntilIdle();
        EXPECT_FALSE(page->scannedCode());
        EXPECT_FALSE(page->wristSelectionView());
        EXPECT_FALSE(page->discoveryExpiryTimer());
        EXPECT_TRUE(host->resets.empty());
    }
}

TEST_F(CapturePageTest, ThePairingVersionDecidesBetweenPairingUpdatingAndThePhoneTooOldReset)
{
    struct Case {
        const char* name;
        // Kept as text because it goes into the code's second field as it stands. Against the
        // phone's 3, the 2 pairs and marks an update, while the 4 is refused. "-1" read as
        // unsigned wraps to a huge number, so it counts as newer than the phone rather than older.
        const char* version;
        bool pairs;
        bool updating;
    };
    for (auto c : { Case { "same as the phone", "3", true, false }, Case { "older watch", "2", true, true },
             Case { "newer watch", "4", false, false },
             Case { "minus one is a huge unsigned number", "-1", false, false } }) {
        SCOPED_TRACE(c.name);
        // The host lives through all the cases, so what it recorded in the case before is cleared
        // first.
        host->resets.clear();
        host->updating = false;
        showPageWithoutCamera();
        addWatch();
        // The name belongs to no watch, so no pairing follows and only the outcome of the version
        // check shows.
        page->receivedData(codeWith({ "1", c.version, "Nobody Here", "00ff", "1", "2" }));
        env.runUntilIdle();
        EXPECT_EQ(host->updating, c.updating);
        // A running discovery timer is the sign that the code was accepted and the page is trying
        // to pair.
        EXPECT_EQ(page->discoveryExpiryTimer() != nullptr, c.pairs);
        if (c.pairs) {
            EXPECT_TRUE(host->resets.empty());
        } else {
            ASSERT_EQ(host->resets.size(), 1u);
            EXPECT_EQ(host->resets[0].second, BRVSetupResetEventCompanionTooOld);
        }
        // The case's timers are stopped and its flow, class registration and watch are dropped, so
        // nothing from it can fire into the next case, which builds a new flow on the same host.
        page->invalidateTimers();
        driver.reset();
        page.reset();
        capturePageClass.reset();
        SimulatedWatchCenter::shared().reset();
        env.runUntilIdle();
    }
}

// The reset of the phone-too-old path starts the camera again, as the application object's reset does, while
// the watch still shows its code: that code is not read again, so the flow is reset once and one alert is shown.
TEST_F(CapturePageTest, AWatchNewerThanThePhoneResetsTheFlowOnceWhileItsCodeStaysInView)
{
    addWatch(PairingSupportConstants::kPairingVersionNumber + 1);
    // The hook is installed before the page exists, so it looks the page up when it runs and does
    // nothing while the pointer is empty. Being weak, it also does not keep the page alive from
    // within the host.
    std::weak_ptr<BRVPindleCaptureViewController> shown;
    host->onReset = [&shown](uint64_t) {
        if (auto capture = shown.lock())
            capture->reset();
    };
    runFlow();
    shown = page;
    filmUntil([&] { return !host->resets.empty(); }, 10);
    ASSERT_EQ(host->resets.size(), 1u);
    EXPECT_EQ(host->resets[0].second, BRVSetupResetEventCompanionTooOld);
    ASSERT_TRUE(std::dynamic_pointer_cast<AlertController>(driver->navigationController()->presentedViewController()));

    // The condition never holds, so this films the full 300 frames with the code still in view. A
    // second read would add another reset to the list.
    filmUntil([] { return false; }, 10);
    EXPECT_EQ(host->resets.size(), 1u);
    EXPECT_FALSE(page->discoveryExpiryTimer());
    ASSERT_TRUE(page->magicCodeScanner() && page->magicCodeScanner()->session());
    EXPECT_FALSE(page->magicCodeScanner()->session()->isRunning());
}

TEST_F(CapturePageTest, SixtySecondsFromTheCodeWithoutAPairingRequestAbortWithEvent13)
{
    struct Case {
        const char* name;
        // Busy time counts against the 60 seconds, because the discovery timer starts with the
        // code and not when the registry becomes ready. The middle case proves it: ready at 50, it
        // still aborts at 60.
        double readyAfter; // the registry is busy until then (0: ready from the start)
        bool requestArrives;
    };
    for (auto c :
        { Case { "no watch answers", 0, false }, Case { "registry ready after 50 s, watch out of reach", 50, false },
            Case { "registry ready after 50 s, the watch answers in the last 10 s", 50, true } }) {
        SCOPED_TRACE(c.name);
        host->resets.clear();
        showPageWithoutCamera();
        auto watch = addWatch();
        auto registry = PairedWatchRegistry::sharedInstance();
        if (c.readyAfter > 0) {
            registry->setStatus(PairedWatchRegistry::kStatusBusy);
            env.runUntilIdle();
        }
        // The watch's own code lets it answer. The other code carries a name that no watch here
        // has, so the request never comes and the timer runs out.
        std::string code
            = c.requestArrives ? watch->magicCode() : codeWith({ "1", "3", "Not Nearby", "00ff", "1", "2" });
        page->receivedData(code);
        env.runUntilIdle();
        ASSERT_TRUE(page->discoveryExpiryTimer());
        // While the registry is busy the page waits to pair.
        EXPECT_EQ(page->wristSelectionView() && page->wristSelectionView()->alpha() > 0, false);
        if (c.readyAfter > 0) {
            env.advance(c.readyAfter);
            registry->setStatus(PairedWatchRegistry::kStatusReady);
        }
        // Brings the time since the code to 59.5 s: 0 + 59.5 when ready from the start, 50 + 9.5
        // when busy first. The extra second below ends at 60.5 s, so the two checks stand on
        // either side of the deadline.
        env.advance(60 - c.readyAfter - 0.5);
        EXPECT_TRUE(host->resets.empty());
        env.advance(1);
        if (c.requestArrives) {
            EXPECT_TRUE(host->resets.empty());
            ASSERT_TRUE(page->wristSelectionView());
        } else {
            ASSERT_EQ(host->resets.size(), 1u);
            EXPECT_EQ(host->resets[0].second, BRVSetupResetEventInitialPairingFailed);
        }
        page->invalidateTimers();
        driver.reset();
        page.reset();
        capturePageClass.reset();
        // The registry is shared, and a failed check could leave the case in any state, so it is
        // made ready before the next case decides whether to make it busy.
        registry->setStatus(PairedWatchRegistry::kStatusReady);
        SimulatedWatchCenter::shared().reset();
        env.runUntilIdle();
    }
}

TEST_F(CapturePageTest, TheLogSaysThatACodeWasReadButNeverItsKey)
{
    showPageWithoutCamera();
    auto watch = addWatch();
    // Cleared just before the code is handed over, so the lines searched below come from reading
    // this code and pairing with it.
    SystemConsoleLog::clearRecentLines();
    auto key = PairingSupportKit::hexStringFromData(watch->identity().bluetoothData);
    page->receivedData(watch->magicCode());
    // Runs on past the discovery so that what is logged while pairing is searched too, not just
    // the lines about reading the code.
    env.advance(PairedWatchRegistry::kDiscoveryDelay + 0.5);
    ASSERT_TRUE(page->scannedCode());
    bool sawRead = false;
    for (auto& line : SystemConsoleLog::recentLines(1000)) {
        EXPECT_EQ(line.find(key), std::string::npos) << line;
        EXPECT_EQ(line.find(watch->magicCode()), std::string::npos) << line;
        // Without this an empty log would pass, since the two checks above hold for no lines at
        // all.
        sawRead = sawRead || line.find("a code of") != std::string::npos;
    }
    EXPECT_TRUE(sawRead);
}

TEST_F(CapturePageTest, TheWristChoiceTogglesAndTheRightWristAsksForTheCrownPage)
{
    vyra::testing::ScopedPageClass crown(testPageClass(kCrownClass));
    showPageWithoutCamera();
    auto watch = addWatch();
    page->receivedData(watch->magicCode());
    env.advance(PairedWatchRegistry::kDiscoveryDelay + PairedWatchRegistry::kHandshakeDelay + 1);
    auto wrist = page->wristSelectionView();
    ASSERT_TRUE(wrist);
    EXPECT_EQ(wrist->mode(), BRVWristSelectionModeRestoreOrNew);
    page->returnToRestoreChoice();
    EXPECT_EQ(wrist->mode(), BRVWristSelectionModeWrist);
    page->returnToRestoreChoice();
    EXPECT_EQ(wrist->mode(), BRVWristSelectionModeRestoreOrNew);
    // The third toggle ends in wrist mode, restore-or-new having been the start, so a wrist can be
    // chosen next.
    page->returnToRestoreChoice();
    wrist->madeWristSelection(wrist->rightButton());
    env.advance(1);
    auto domain
        = WatchPrefsDomainAccessor::create(BRVPindleWristSelectionView::kWatchSystemDomain, host->device->pairingID(),
            host->device->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).string());
    // The right wrist stores true where the left stores false, and leads to the crown page instead
    // of the terms page.
    EXPECT_EQ(domain->objectForKey(BRVPindleWristSelectionView::kWornOnRightArmKey), Value(true));
    ASSERT_TRUE(driver->topGandleController());
    EXPECT_EQ(driver->topGandleController()->className(), kCrownClass);
}

}

namespace {

TEST_F(CapturePageTest, TheScannedCodeIsStoredOnTheMainQueueOnly)
{
    showPageWithoutCamera();
    auto watch = addWatch();
    // The scanner calls from its capture queue; the page keeps the text for the main queue to store.
    auto capture = TaskQueues::createSerial(BRVMagicCodeScanner::kCaptureQueueLabel);
    // sync() returns once receivedData() has finished on the capture queue, while the main queue
    // has not been run yet. The code must still be absent at that point and appear only after the
    // queues are drained.
    capture->sync([&] { page->receivedData(watch->magicCode()); });
    EXPECT_FALSE(page->scannedCode());
    env.runUntilIdle();
    ASSERT_TRUE(page->scannedCode());
    EXPECT_EQ(*page->scannedCode(), watch->magicCode());
}

}

namespace {

// Runs the action of the alert the page shows that has `title`.
bool chooseAlertAction(ViewController& presenter, const std::string& title)
{
    // Either the page or its navigation controller may be the one presenting, so the page is asked
    // first and the controller second. False means no alert is shown, or none of its actions has
    // both this title and a handler.
    auto shown = presenter.presentedViewController();
    if (!shown && presenter.navigationController())
        shown = presenter.navigationController()->presentedViewController();
    auto alert = std::dynamic_pointer_cast<AlertController>(shown);
    if (!alert)
        return false;
    for (auto& action : alert->actions()) {
        if (action->title() == title && action->handler()) {
            // Calls the handler directly, which does not close the alert; a test that goes on has
            // to dismiss it itself.
            action->handler()(*action);
            return true;
        }
    }
    return false;
}

TEST_F(CapturePageTest, BackingOutAsksFirstAndResetsWithEvent15)
{
    showPageWithoutCamera();
    page->back();
    env.runUntilIdle();
    ASSERT_TRUE(chooseAlertAction(*page, "CANCEL_RESET_GANDLE_ACTION"));
    EXPECT_TRUE(host->resets.empty());
    // Closes the alert left open by the direct call, so that the second back() can present a new
    // one.
    driver->navigationController()->dismissViewController(false);
    env.runUntilIdle();
    page->back();
    env.runUntilIdle();
    ASSERT_TRUE(chooseAlertAction(*page, "RESET_GANDLE_ACTION"));
    ASSERT_EQ(host->resets.size(), 1u);
    EXPECT_EQ(host->resets[0], std::make_pair(true, uint64_t(BRVSetupResetEventUserStartedOver)));
}

TEST_F(CapturePageTest, ResetReturnsToScanningWithAFreshScanner)
{
    showPageWithoutCamera();
    auto watch = addWatch();
    page->receivedData(watch->magicCode());
    env.advance(PairedWatchRegistry::kDiscoveryDelay + 0.5);
    ASSERT_TRUE(page->wristSelectionView());
    // The camera is back, and no watch shows a code any more.
    SimulatedWatchCenter::shared().removeWatch(watch);
    // The camera has to be back before reset(), which builds the fresh scanner. With the watch
    // still in view its code would be read again and fill the very fields that are expected to be
    // empty.
    CaptureDevice::resetDefaultVideoDevice();
    page->reset();
    env.advance(1);
    EXPECT_FALSE(page->scannedCode());
    EXPECT_FALSE(page->deviceSetupName());
    EXPECT_FALSE(page->scannedDevice());
    EXPECT_FALSE(page->wristSelectionView());
    EXPECT_FALSE(page->discoveryExpiryTimer());
    ASSERT_TRUE(page->magicCodeScanner());
    EXPECT_TRUE(page->magicCodeScanner()->canUseCamera());
    EXPECT_TRUE(page->magicCodeScanner()->isScanningForCode());
    EXPECT_TRUE(page->scannerExpiryTimer());
    EXPECT_TRUE(page->havingTroubleButton()->isEnabled());
}

TEST_F(CapturePageTest, ACameraRuntimeErrorTearsTheCameraDownAndOpensPasskeyPairingWithoutIt)
{
    runFlow();
    // Held here because the checks below look at the scanner after the page has torn its camera
    // down.
    auto scanner = page->magicCodeScanner();
    ASSERT_TRUE(scanner && scanner->canUseCamera());
    EXPECT_FALSE(page->noCameraMode());
    scanner->session()->failWithRuntimeError(Error::withDescription(kPlatformErrorDomain, kErrorIO, "sensor lost"));
    env.advance(0.5);
    EXPECT_EQ(scanner->alpha(), 0);
    EXPECT_FALSE(scanner->session());
    EXPECT_FALSE(scanner->previewLayer()->superlayer());
    EXPECT_FALSE(scanner->canUseCamera());
    // The passkey class is not registered in this fixture, so the mode flag is what can be
    // checked; PasskeyPathTest covers the flow that is opened.
    EXPECT_TRUE(page->noCameraMode());
    // Stopping the torn-down camera again (as leaving the page does) is harmless.
    scanner->stopRunning();
    // No session is left to start. There is nothing to expect afterwards: the call just has to
    // return.
    scanner->startRunning();
}

}

namespace {

// A stand-in for the passkey pairing flow.
class TestSecurePairingFlow : public ViewController, public BRVSecurePairingFlow {
public:
    std::string className() const override { return "BRVSecurePairingFlowViewController"; }
    void setOverCameraStyle(bool overCamera) override { m_overCamera = overCamera; }
    bool isOverCamera() const override { return m_overCamera; }
    void setPairingDelegate(std::weak_ptr<BRVManualSecurePairingDelegate> delegate) override
    {
        m_delegate = std::move(delegate);
    }
    // Gives null once the delegate is gone, as the flow holds it weakly and does not keep the page
    // alive.
    std::shared_ptr<BRVManualSecurePairingDelegate> pairingDelegate() const { return m_delegate.lock(); }

private:
    bool m_overCamera = false;
    std::weak_ptr<BRVManualSecurePairingDelegate> m_delegate;
};

class PasskeyPathTest : public CapturePageTest {
protected:
    // Members of the base are built before those of the derived class, so this registration comes
    // after the base's empty one for the same name and is the one the page finds. It is also
    // removed first.
    vyra::testing::ScopedClass testFlowClass { BRVPindleCaptureViewController::kSecurePairingFlowClass,
        [] { return std::static_pointer_cast<Object>(std::make_shared<TestSecurePairingFlow>()); } };
    std::shared_ptr<TestSecurePairingFlow> flow()
    {
        // Null when the page has no passkey pairing open, so tests assert on it before using it.
        return std::dynamic_pointer_cast<TestSecurePairingFlow>(page->manualPairingController());
    }
};

TEST_F(PasskeyPathTest, HavingTroubleOpensPasskeyPairingOverTheCameraAndCancellingGoesBackToScanning)
{
    auto device = CaptureDevice::create(CaptureDevice::Position::Back, std::make_shared<SimulatedWatchFrameSource>());
    CaptureDevice::setDefaultVideoDevice(device);
    runFlow();
    // The reporter is shared and its counts grow across tests, so the test compares with the count
    // from before instead of with 1.
    auto passkeyCount
        = AggregateReporter::shared().successCount(BRVPindleCaptureViewController::kPasskeyModeOpenedSuccess);
    page->presentSecurePairingMode();
    env.advance(1);
    ASSERT_TRUE(flow());
    EXPECT_TRUE(flow()->isOverCamera());
    EXPECT_EQ(flow()->pairingDelegate().get(), static_cast<BRVManualSecurePairingDelegate*>(page.get()));
    EXPECT_FALSE(page->scannerExpiryTimer());
    EXPECT_FALSE(page->magicCodeScanner()->isScanningForCode());
    EXPECT_EQ(AggregateReporter::shared().successCount(BRVPindleCaptureViewController::kPasskeyModeOpenedSuccess),
        passkeyCount + 1);

    // With a camera, cancelling goes back one step: the passkey page is dropped, the scanner timer
    // runs again and the host is not asked to dismiss anything. The next test shows the other
    // outcome.
    page->cancelledSecurePairing();
    env.advance(1);
    EXPECT_FALSE(page->manualPairingController());
    EXPECT_TRUE(page->scannerExpiryTimer());
    EXPECT_TRUE(page->magicCodeScanner()->isScanningForCode());
    EXPECT_TRUE(page->scanningForQRCode());
    EXPECT_TRUE(host->dismissals.empty());
}

TEST_F(PasskeyPathTest, WithoutACameraCancellingPasskeyPairingDismissesTheFlow)
{
    showPageWithoutCamera();
    EXPECT_TRUE(page->noCameraMode());
    ASSERT_TRUE(flow());
    EXPECT_FALSE(flow()->isOverCamera());
    page->cancelledSecurePairing();
    ASSERT_EQ(host->dismissals.size(), 1u);
    EXPECT_EQ(host->dismissals[0], std::make_pair(false, true));
}

TEST_F(PasskeyPathTest, APasskeyPairingLocksOnAndTheWatchsCompatibilityPicksTheChoice)
{
    showPageWithoutCamera();
    auto watch = addWatch();
    ASSERT_TRUE(flow());
    // The passkey road pairs the watch; the registry's compatibility state 1 hands over to the lock-on.
    auto device = vyra::testing::pairWatchByMagicCode(env, watch);
    ASSERT_TRUE(device);
    // The helper pairs the watch outside the page, so the test itself gives the host the device
    // before the page is given time to react.
    host->device = device;
    env.advance(1);
    // State 1 locked on with the insignia (no code was scanned); state 3 (configure) then asked for the
    // restore-or-new choice.
    EXPECT_FALSE(page->manualPairingController());
    ASSERT_TRUE(page->wristSelectionView());
    EXPECT_EQ(page->wristSelectionView()->mode(), BRVWristSelectionModeRestoreOrNew);
    EXPECT_EQ(page->wristSelectionView()->pairedTitleLabel()->alpha(), 1);
    EXPECT_TRUE(page->wristSelectionView()->enabled());
}

TEST_F(CapturePageTest, ARefusedPairingIsPostedWithTheRegistrysError)
{
    showPageWithoutCamera();
    auto watch = addWatch();
    std::vector<Notification> failures;
    // The observer may be called on another thread than the test's, so the list is guarded both
    // when it is filled and when it is read.
    std::mutex mutex;
    auto token = EventCenter::defaultCenter().observe(kBRVDevicePairingFailedNotification, [&](const Notification& n) {
        std::lock_guard lock(mutex);
        failures.push_back(n);
    });
    // The watch's name with a key that is not its own.
    page->receivedData(codeWith({ "1", "3", watch->identity().advertisedName, "00ff", "1", "2" }));
    env.advance(1);
    // Removed before the list is read, and before the locals it refers to go out of scope.
    token->remove();
    std::lock_guard lock(mutex);
    ASSERT_EQ(failures.size(), 1u);
    // With no device to report, the entry is still there and holds this text, so observers must
    // not take it for a real device.
    EXPECT_EQ(failures[0].userInfo.at("device"), Value("NULL Device"));
    auto error = PairedWatchRegistry::errorFromValue(failures[0].userInfo.at("error"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, PairedWatchRegistry::kPairingErrorOutOfBandKeyMismatch);
}

TEST_F(CapturePageTest, WhileTheRegistryIsBusyTheUnpairingPageCoversTheCameraUntilItIsReady)
{
    CaptureDevice::setDefaultVideoDevice(nullptr);
    // Set before the flow starts, and the change is delivered first, so the page meets a busy
    // registry the first time it appears.
    PairedWatchRegistry::sharedInstance()->setStatus(PairedWatchRegistry::kStatusBusy);
    env.runUntilIdle();
    runFlow();
    ASSERT_TRUE(page->unpairingVC());
    // Keeps the controller alive after the page lets go of it, so that its view can be checked to
    // have left the window too.
    auto unpairing = page->unpairingVC();
    EXPECT_EQ(unpairing->view()->frame().y(), 0);
    PairedWatchRegistry::sharedInstance()->setStatus(PairedWatchRegistry::kStatusReady);
    env.advance(1);
    EXPECT_FALSE(page->unpairingVC());
    EXPECT_FALSE(unpairing->view()->superview());
}

}
