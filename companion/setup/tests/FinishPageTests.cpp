/*
 * Drives the last page of the setup flow against a simulated watch: the hold until the watch is
 * prepared, the sync ring, the ready screen, the back item that offers a reset, and the monitor
 * that passes sync callbacks on to observers. A test enters through startDriver, which runs the
 * flow with simple test pages before the finish page, or through showPage, which presents the
 * finish page alone. addAndPairWatch fills in the watch and the host's device, and FinishHost
 * records what it is told. Changes on the watch reach the page through queued work, so tests run
 * the environment or settle the UI before they look.
 */
#include "SetupScreenTestSupport.h"

#include "companion/app/BRVFlags.h"
#include "companion/setup/finish/BRVInitialSyncMonitor.h"
#include "companion/setup/finish/BRVSetupDeviceSyncView.h"
#include "companion/setup/finish/BRVSetupFinishedViewController.h"
#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressRingView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/PerformanceMonitor.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/WatchAttributeController.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vyra;
using vyra::testing::ScopedPageClass;
using vyra::testing::TestCapturePage;
using vyra::testing::TestSetupPage;

namespace {

// The application object's part, with the sync trap recorded.
class FinishHost : public vyra::testing::TestSetupFlowHost {
public:
    void setSyncTrapEnabled(bool enabled) override { syncTrapEnabled.push_back(enabled); }
    void setSyncTrapCompleted(bool completed) override { syncTrapCompleted.push_back(completed); }
    // Calls are appended rather than overwritten, so a test can check their order and number: {
    // true, false } means switched on once, then off once.
    std::vector<bool> syncTrapEnabled;
    std::vector<bool> syncTrapCompleted;
};

std::string text(const std::string& key)
{
    // Looks the text up by key in the main bundle's table, so the expectations do not depend on
    // the wording of a string.
    return ResourceBundle::mainBundle()->localizedStringForKey(key, "", "Localizable");
}

class FinishPageTest : public vyra::testing::SetupScreenTest {
protected:
    void SetUp() override
    {
        SetupScreenTest::SetUp();
        // Flag values, success counts and phase timings are kept in shared objects. They are
        // cleared before each test because the tests compare exact counts and one of them changes
        // a flag.
        BRVResetFlagCachesForTesting();
        AggregateReporter::shared().reset();
        PerformanceMonitor::setupMonitor().reset();
        host = std::make_shared<FinishHost>();
        host->channel = SetupChannelController::create();
    }

    void TearDown() override
    {
        // The page, the driver and the page classes go before the base fixture is torn down, so
        // they are released while its environment still stands. The factories in the classes also
        // point back to this fixture.
        page.reset();
        driver.reset();
        classes.clear();
        SetupScreenTest::TearDown();
        BRVResetFlagCachesForTesting();
    }

    SimulatedWatchPtr addAndPairWatch()
    {
        auto added = SimulatedWatchCenter::shared().addWatch(SimulatedWatchIdentity {});
        // The ASSERT macros can only be used in functions returning void, so this helper, which
        // returns the watch, checks with EXPECT.
        EXPECT_TRUE(added.ok());
        watch = *added;
        // The device goes into the host because the page is built from the host alone; tests also
        // read its pairing ID from there.
        host->device = vyra::testing::pairWatchByMagicCode(env, watch);
        EXPECT_TRUE(host->device);
        env.runUntilIdle();
        return watch;
    }

