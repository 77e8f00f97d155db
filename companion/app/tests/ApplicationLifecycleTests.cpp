/*
 * Drives a launched app object through backgrounding, locking, power messages, loss of the watch
 * and returns to the foreground, and checks what its lifecycle object does in answer. The fixture
 * resets the shared services, and time passes only as the tests advance the clock, so delays can
 * be checked to the edge. Effects are read back from the background task count, the stored
 * settings position, the recorded flow resets, the console log, the front alert and the notices a
 * recording pane collects. Tests that loop over cases launch a new app for each case and have to
 * undo the previous one themselves.
 */
#include "BridgeAppTestSupport.h"

#include "companion/app/BRVApplicationLifecycle.h"
#include "companion/app/BRVSettingsPositionURL.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/system/AppStateService.h"
#include "platform/system/PowerEvents.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ListController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WirelessSwitches.h"
#include "platform/ui/testing/UIDriver.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <map>
#include <string>
#include <vector>

using namespace vyra;
using vyra::testing::BridgeAppTest;

namespace {

// Application states are set in AppStateService under this identifier; the tests do so to tell a
// real departure from a mere overlay.
constexpr const char* kBundleIdentifier = "com.quelm.Bridge";

// A settings pane that records the notices of the settings root.
class RecordingPane : public ListController {
public:
    // The flag is what the pane answers when asked whether it may show from the suspended state.
    // The default of true keeps the pane on the stack through a lock, so the tests can still read
    // its notices afterwards.
    explicit RecordingPane(std::string identifier, bool shownFromSuspendedState = true)
        : m_shownFromSuspendedState(shownFromSuspendedState)
    {
        setSpecifier(Specifier::create(std::move(identifier), nullptr, {}, {}, {}, CellType::Link));
    }
    std::string className() const override { return "RecordingPane"; }
    bool canBeShownFromSuspendedState() const override { return m_shownFromSuspendedState; }
    void didLock() override { notices.push_back("didLock"); }
    void willUnlock() override { notices.push_back("willUnlock"); }
    void didUnlock() override { notices.push_back("didUnlock"); }
    void didWake() override { notices.push_back("didWake"); }

    // Kept in order of arrival and never cleared, so one comparison checks the order, the number
    // and the absence of extra notices.
    std::vector<std::string> notices;

private:
    bool m_shownFromSuspendedState;
};

// Adds to the app fixture the shared services that the lifecycle listens to, and short routes for
// pairing in the background and for leaving and returning.
class LifecycleTest : public BridgeAppTest {
protected:
    void SetUp() override
    {
        BridgeAppTest::SetUp();
        AppStateService::shared().resetForTesting();
        PowerEvents::shared().resetForTesting();
        WirelessSwitches::resetForTesting();
    }

    void TearDown() override
    {
        WirelessSwitches::resetForTesting();
        BridgeAppTest::TearDown();
        // These two are reset only after the base class has terminated the app, so the app goes
        // down with its application state and power registration still in place.
        AppStateService::shared().resetForTesting();
        PowerEvents::shared().resetForTesting();
    }

    // The app with the setup flow shown and pairing started; the system's own background allowance far away,
    // so that the app's 600 s timer is what ends the pairing.
    void launchPairing(bool withDevice)
    {
        // An ASSERT in this helper ends only the helper, not the calling test, and it needs the
        // void return type. With a device, the registry holds a paired watch before the app
        // launches; that decides later whether a timeout is reported as event 9 or as event 5.
        if (withDevice) {
            ASSERT_NE(pairWatch(addWatch()), nullptr);
        }
        launch();
        app->presentSetupFlowAnimated(false);
        env.runUntilIdle();
        ASSERT_EQ(flows.size(), 1u);
        // 24 * 3600 is 86400 s, well beyond the longest wait in these tests, 2000 s. A test that
        // wants the system's limit has to set it again after this call.
        app->setBackgroundTimeAllowance(24 * 3600);
    }