    // The driver with stand-ins for the pages before the finish page; the finish page is the real one.
    void startDriver()
    {
        // The driver finds its pages by class name, so each class is registered before the driver
        // is created. The ScopedPageClass objects stay in the vector until TearDown.
        BRVGandleControllerClass capture;
        capture.name = "BRVPindleCaptureViewController";
        capture.create
            = [] { return std::static_pointer_cast<BRVGandleController>(std::make_shared<TestCapturePage>()); };
        classes.push_back(std::make_unique<ScopedPageClass>(capture));
        BRVGandleControllerClass apps;
        apps.name = "BRVWrexaAppsChoiceViewController";
        apps.create = [this] {
            appsPage = std::make_shared<TestSetupPage>("BRVWrexaAppsChoiceViewController");
            return std::static_pointer_cast<BRVGandleController>(appsPage);
        };
        classes.push_back(std::make_unique<ScopedPageClass>(apps));
        BRVGandleControllerClass finish;
        finish.name = "BRVSetupFinishedViewController";
        finish.create = [this] {
            // The factory stores the page it makes, so a test can tell from a null page that the
            // driver has not yet asked for one, and can look at a page that exists but is not on
            // screen.
            page = BRVSetupFinishedViewController::create(host);
            return std::static_pointer_cast<BRVGandleController>(page);
        };
        classes.push_back(std::make_unique<ScopedPageClass>(finish));

        driver = BRVSetupController::create(host);
        root->presentViewController(driver->navigationController(), false);
        driver->run();
        ui->settle();
    }

    std::shared_ptr<BRVSetupFinishedViewController> showPage()
    {
        // Without the driver nothing holds the page back for the watch's answer: it is on screen
        // at once in a navigation controller of its own.
        page = BRVSetupFinishedViewController::create(host);
        auto navigation = NavigationController::createWithRootViewController(page);
        root->presentViewController(navigation, false);
        ui->settle();
        return page;
    }

    std::shared_ptr<FinishHost> host;
    std::vector<std::unique_ptr<ScopedPageClass>> classes;
    std::shared_ptr<BRVSetupController> driver;
    std::shared_ptr<TestSetupPage> appsPage;
    std::shared_ptr<BRVSetupFinishedViewController> page;
    SimulatedWatchPtr watch;
};

TEST_F(FinishPageTest, HoldsUntilThePrepareAnswerThenFollowsTheSyncToTheReadyScreenAndDismisses)
{
    startDriver();
    addAndPairWatch();
    // Stalled, so that the sync cannot move on while the test looks at the hold and the first
    // state of the sync screen.
    watch->setInitialSyncStalled(true);
    auto capture = std::dynamic_pointer_cast<TestCapturePage>(driver->pairingController());
    ASSERT_TRUE(capture);
    // The first page names its successor; the driver makes that page through the factory above,
    // which is what sets appsPage.
    capture->doneWithNext("BRVWrexaAppsChoiceViewController");
    ui->settle();
    ASSERT_TRUE(appsPage);
    appsPage->done();
    env.runUntilIdle();

    // Held: the apps page stays on screen with the spinner until the watch answers.
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isRemotePreparedForInitialSync());
    EXPECT_EQ(driver->navigationController()->topViewController(), appsPage);
    EXPECT_TRUE(ui->findByIdentifier("BRVSetupHoldSpinner"));
    auto messages = watch->setupMessages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "prepare-initial-sync"), messages.end());
    // Half the delay is too early for the answer. The full delay on top makes one and a half,
    // which is past it.
    env.advance(SimulatedWatch::kSetupAnswerDelay / 2);
    EXPECT_FALSE(page->isRemotePreparedForInitialSync());
    env.advance(SimulatedWatch::kSetupAnswerDelay);
    ui->settle();
    EXPECT_TRUE(page->isRemotePreparedForInitialSync());
    EXPECT_EQ(driver->navigationController()->topViewController(), page);

    // The sync trap: ring over the picture, the back item, the syncing texts.
    EXPECT_EQ(host->syncTrapEnabled, std::vector<bool> { true });
    EXPECT_FALSE(page->isSyncComplete());
    EXPECT_TRUE(ui->isShowing(text("WATCH_IS_SYNCING")));
    EXPECT_FALSE(page->progressView()->isHidden());
    EXPECT_TRUE(page->doneButton()->isHidden());
    EXPECT_TRUE(ui->findByIdentifier("BRVFakeBackButton"));
    ASSERT_TRUE(page->syncMonitor()) << "the page appeared after the watch paired: it still watches the sync";
    auto completed = PairedWatchRegistry::sharedInstance()->completedSetups();
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed.front(), std::make_pair(host->device->pairingID(), true));
    EXPECT_EQ(AggregateReporter::shared().successCount(BRVSetupFinishedViewController::kSetupCompletedSuccessType), 1);

    // Progress follows the watch.
    watch->setInitialSyncDuration(10);
    watch->setInitialSyncStalled(false);
    env.advance(4 * SimulatedWatch::kSyncTick);
    ui->settle(0);
    // Compared to within 1e-6, so the watch must stand at exactly four ticks here; one tick more
    // would read 0.5.
    EXPECT_NEAR(page->totalProgress(), 0.4, 1e-6);
    EXPECT_NEAR(page->progressView()->currentProgress(), 0.4f, 1e-6);
    EXPECT_EQ(page->progressState(), SimulatedWatch::kInitialSyncSyncing);
    EXPECT_FALSE(page->isSyncComplete());
    render("finish-sync-trap.png");

    // State 4: the ready screen, the trap ended, the transaction closed.
    env.advance(6 * SimulatedWatch::kSyncTick);
    ui->settle();
    EXPECT_TRUE(page->isSyncComplete());
    EXPECT_TRUE(ui->isShowing(text("READY_TO_GO")));
    EXPECT_FALSE(page->doneButton()->isHidden());
    EXPECT_TRUE(page->learnMoreButton()->isHidden());
    EXPECT_TRUE(page->progressView()->isHidden());
    // The page lets go of its monitor when it turns to the ready screen, which is why later
    // progress can no longer change it.
    EXPECT_FALSE(page->syncMonitor());
    EXPECT_FALSE(ui->findByIdentifier("BRVFakeBackButton"));
    EXPECT_EQ(host->syncTrapEnabled, (std::vector<bool> { true, false }));
    EXPECT_EQ(host->syncTrapCompleted, std::vector<bool> { true });
    EXPECT_FALSE(watch->isSetupTransactionOpen());
    EXPECT_TRUE(host->channel->isSuppressingTransportReachabilityTimeout());
    EXPECT_FALSE(PerformanceMonitor::setupMonitor().isActive(BRVSetupFinishedViewController::kInitialPairingPhase));
    render("finish-ready.png");

    ASSERT_TRUE(ui->tap(text("GO_TO_BRIDGE")).ok());
    EXPECT_EQ(host->dismissals, (std::vector<std::pair<bool, bool>> { { true, true } }));
}

TEST_F(FinishPageTest, TheWatchNeverAnsweringKeepsTheHold)
{
    startDriver();
    addAndPairWatch();
    // Cut off before the apps page is done, so the request to prepare gets no answer.
    watch->setReachable(false);
    auto capture = std::dynamic_pointer_cast<TestCapturePage>(driver->pairingController());
    capture->doneWithNext("BRVWrexaAppsChoiceViewController");
    ui->settle();
    appsPage->done();
    // Ten minutes bring no way round the hold: the driver has made the page, but the apps page
    // remains on top.
    env.advance(600);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isRemotePreparedForInitialSync());
    EXPECT_EQ(driver->navigationController()->topViewController(), appsPage);
}

TEST_F(FinishPageTest, PerformanceResultsKeepTheTransactionOpenForTheApplicationObject)
{
    addAndPairWatch();
    // The driver does not run here, so the test opens the transaction itself; otherwise the last
    // check would have no open transaction to find.
    host->channel->beginSetupTransaction();
    env.runUntilIdle();
    // A process-wide switch. It has to be on when the sync completes, because that is when the
    // page would otherwise close the transaction, and it goes off again so that later tests are
    // not affected.
    PairingSupportKit::setLoggingPerformanceMetrics(true);
    showPage();
    watch->completeInitialSync();
    ui->settle();
    PairingSupportKit::setLoggingPerformanceMetrics(false);
    EXPECT_TRUE(page->isSyncComplete());
    EXPECT_TRUE(watch->isSetupTransactionOpen());
}