    // The user really leaves the app (not an overlay) and comes back.
    void leaveAndComeBack(double away = 1)
    {
        // The state must be set before the app leaves. With the obscured state a resignation is
        // not treated as one, and the return would then not count as becoming active either.
        AppStateService::shared().setApplicationState(kBundleIdentifier, AppStateService::State::ForegroundRunning);
        app->enterBackground();
        env.advance(away);
        app->enterForeground();
        env.runUntilIdle();
    }

    BRVApplicationLifecycle& lifecycle() { return app->lifecycle(); }

    // Counts the posts of an in-process event in `counts`.
    void countPosts(const char* name)
    {
        // The callback keeps the name as a pointer, so it must stay valid as long as the
        // observation; the constants passed here do. The map is keyed by string, and a name that
        // was never posted reads as 0.
        observations.push_back(
            EventCenter::defaultCenter().observe(name, [this, name](const Notification&) { ++counts[name]; }));
    }

    // Null when no alert is showing, which several tests rely on to prove that an alert has gone
    // or has not come yet.
    std::shared_ptr<AlertController> frontAlert()
    {
        vyra::testing::UIDriver driver(&env);
        return driver.currentAlert();
    }

    std::vector<EventCenter::TokenPtr> observations;
    std::map<std::string, int> counts;
};

// MARK: The background task and its timer

TEST_F(LifecycleTest, GoingToTheBackgroundBeforePairingWritesThePositionAndTakesNoTask)
{
    struct Case {
        const char* name;
        bool flowShown;
        bool startedPairing;
    };
    // Both cases must end alike: no task, no timer, and the position stored at once as "root=". A
    // shown flow alone is not enough to ask for background time; pairing must have started.
    for (const auto& c : { Case { "no setup flow", false, false }, Case { "flow shown, not pairing", true, false } }) {
        SCOPED_TRACE(c.name);
        launch();
        if (c.flowShown) {
            app->presentSetupFlowAnimated(false);
            // The recording flow starts out as already pairing, so a flow that is shown but not
            // pairing has to be set to false after it has been made.
            flows.back()->startedPairing = c.startedPairing;
        }
        app->enterBackground();
        EXPECT_FALSE(lifecycle().isHoldingBackgroundTask());
        EXPECT_FALSE(lifecycle().hasTaskCompletionTimeout());
        EXPECT_EQ(app->runningBackgroundTaskCount(), 0u);
        EXPECT_EQ(PrefsDomainStore::standard()->stringForKey(kPreferencePositionKey), std::string("root="));
        // The base class cleans up only once, at the end of the test, so the first case's app has
        // to be gone before the next launch.
        app->terminate();
        app.reset();
        Application::resetShared();
        env.runUntilIdle();
    }
}

TEST_F(LifecycleTest, TheTimerEndsPairingInTheBackgroundAfter600Seconds)
{
    // The times are seconds since the app went to the background. The event is the number expected
    // in the log, and counted tells whether the reporter must hold one outcome for it.
    struct Case {
        const char* name;
        bool withDevice;
        double remoteActivityAt; // 0: none
        double expiresAt;
        uint64_t event;
        bool counted;
        bool alert;
    };
    // Each run of the timer is 600 s. Activity from the watch at 300 s starts it afresh, so the
    // third case ends at 300 + 600 = 900 s rather than at 600 s.
    const Case cases[] = {
        { "with a device: event 9 and the start-over alert", true, 0, 600, 9, true, true },
        { "without a device: event 5, no alert", false, 0, 600, 5, false, false },
        { "remote activity at 300 s restarts the count", true, 300, 900, 9, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first and third cases both report event 9; without this reset the third would find
        // an outcome count of 2.
        AggregateReporter::shared().reset();
        launchPairing(c.withDevice);
        // Read before leaving, with a missing value taken as empty, so the later comparison shows
        // that going to the background left the stored position alone.
        std::string position = PrefsDomainStore::standard()->stringForKey(kPreferencePositionKey).value_or("");
        app->enterBackground();
        EXPECT_TRUE(lifecycle().isHoldingBackgroundTask());
        EXPECT_TRUE(lifecycle().hasTaskCompletionTimeout());
        EXPECT_EQ(app->runningBackgroundTaskCount(), 1u);
        // Nothing is written while pairing goes on in the background.
        EXPECT_EQ(PrefsDomainStore::standard()->stringForKey(kPreferencePositionKey).value_or(""), position);

        double elapsed = 0;
        if (c.remoteActivityAt > 0) {
            env.advance(c.remoteActivityAt);
            elapsed = c.remoteActivityAt;
            postFromPlatformQueue(PairingSupportConstants::kNotifyClientOfActivityNotification, nullptr, {});
        }
        // Stops one second short of the expiry. In the third case that is 900 - 300 - 1 = 599 s
        // after the activity, in the others 600 - 0 - 1 = 599 s after leaving. The task must still
        // be held and no reset made.
        env.advance(c.expiresAt - elapsed - 1);
        EXPECT_TRUE(lifecycle().isHoldingBackgroundTask());
        EXPECT_TRUE(flows.back()->resets.empty());

        env.advance(1);
        EXPECT_FALSE(lifecycle().isHoldingBackgroundTask());
        EXPECT_EQ(app->runningBackgroundTaskCount(), 0u);
        // Exactly one reset, and not animated; the reset button of the trouble alert asks for an
        // animated one instead.
        ASSERT_EQ(flows.back()->resets, std::vector<bool> { false });
        EXPECT_TRUE(logged("resetSetupFlowAnimated: called with event: " + std::to_string(c.event)));
        EXPECT_EQ(AggregateReporter::shared().outcomeCount(static_cast<int64_t>(c.event)), c.counted ? 1 : 0);

        // The start-over alert comes 0.1 s after the reset, over the window's root.
        env.advance(0.05);
        EXPECT_EQ(frontAlert(), nullptr);
        env.advance(0.05);
        env.runUntilIdle();
        auto alert = frontAlert();
        EXPECT_EQ(alert != nullptr, c.alert);
        if (alert) {
            EXPECT_EQ(alert->title(), "Unable to Pair");
            EXPECT_EQ(alert->actions().size(), 1u);
        }
        // The next case must start from nothing. A watch left over would turn "without a device"
        // into a device case, an old flow would break the check for exactly one flow in
        // launchPairing, and old log lines could satisfy the search for event 9 in the third case.
        app->terminate();
        app.reset();
        Application::resetShared();
        SimulatedWatchCenter::shared().reset();
        registry->resetForTesting();
        flows.clear();
        SystemConsoleLog::clearRecentLines();
        env.runUntilIdle();
    }
}

TEST_F(LifecycleTest, TheSystemEndingBackgroundTimeEndsPairingToo)
{
    launchPairing(true);
    // Put back after launchPairing, which had raised it, so that here the expiry of the background
    // task ends the pairing instead of the app's own timer. The result is the same event 9, and
    // the timer must be gone as well so that it cannot reset a second time.
    app->setBackgroundTimeAllowance(Application::kBackgroundTimeAllowance);
    app->enterBackground();
    env.advance(Application::kBackgroundTimeAllowance);
    EXPECT_TRUE(logged("Setup Background Assertion Expired - Aborting pairing!"));
    EXPECT_TRUE(logged("resetSetupFlowAnimated: called with event: 9"));
    EXPECT_FALSE(lifecycle().isHoldingBackgroundTask());
    EXPECT_FALSE(lifecycle().hasTaskCompletionTimeout());
    EXPECT_EQ(app->runningBackgroundTaskCount(), 0u);
}

// In the sync trap the app still asks for background time but sets no limit of its own. The wait
// of 2000 s is more than three times the usual 600 s, and neither a reset nor the end of the task
// may come.
TEST_F(LifecycleTest, TheSyncTrapKeepsTheTaskWithoutTimerAndLeavingItEndsTheTask)
{
    launchPairing(true);
    app->setSyncTrapEnabled(true);
    app->enterBackground();
    EXPECT_TRUE(lifecycle().isHoldingBackgroundTask());
    EXPECT_FALSE(lifecycle().hasTaskCompletionTimeout());
    EXPECT_TRUE(logged("Timeout extension denied: SyncTrapped."));
    env.advance(2000);
    EXPECT_TRUE(lifecycle().isHoldingBackgroundTask());
    EXPECT_TRUE(flows.back()->resets.empty());

    // Leaving the trap while still in the background gives the task back at once; the clock is not
    // advanced before the checks.
    app->setSyncTrapEnabled(false);
    EXPECT_FALSE(lifecycle().isHoldingBackgroundTask());
    EXPECT_EQ(app->runningBackgroundTaskCount(), 0u);
}

TEST_F(LifecycleTest, EnteringTheSyncTrapInTheBackgroundStopsTheTimer)
{
    launchPairing(true);
    app->enterBackground();
    // Asserted first, because the test means nothing unless a timer was running before the trap
    // was entered.
    ASSERT_TRUE(lifecycle().hasTaskCompletionTimeout());
    app->setSyncTrapEnabled(true);
    EXPECT_FALSE(lifecycle().hasTaskCompletionTimeout());
    EXPECT_TRUE(lifecycle().isHoldingBackgroundTask());
    // Past the 600 s at which the first timer would have fired, so a timer that was only forgotten
    // and not cancelled would show up as a reset.
    env.advance(700);
    EXPECT_TRUE(flows.back()->resets.empty());
}

// When the system refuses a task, pairing cannot go on in the background. The app then behaves as
// it does without pairing and stores the position, although the flow has started pairing, and it
// posts the snapshot notice once.
TEST_F(LifecycleTest, WithoutBackgroundTimeTheSnapshotIsPreparedAndThePositionWritten)
{
    launchPairing(true);
    app->setBackgroundTasksRefused(true);
    countPosts(BRVApplicationLifecycle::kPrepareForSnapshotNotification);
    app->enterBackground();
    EXPECT_FALSE(lifecycle().isHoldingBackgroundTask());
    EXPECT_FALSE(lifecycle().hasTaskCompletionTimeout());
    EXPECT_EQ(counts[BRVApplicationLifecycle::kPrepareForSnapshotNotification], 1);
    EXPECT_EQ(PrefsDomainStore::standard()->stringForKey(kPreferencePositionKey), std::string("root="));
}

TEST_F(LifecycleTest, BecomingActiveAfterARealResignationReleasesTheTaskAndTellsTheLists)
{
    launchPairing(true);
    countPosts(BRVApplicationLifecycle::kWillBecomeActiveNotification);
    countPosts(BRVApplicationLifecycle::kWillResignActiveNotification);

    // An overlay that only covers the app is no resignation.
    AppStateService::shared().setApplicationState(kBundleIdentifier, AppStateService::State::ForegroundRunningObscured);
    // Neither notice may be posted for this pair of calls. If only one side ignored the overlay,
    // the resigning and activating notices would get out of step.
    app->resignActive();
    app->becomeActive();
    EXPECT_EQ(counts[BRVApplicationLifecycle::kWillResignActiveNotification], 0);
    EXPECT_EQ(counts[BRVApplicationLifecycle::kWillBecomeActiveNotification], 0);

    AppStateService::shared().setApplicationState(kBundleIdentifier, AppStateService::State::ForegroundRunning);
    app->enterBackground();
    ASSERT_TRUE(lifecycle().isHoldingBackgroundTask());
    // Coming back ends the task and its timer within the call itself; nothing is advanced before
    // the checks. One trip to the background and back gives exactly one notice of each kind.
    app->enterForeground();
    EXPECT_EQ(counts[BRVApplicationLifecycle::kWillResignActiveNotification], 1);
    EXPECT_EQ(counts[BRVApplicationLifecycle::kWillBecomeActiveNotification], 1);
    EXPECT_FALSE(lifecycle().isHoldingBackgroundTask());
    EXPECT_FALSE(lifecycle().hasTaskCompletionTimeout());
    EXPECT_EQ(app->runningBackgroundTaskCount(), 0u);
}

// MARK: Trouble connecting

TEST_F(LifecycleTest, TheTroubleAlertIsShownOnceAndItsButtonResetsPairing)
{
    launchPairing(false);
    app->transportBecameUnreachable();
    // The lifecycle hands out the alert while it is up and null once it is gone, so the tests
    // follow the alert through this accessor.
    auto first = lifecycle().transportReachabilityAlert();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->title(), "Trouble Connecting");
    EXPECT_EQ(first->buttonTitleAtIndex(first->cancelButtonIndex()), "Reset Pairing");

    // A second report while it shows: still the one alert.
    app->transportBecameUnreachable();
    // Compared by identity: a second alert with the same text would fail here.
    EXPECT_EQ(lifecycle().transportReachabilityAlert(), first);

    // The watch is back: the alert goes without a button.
    app->transportBecameReachable();
    // Taking the alert down must not run the handler of its button, although that is the only way
    // offered to the user; the empty list of resets below checks this.
    EXPECT_EQ(lifecycle().transportReachabilityAlert(), nullptr);
    EXPECT_FALSE(first->isVisible());
    env.advance(1);
    EXPECT_EQ(frontAlert(), nullptr);
    EXPECT_TRUE(flows.back()->resets.empty());

    // Lost again, and the user resets.
    app->transportBecameUnreachable();
    auto second = lifecycle().transportReachabilityAlert();
    ASSERT_NE(second, nullptr);
    // The first alert is still held by the local variable, so its address cannot have been used
    // again and the comparison truly shows a new object.
    EXPECT_NE(second, first);
    // Only the user's choice resets the pairing. It is logged as event 19 and animated, unlike the
    // timeout's reset.
    second->clickButtonAtIndex(second->cancelButtonIndex());
    env.advance(1);
    EXPECT_EQ(flows.back()->resets, std::vector<bool> { true });
    EXPECT_TRUE(logged("resetSetupFlowAnimated: called with event: 19"));
    EXPECT_EQ(lifecycle().transportReachabilityAlert(), nullptr);
}

TEST_F(LifecycleTest, TheWatchGoingOutOfReachDuringSetupShowsTheTroubleAlert)
{
    launch();
    app->presentSetupFlowAnimated(false);
    auto watch = addWatch();
    ASSERT_NE(pairWatch(watch), nullptr);
    // Here the alert comes from the simulated watch's own change of state, not from a direct call
    // on the app, so the path from the watch to the app is covered too. The change needs a run of
    // the loop to arrive.
    watch->setReachable(false);
    env.runUntilIdle();
    auto alert = lifecycle().transportReachabilityAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    watch->setReachable(true);
    env.advance(1);
    EXPECT_EQ(lifecycle().transportReachabilityAlert(), nullptr);
    EXPECT_FALSE(alert->isVisible());
}

// MARK: Lock, unlock, wake

TEST_F(LifecycleTest, LockAndUnlockReachTheSettingsPanesWithTheirDelays)
{
    launch();
    auto pane = std::make_shared<RecordingPane>("PANE");
    app->settingsPaneNavigationController()->pushViewController(pane, false);
    ASSERT_TRUE(lifecycle().isRegisteredForPowerNotifications());

    app->suspendForEventsOnly(true);
    EXPECT_TRUE(lifecycle().isLocked());
    EXPECT_FALSE(lifecycle().isRegisteredForPowerNotifications());
    EXPECT_TRUE(pane->notices.empty());
    env.advance(0.01);
    EXPECT_EQ(pane->notices, std::vector<std::string> { "didLock" });

    app->resumeForEventsOnly();
    EXPECT_FALSE(lifecycle().isLocked());
    env.advance(0.099);
    EXPECT_EQ(pane->notices.size(), 1u);
    env.advance(0.001);
    EXPECT_EQ(pane->notices, (std::vector<std::string> { "didLock", "willUnlock" }));
    env.advance(0.9);
    EXPECT_EQ(pane->notices, (std::vector<std::string> { "didLock", "willUnlock", "didUnlock" }));
    EXPECT_TRUE(lifecycle().isRegisteredForPowerNotifications());
}

TEST_F(LifecycleTest, SuspendingWithoutTheLockChangesNothing)
{
    launch();
    auto pane = std::make_shared<RecordingPane>("PANE");
    app->settingsPaneNavigationController()->pushViewController(pane, false);
    app->suspendForEventsOnly(false);
    // Longer than the longest unlock delay of 1 s, so a notice that was wrongly scheduled would
    // have arrived.
    env.advance(2);
    EXPECT_FALSE(lifecycle().isLocked());
    EXPECT_TRUE(pane->notices.empty());
    EXPECT_TRUE(lifecycle().isRegisteredForPowerNotifications());
}

TEST_F(LifecycleTest, LockingClosesPanesThatCannotBeShownFromTheSuspendedState)
{
    launch();
    auto navigation = app->settingsPaneNavigationController();
    auto kept = std::make_shared<RecordingPane>("KEPT");
    // The pane that may not show from the suspended state sits in the middle. Closing it takes the
    // pane above along, though that one could have stayed, and leaves the first pane on top.
    auto legal = std::make_shared<RecordingPane>("LEGAL", false);
    auto above = std::make_shared<RecordingPane>("ABOVE");
    for (const auto& pane : { kept, legal, above })
        navigation->pushViewController(pane, false);
    app->suspendForEventsOnly(true);
    env.runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), kept);
}