TEST_F(FinishPageTest, ResumedFlowShowsTheGlobalProgressAndWaitsForTheNextCallback)
{
    addAndPairWatch();
    watch->setInitialSyncStalled(true);
    watch->setInitialSyncProgress(0.3);
    env.runUntilIdle();
    // The driver starts after the pairing here, the reverse of the first test. It finds a watch
    // with an unfinished sync and goes straight to the finish page, without the capture and apps
    // pages.
    startDriver();
    ASSERT_TRUE(page) << "a paired watch whose sync runs resumes on the finish page";
    EXPECT_EQ(driver->navigationController()->topViewController(), page);
    // No new progress is reported after the page is made, so the 0.3 is what the page took over
    // from the sync already under way.
    EXPECT_NEAR(page->totalProgress(), 0.3, 1e-6);
    EXPECT_NEAR(page->progressView()->currentProgress(), 0.3f, 1e-6);
    EXPECT_FALSE(page->isSyncComplete());
    watch->setInitialSyncProgress(0.6);
    ui->settle();
    EXPECT_NEAR(page->totalProgress(), 0.6, 1e-6);
}

TEST_F(FinishPageTest, ContinueOnAFreshPageKeepsTheSyncingScreenEvenWhenTheSyncIsDone)
{
    addAndPairWatch();
    watch->completeInitialSync();
    env.runUntilIdle();
    page = BRVSetupFinishedViewController::create(host);
    // Continuing takes over the progress of 1.0 and the complete state, yet isSyncComplete stays
    // false. Turning to the ready screen is a step of its own, which here happens only when the
    // page is presented.
    page->continueOstrel();
    env.runUntilIdle();
    EXPECT_NEAR(page->totalProgress(), 1.0, 1e-6);
    EXPECT_FALSE(page->isSyncComplete());
    EXPECT_EQ(page->progressState(), SimulatedWatch::kInitialSyncComplete);
    // Once on screen, a sync that finished before any callback could arrive no longer traps the user.
    auto navigation = NavigationController::createWithRootViewController(page);
    root->presentViewController(navigation, false);
    ui->settle();
    EXPECT_TRUE(page->isSyncComplete());
}

TEST_F(FinishPageTest, ProgressAfterTheReadyScreenDoesNotReachThePage)
{
    addAndPairWatch();
    showPage();
    watch->completeInitialSync();
    ui->settle();
    ASSERT_TRUE(page->isSyncComplete());
    auto state = page->progressState();
    auto progress = page->totalProgress();
    // A value below the finished one, so an update that still got through would show in the
    // progress compared below.
    watch->setInitialSyncProgress(0.5);
    ui->settle();
    EXPECT_EQ(page->progressState(), state);
    EXPECT_EQ(page->totalProgress(), progress);
    EXPECT_EQ(host->syncTrapCompleted, std::vector<bool> { true });
}

TEST_F(FinishPageTest, AnActivityFinishingWithAnErrorKeepsThePageWaiting)
{
    addAndPairWatch();
    // The stall keeps the sync from completing by itself, which would bring the ready screen for
    // another reason.
    watch->setInitialSyncStalled(true);
    showPage();
    auto observer = page->syncMonitor()->progressObserver();
    // The callback is called directly with the page's own observer, so the error reaches the page
    // without the watch having to produce one.
    page->progressObserverDidFinishActivityWithError(*observer, "Contacts", Error("com.vyra.sync", 3));
    EXPECT_FALSE(page->isSyncComplete());
    EXPECT_TRUE(ui->isShowing(text("WATCH_IS_SYNCING")));
}

TEST_F(FinishPageTest, NoPairedWatchWhenThePageAppearsResetsTheFlow)
{
    showPage();
    // Exactly one reset is expected, and its event tells the host that the flow ended without a
    // device.
    EXPECT_EQ(
        host->resets, (std::vector<std::pair<bool, uint64_t>> { { true, BRVSetupResetEventFinishedWithoutDevice } }));
}

TEST_F(FinishPageTest, BackOffersAResetThatUnpairsAPairedWatchOrAbortsAPairingInProgress)
{
    // The field paired sets the starting state and choice is the text key of the alert's button;
    // unpaired and aborted are the outcomes expected.
    struct Case {
        const char* name;
        bool paired;
        const char* choice;
        bool unpaired;
        bool aborted;
    };
    const Case cases[] = {
        { "cancel changes nothing", true, "CANCEL_RESET_GANDLE_ACTION", false, false },
        { "reset unpairs a paired watch", true, "RESET_GANDLE_ACTION", true, false },
        { "reset aborts a pairing not yet done", false, "RESET_GANDLE_ACTION", false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so the watches and the success counts of the row before are
        // cleared first. Otherwise the expected count of 1 in the third row would read 2.
        SimulatedWatchCenter::shared().reset();
        AggregateReporter::shared().reset();
        env.runUntilIdle();
        auto registry = PairedWatchRegistry::sharedInstance();
        if (c.paired) {
            addAndPairWatch();
        } else {
            watch = *SimulatedWatchCenter::shared().addWatch(SimulatedWatchIdentity {});
            registry->discoverAndPairWithOutOfBandName(
                watch->identity().advertisedName, watch->identity().bluetoothData, [](std::optional<Error>) {});
            // After the discovery delay the registry knows the device but has not finished pairing
            // it: the state in which a reset has to abort instead of unpair.
            env.advance(PairedWatchRegistry::kDiscoveryDelay);
            ASSERT_FALSE(registry->allDevices().empty());
            // The host still holds the device of the previous row, and a pairing in progress has
            // none to offer yet.
            host->device = nullptr;
        }
        showPage();
        ASSERT_TRUE(ui->tapIdentifier("BRVFakeBackButton").ok());
        ui->settle();
        ASSERT_TRUE(ui->currentAlert());
        EXPECT_EQ(ui->currentAlert()->title(), text("RESET_GANDLE_TITLE"));
        ASSERT_TRUE(ui->chooseAlertAction(text(c.choice)).ok());
        // Unpairing takes kUnpairDelay, so the clock goes one second past it before the result is
        // read.
        env.advance(PairedWatchRegistry::kUnpairDelay + 1);
        ui->settle();
        // Traced by row: cancel gives true && !false, still paired; reset gives true && !true,
        // unpaired; the aborted pairing was never complete, so false.
        EXPECT_EQ(watch->isPaired(), c.paired && !c.unpaired);
        EXPECT_EQ(registry->lastAbortReason(),
            c.aborted ? std::optional<std::string>(PairedWatchRegistry::kAbortReasonUserRequested) : std::nullopt);
        bool reset = c.unpaired || c.aborted;
        EXPECT_EQ(AggregateReporter::shared().successCount(BRVSetupFinishedViewController::kUserResetSuccessType),
            reset ? 1 : 0);
        // The page never resets the flow itself: the registry's event reaches the application object.
        EXPECT_TRUE(host->resets.empty() || !c.paired);
        // The shown page is dismissed and released, and the recorded resets are emptied, so the
        // next row starts with a new page and a clean record.
        root->dismissViewController(false);
        ui->settle();
        page.reset();
        host->resets.clear();
    }
}

TEST_F(FinishPageTest, TheSkipSwitchOpensOnTheReadyScreenWithoutAMonitor)
{
    ASSERT_TRUE(PrefsDomainStore::standard()->setBoolForKey(true, "SkipSyncTrap").ok());
    // SetUp emptied the flag caches before the preference was written. They are emptied again so
    // that the page, created next, reads the new value.
    BRVResetFlagCachesForTesting();
    showPage();
    addAndPairWatch();
    ui->settle();
    EXPECT_TRUE(page->isSyncComplete());
    EXPECT_FALSE(page->syncMonitor());
    // Counts only the calls that switch the trap on; a call that switches it off would be allowed.
    EXPECT_EQ(std::count(host->syncTrapEnabled.begin(), host->syncTrapEnabled.end(), true), 0);
    EXPECT_FALSE(ui->findByIdentifier("BRVFakeBackButton")) << "no way back from the ready screen";
}

TEST_F(FinishPageTest, TheRingSitsOverTheWatchScreenByScaleAndSize)
{
    struct Case {
        Screen::Model model;
        int64_t size;
        Point origin;
    };
    const Case cases[] = {
        { Screen::Model::Large, 2, { 32, 85 } },
        { Screen::Model::Large, 1, { 30.5, 82 } },
        { Screen::Model::Medium, 2, { 27, 64 } },
        { Screen::Model::Medium, 1, { 23, 62 } },
    };
    auto previousSize = WatchAttributeController::shared().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(Screen::scaleForModel(c.model)) + " size " + std::to_string(c.size));
        // The model and the size must be set before the page is created, since the ring's frame is
        // read straight after, with no layout pass between.
        Screen::setMainScreenModel(c.model);
        WatchAttributeController::shared().setSize(c.size);
        auto made = BRVSetupFinishedViewController::create(host);
        auto ring = made->progressView()->frame();
        EXPECT_EQ(ring.origin.x, c.origin.x);
        EXPECT_EQ(ring.origin.y, c.origin.y);
        EXPECT_EQ(ring.size.width, ProgressRingView::kDiameter);
    }
    // The screen model and the watch size are process-wide, so both are put back for the tests
    // that follow.
    Screen::setMainScreenModel(Screen::Model::Medium);
    WatchAttributeController::shared().setSize(previousSize);
}