TEST_F(LifecycleTest, PowerMessagesAreAnsweredAndWakeReachesThePanesAfterAResignationToo)
{
    launch();
    auto pane = std::make_shared<RecordingPane>("PANE");
    app->settingsPaneNavigationController()->pushViewController(pane, false);

    // The question whether the system may sleep has to be acknowledged by the app, and it reaches
    // no pane: the list of notices afterwards holds only the wake.
    auto sleep = PowerEvents::shared().send(PowerEvents::Message::CanSystemSleep);
    env.runUntilIdle();
    EXPECT_TRUE(PowerEvents::shared().isAcknowledged(sleep));
    PowerEvents::shared().send(PowerEvents::Message::SystemHasPoweredOn);
    env.runUntilIdle();
    EXPECT_EQ(pane->notices, std::vector<std::string> { "didWake" });

    // Resigning lets go of the power messages; becoming active again takes them back.
    AppStateService::shared().setApplicationState(kBundleIdentifier, AppStateService::State::ForegroundRunning);
    app->resignActive();
    EXPECT_FALSE(lifecycle().isRegisteredForPowerNotifications());
    app->becomeActive();
    PowerEvents::shared().send(PowerEvents::Message::SystemHasPoweredOn);
    env.runUntilIdle();
    EXPECT_EQ(pane->notices, (std::vector<std::string> { "didWake", "didWake" }));
    // One client after resigning and returning shows that the app does not register a second time
    // on top of the first; a double registration would also deliver each wake twice.
    EXPECT_EQ(PowerEvents::shared().clientCount(), 1u);
}