TEST_F(FinishPageTest, TheFakeBackItemLooksLikeTheBackButton)
{
    int taps = 0;
    // The delegate may be null here; the tap is seen through the action, which counts it.
    auto item = BRVSetupFinishedViewController::fakeBackButtonItemForDelegateWithAction(nullptr, [&] { ++taps; });
    auto container = item->customView();
    ASSERT_TRUE(container);
    ASSERT_EQ(container->subviews().size(), 3u);
    std::shared_ptr<Label> label;
    std::shared_ptr<ImageView> chevron;
    std::shared_ptr<Button> button;
    // The subviews are told apart by type, not by position. With three subviews and three pointers
    // to fill, two of one kind would leave a pointer null and fail the assertion after the loop.
    for (auto& subview : container->subviews()) {
        if (auto l = std::dynamic_pointer_cast<Label>(subview))
            label = l;
        else if (auto i = std::dynamic_pointer_cast<ImageView>(subview))
            chevron = i;
        else
            button = std::dynamic_pointer_cast<Button>(subview);
    }
    ASSERT_TRUE(label && chevron && button);
    EXPECT_EQ(label->text(), text("BACK"));
    // The label starts 4 points after the chevron, and the container ends where the label ends.
    EXPECT_EQ(label->frame().origin.x, chevron->frame().width() + 4);
    EXPECT_EQ(label->frame().height(), 24);
    EXPECT_EQ(container->frame(), (Rect { 0, 0, label->frame().maxX(), 24 }));
    // The button covers the whole container, so a tap on the chevron or on the label reaches it.
    EXPECT_EQ(button->frame(), container->frame());
    button->sendActionsForControlEvents(ControlEvents::kTouchUpInside);
    EXPECT_EQ(taps, 1);
}

// The monitor's fan-out.

class RecordingObserver : public InitialSyncProgressObserverDelegate {
public:
    void progressObserverDidChangeState(InitialSyncProgressObserver&) override
    {
        // Counted before onCall runs, so an observer that removes itself in the hook has already
        // counted the callback in hand.
        ++states;
        if (onCall)
            onCall();
    }
    void progressObserverDidChangeProgress(InitialSyncProgressObserver&) override
    {
        ++progresses;
        if (onCall)
            onCall();
    }
    void progressObserverDidFinishActivityWithError(
        InitialSyncProgressObserver&, const std::string& label, const std::optional<Error>&) override
    {
        finished.push_back(label);
    }
    int states = 0;
    int progresses = 0;
    std::vector<std::string> finished;
    // Optional hook for the state and progress callbacks; a test uses it to change the monitor's
    // membership in the middle of a delivery.
    std::function<void()> onCall;
};