// MARK: Activation

TEST_F(LifecycleTest, BluetoothOffWithAPairedWatchAsksToGetConnectedOnEachReturn)
{
    auto watch = addWatch();
    ASSERT_NE(pairWatch(watch), nullptr);
    // The watch is paired and through its first sync before the launch, so the app starts with a
    // finished watch and not in the middle of setup.
    watch->completeInitialSync();
    launch();
    WirelessSwitches::setBluetoothEnabled(false);
    WirelessSwitches::setWiFiEnabled(false);
    // Two rounds, because declining must not silence the question: it has to come back on the next
    // return, with the switches left as they were.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        leaveAndComeBack();
        auto alert = frontAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Get Connected");
        ASSERT_EQ(alert->actions().size(), 2u);
        EXPECT_EQ(alert->actions()[0]->title(), "Not Now");
        EXPECT_EQ(alert->actions()[1]->title(), "Turn On");
        vyra::testing::UIDriver driver(&env);
        ASSERT_TRUE(driver.chooseAlertAction("Not Now").ok());
        driver.settle();
        EXPECT_FALSE(WirelessSwitches::isBluetoothEnabled());
    }

    leaveAndComeBack();
    vyra::testing::UIDriver driver(&env);
    driver.settle();
    ASSERT_TRUE(driver.chooseAlertAction("Turn On").ok()) << driver.screenText();
    driver.settle();
    // The one button turns on both Bluetooth and Wi-Fi, which were both switched off above. With
    // them on, the next return must ask nothing.
    EXPECT_TRUE(WirelessSwitches::isBluetoothEnabled());
    EXPECT_TRUE(WirelessSwitches::isWiFiEnabled());
    leaveAndComeBack();
    EXPECT_EQ(frontAlert(), nullptr);
}

// The registry counts the requests: 1 at launch, 2 after a return, still 2 after the return that
// follows the registry's URL, then 3, and still 3 while the setup flow shows.
TEST_F(LifecycleTest, TheUnpairDialogIsAskedForAtLaunchAndAfterReturnsUnlessARegistryURLSaysOtherwise)
{
    launch();
    EXPECT_EQ(registry->unpairInfoDialogRetriggerCount(), 1);
    EXPECT_FALSE(app->firstLaunch());

    leaveAndComeBack();
    EXPECT_EQ(registry->unpairInfoDialogRetriggerCount(), 2);

    // Opened by the registry: the next check is skipped, once.
    app->deliverURL("bridge:launchedBy=VRPairedDeviceRegistryLaunchedByVeskRegistry");
    EXPECT_TRUE(app->launchedByVeskRegistry());
    leaveAndComeBack();
    EXPECT_EQ(registry->unpairInfoDialogRetriggerCount(), 2);
    // The return that skips the request also clears the flag, so the skip holds for a single
    // return.
    EXPECT_FALSE(app->launchedByVeskRegistry());
    leaveAndComeBack();
    EXPECT_EQ(registry->unpairInfoDialogRetriggerCount(), 3);

    // Not while the setup flow shows.
    app->presentSetupFlowAnimated(false);
    leaveAndComeBack();
    EXPECT_EQ(registry->unpairInfoDialogRetriggerCount(), 3);
}