TEST_F(FinishPageTest, MonitorSkipsFreedObserversAndDeliversEachCallbackToTheSetAsItArrived)
{
    addAndPairWatch();
    watch->setInitialSyncStalled(true);
    auto monitor = BRVInitialSyncMonitor::create();
    // Creating the monitor with a paired watch is enough to start it: the observer is there before
    // beginMonitoring has been called.
    ASSERT_TRUE(monitor->progressObserver());
    auto first = std::make_shared<RecordingObserver>();
    auto leaving = std::make_shared<RecordingObserver>();
    auto removedByOther = std::make_shared<RecordingObserver>();
    auto freed = std::make_shared<RecordingObserver>();
    monitor->addObserver(first);
    monitor->addObserver(leaving);
    monitor->addObserver(removedByOther);
    monitor->addObserver(freed);
    // The monitor does not keep its observers alive. Once the last reference goes, observers() no
    // longer counts this one: four were added, three remain.
    freed.reset();
    EXPECT_EQ(monitor->observers().size(), 3u);
    // Removing itself and another member during a callback.
    leaving->onCall = [&] {
        monitor->removeObserver(leaving.get());
        // removedByOther was added after leaving, so a delivery that walked the live list could
        // miss it. Its count of 1 below shows that the callback in hand still reaches it.
        monitor->removeObserver(removedByOther.get());
    };

    watch->setInitialSyncProgress(0.5);
    env.runUntilIdle();
    // One progress callback and one state callback (waiting -> syncing) came; the change of membership
    // during the first callback shows in the second.
    EXPECT_EQ(first->progresses + first->states, 2);
    EXPECT_EQ(leaving->progresses + leaving->states, 1);
    EXPECT_EQ(removedByOther->progresses + removedByOther->states, 1);
    // Only first is left: one observer was freed and two were removed.
    EXPECT_EQ(monitor->observers().size(), 1u);

    // Finished activities are timed one after the other.
    auto label = monitor->progressObserver()->activityLabel();
    // The label was read before this step because the step ends that activity. Afterwards the old
    // label is in the finished list, and the label the observer then reports is the one being
    // timed.
    watch->setInitialSyncProgress(0.95);
    env.runUntilIdle();
    ASSERT_EQ(first->finished.size(), 1u);
    EXPECT_EQ(first->finished.front(), label);
    EXPECT_TRUE(PerformanceMonitor::setupMonitor().isActive(monitor->progressObserver()->activityLabel()));

    int heard = first->progresses + first->states;
    // The monitor keeps running with nobody to tell, so the new value 0.97 must leave the count in
    // first as it was.
    monitor->removeAllObservers();
    watch->setInitialSyncProgress(0.97);
    env.runUntilIdle();
    EXPECT_EQ(first->progresses + first->states, heard);

    monitor->stopMonitoring();
    EXPECT_FALSE(monitor->progressObserver());
    EXPECT_FALSE(monitor->queue());
    // Stopping dropped the observer and the queue, so this call builds new ones. The second call
    // finds the monitor running and must not replace them, or the observer compared below would
    // differ.
    monitor->beginMonitoring();
    auto observer = monitor->progressObserver();
    monitor->beginMonitoring();
    EXPECT_EQ(monitor->progressObserver(), observer) << "a running monitor keeps its observer";
}

TEST_F(FinishPageTest, APageFreedDuringTheSyncLeavesTheMonitorsOtherObservers)
{
    addAndPairWatch();
    watch->setInitialSyncStalled(true);
    showPage();
    // The test holds the monitor itself, so it outlives the page and can still deliver to the
    // other observer.
    auto monitor = page->syncMonitor();
    ASSERT_TRUE(monitor);
    auto other = std::make_shared<RecordingObserver>();
    monitor->addObserver(other);
    root->dismissViewController(false);
    ui->settle();
    // Dismissal gives up the presented reference and this gives up the test's own. Only then can
    // the page be freed and drop out of the observers, leaving one.
    page.reset();
    EXPECT_EQ(monitor->observers().size(), 1u);
    watch->setInitialSyncProgress(0.2);
    env.runUntilIdle();
    EXPECT_GE(other->progresses, 1);
}

}