TEST_F(LifecycleTest, StartedByTheRegistryThroughAURLTheAppSkipsTheUnpairDialogOnce)
{
    Dictionary options;
    options[kApplicationLaunchOptionsURLKey] = Value("bridge:launchedBy=VRPairedDeviceRegistryLaunchedByVeskRegistry");
    launch(options);
    // The launch itself uses up the skip: no request is made, the flag is already clear when the
    // launch has settled, and the first return asks again.
    EXPECT_EQ(registry->unpairInfoDialogRetriggerCount(), 0);
    EXPECT_TRUE(logged("Skipped showing VRPairedDeviceRegistry retriggerUnpairInfoDialog"));
    EXPECT_FALSE(app->launchedByVeskRegistry());
    leaveAndComeBack();
    EXPECT_EQ(registry->unpairInfoDialogRetriggerCount(), 1);
}

TEST_F(LifecycleTest, TheSuspendStateDescriptionNamesTheThreeFlags)
{
    launch();
    app->suspendForEventsOnly(true);
    // Suspending under the lock sets all three flags. The text is compared whole, so a change to
    // its format has to be made here too.
    EXPECT_EQ(lifecycle()._appSuspendStateDescription("probe"),
        "########### probe = (isSuspended 1 / isSuspendedEventsOnly 1 / isSuspendedUnderLock 1)");
}

}
