/*
 * Carries out the application controller's foreground, background, lock and power transitions, and
 * lets pairing go on for a limited time in the background. Entering the background during pairing
 * takes a background task and starts a timer; if either expires, the setup flow is reset and the
 * task ended. Becoming active or leaving the sync trap ends the task without a reset. Power
 * messages are followed only between launch, activation or unlock and the next resignation or
 * lock. Deferred callbacks hold the app weakly and return through lifecycle(), as this object has
 * only a plain reference to the app.
 */
#include "companion/app/BRVApplicationLifecycle.h"

#include "companion/app/BRVPreferencesAppController.h"
#include "companion/app/BRVSettingsPositionURL.h"
#include "companion/settings/BRVPreferencesRootController.h"
#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/AppStateService.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/system/PowerEvents.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ListController.h"
#include "platform/ui/SettingsController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/WirelessSwitches.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportKit.h"

#include <cstdio>

using namespace vyra;

namespace {

// Whether a controller answers the suspended-state question, and its answer.
std::optional<bool> answersShownFromSuspendedState(const std::shared_ptr<ViewController>& controller)
{
    // Three outcomes: nullopt for a null controller or one that isn't a settings page, otherwise
    // that page's yes or no. Callers compare with true or false explicitly, so nullopt matches
    // neither.
    auto settings = std::dynamic_pointer_cast<SettingsController>(controller);
    if (!settings)
        return std::nullopt;
    return settings->canBeShownFromSuspendedState();
}

bool registryListsDevices()
{
    return !PairedWatchRegistry::sharedInstance()->allDevices().empty();
}

// The settings root's notices go to each settings pane shown, top first (the panes sit on the root list's own
// stack when one column shows).
void noticeSettingsPanes(BRVPreferencesAppController& app, void (SettingsController::*notice)())
{
    auto panes = app.settingsPanes();
    // Walks the panes backwards so that the top one hears the notice first; panes that aren't
    // settings controllers are skipped.
    for (auto it = panes.rbegin(); it != panes.rend(); ++it) {
        if (auto settings = std::dynamic_pointer_cast<SettingsController>(*it))
            ((*settings).*notice)();
    }
}

void noticeSettingsPanesLater(
    const std::weak_ptr<BRVPreferencesAppController>& weak, double delay, void (SettingsController::*notice)())
{
    // The panes are looked up when the delay ends, not when the notice is scheduled, so the notice
    // reaches those shown at that time.
    TaskQueues::main()->asyncAfter(delay, [weak, notice] {
        if (auto app = weak.lock())
            noticeSettingsPanes(*app, notice);
    });
}

}

BRVApplicationLifecycle::BRVApplicationLifecycle(BRVPreferencesAppController& app)
    : m_app(app)
{
}

BRVApplicationLifecycle::~BRVApplicationLifecycle()
{
    // The timer and the wake observation are stopped here so that neither stays registered after
    // this object.
    if (m_taskCompletionTimeout)
        m_taskCompletionTimeout->invalidate();
    if (m_wakeObservation)
        m_wakeObservation->remove();
    _deregisterForPowerNotifications();
}

std::weak_ptr<BRVPreferencesAppController> BRVApplicationLifecycle::weakApp() const
{
    // shared_from_this() needs the app to be owned by a shared_ptr already, so this can't be used
    // while the app is being constructed. That is why registration waits for didFinishLaunching().
    return std::static_pointer_cast<BRVPreferencesAppController>(m_app.shared_from_this());
}

void BRVApplicationLifecycle::didFinishLaunching()
{
    _registerForPowerNotifications();
    // One observer for the life of the app: each wake message reaches the settings host once.
    if (m_wakeObservation)
        return;
    auto weak = weakApp();
    m_wakeObservation = EventCenter::defaultCenter().observe(kSystemDidWakeNotification, [weak](const Notification&) {
        // Moves to the main queue before touching the panes, whichever thread posted the
        // notification.
        TaskQueues::onMain([weak] {
            if (auto app = weak.lock())
                app->lifecycle().systemDidWake();
        });
    });
}

// MARK: Toolkit callbacks

void BRVApplicationLifecycle::applicationWillTerminate()
{
    // The service was given the app's plain address, so it has to be withdrawn before the app goes
    // away.
    DevicePolicyService::sharedConnection().removeObserver(&m_app);
    if (auto settings = m_app.settingsController())
        settings->popToRootViewControllerAnimated(false);
    m_app.dropWindow();
    // Termination forgets the settings position, while entering the background stores it.
    m_app.settingsPosition().clearPosition();
}

void BRVApplicationLifecycle::applicationDidEnterBackground()
{
    // Remembered for checkIfVRRetriggerConditions(), which shows the unpair dialog again only
    // after a real stay in the background.
    if (!m_app.isSuspendedEventsOnly())
        m_backgrounded = true;
    PAIRING_LOG_WARNING("########### %d %s", __LINE__, "applicationDidEnterBackground:");
    if (m_app.isUpdatingPindleInSetupFlow())
        return;
    auto flow = m_app.setupFlow();
    // Background time is wanted only between the start of pairing and the completion of the sync
    // trap.
    if (flow && flow->hasStartedPairing() && !m_app.syncTrapCompleted()) {
        // Restarts our own timeout even when a task from an earlier call is still held; the check
        // below keeps a second task from being started.
        _extendBackgroundAssertion();
        if (m_backgroundTaskID == kBackgroundTaskInvalid) {
            auto weak = weakApp();
            // The system calls this when its background time runs out, which may be before our own
            // timer fires.
            m_backgroundTaskID = m_app.beginBackgroundTaskWithName(kBackgroundTaskName, [weak] {
                if (auto app = weak.lock())
                    app->lifecycle().expirationHandler();
            });
        }
        PAIRING_LOG_WARNING(
            "########### Bridge Background Assertion: %llu", static_cast<unsigned long long>(m_backgroundTaskID));
        // With a task held the flow goes on running, so the controllers stay and no position is
        // stored.
        if (m_backgroundTaskID != kBackgroundTaskInvalid)
            return;
        // No background time: what cannot be shown from the suspended state goes, and the position is kept.
        _cancelBackgroundAssertionTimeout();
        clearControllersForSuspendedState();
        EventCenter::defaultCenter().post(kPrepareForSnapshotNotification);
    }
    // Reached when no pairing is under way, or when pairing got no background time.
    m_app.settingsPosition().generateURL();
}

void BRVApplicationLifecycle::applicationDidBecomeActive()
{
    // The first activation after launch has no resignation to undo, so it only deals with the
    // unpair dialog.
    if (m_app.firstLaunch()) {
        retriggerVRAlertIfNeeded();
        m_app.setFirstLaunch(false);
        return;
    }
    // Resignations that applicationWillResignActive() ignored leave this flag unset, so the
    // activations that follow them are ignored too.
    if (!m_settingsWasResigned)
        return;
    // The timer goes before the task: the app is in front again, and a late expiry would reset a
    // pairing that is still going on.
    _cancelBackgroundAssertionTimeout();
    if (m_backgroundTaskID != kBackgroundTaskInvalid) {
        PAIRING_LOG_WARNING("########### Bridge Released Background Assertion!");
        endBackgroundTask();
    }
    PAIRING_LOG_ERROR("########### %d %s", __LINE__, "applicationDidBecomeActive:");
    m_settingsWasResigned = false;
    // Resignation let go of the power messages; the wake notices follow the app again.
    _registerForPowerNotifications();
    EventCenter::defaultCenter().post(kWillBecomeActiveNotification);
    if (PairingSupportKit::isInternalInstall())
        PAIRING_LOG_WARNING("########### VR State was %u", PairedWatchRegistry::sharedInstance()->status());
    // Asks for Bluetooth only when a watch is paired, as it is of no use to this alert otherwise.
    if (PairingSupportKit::hasPairedDevice() && !WirelessSwitches::isBluetoothEnabled())
        presentGetConnectedAlert();
    checkIfVRRetriggerConditions();
}

void BRVApplicationLifecycle::applicationWillResignActive()
{
    // A real resignation leaves the foreground; an app the home screen reports obscured, or only starting up,
    // is not leaving. Without a home screen that reports states every resignation is a real one.
    auto bundle = ResourceBundle::mainBundle();
    auto state = AppStateService::shared().applicationStateForBundleIdentifier(
        bundle ? bundle->bundleIdentifier() : std::string());
    if (state != AppStateService::State::ForegroundRunning && state != AppStateService::State::Unknown)
        return;
    PAIRING_LOG_WARNING("########### %d %s", __LINE__, "applicationWillResignActive:");
    m_settingsWasResigned = true;
    m_app.setLoadingExternalURL(false);
    _deregisterForPowerNotifications();
    EventCenter::defaultCenter().post(kWillResignActiveNotification);
}

void BRVApplicationLifecycle::applicationWillSuspendForEventsOnly()
{
    // The lock state is stored because the matching resume must react only to a suspension caused
    // by the lock.
    m_isLocked = m_app.isSuspendedUnderLock();
    if (!m_isLocked)
        return;
    // During setup the controllers are left in place so that locking the phone doesn't disturb the
    // flow.
    if (!m_app.isInSetupFlow())
        clearControllersForSuspendedState();
    _deregisterForPowerNotifications();
    // The notice is delayed, unlike the power deregistration above, which takes effect at once.
    noticeSettingsPanesLater(weakApp(), kLockNoticeDelay, &SettingsController::didLock);
}

void BRVApplicationLifecycle::applicationDidResumeForEventsOnly()
{
    if (!m_isLocked)
        return;
    m_isLocked = false;
    _registerForPowerNotifications();
    // Two separate delays announce the unlock in two steps, willUnlock and then didUnlock.
    noticeSettingsPanesLater(weakApp(), kWillUnlockNoticeDelay, &SettingsController::willUnlock);
    noticeSettingsPanesLater(weakApp(), kDidUnlockNoticeDelay, &SettingsController::didUnlock);
}

// MARK: Background task

void BRVApplicationLifecycle::_extendBackgroundAssertion()
{
    PAIRING_LOG_SETUP_WARNING("########### Wants to take/extend background assertion timeout.");
    if (m_app.syncTrapEnabled()) {
        PAIRING_LOG_WARNING("########### Timeout extension denied: SyncTrapped.");
        _cancelBackgroundAssertionTimeout();
        return;
    }
    PAIRING_LOG_WARNING("########### Timeout extension granted.");
    // The old timer must be stopped before it is replaced, or it would still fire at its earlier
    // time.
    if (m_taskCompletionTimeout)
        m_taskCompletionTimeout->invalidate();
    auto weak = weakApp();
    m_taskCompletionTimeout = Timer::scheduled(kBackgroundTimeout, false, [weak](Timer&) {
        if (auto app = weak.lock())
            app->lifecycle().expireTaskAssertion();
    });
}

// Stops only the timer. The background task stays held until endBackgroundTask() is called.
void BRVApplicationLifecycle::_cancelBackgroundAssertionTimeout()
{
    PAIRING_LOG_WARNING("########### _cancelBackgroundAssertionTimeout (Holding assertion: %llu)",
        static_cast<unsigned long long>(m_backgroundTaskID));
    if (m_taskCompletionTimeout)
        m_taskCompletionTimeout->invalidate();
    m_taskCompletionTimeout.reset();
}

void BRVApplicationLifecycle::endBackgroundTask()
{
    // The member is cleared before the app is told, so code reached from that call already sees
    // that no task is held.
    auto task = m_backgroundTaskID;
    m_backgroundTaskID = kBackgroundTaskInvalid;
    m_app.endBackgroundTask(task);
}

void BRVApplicationLifecycle::expirationHandler()
{
    PAIRING_LOG_WARNING("########### Setup Background Assertion Expired - Aborting pairing!");
    // The event depends on whether setup is showing and the registry lists a device; both must
    // hold for the first one. Setup with an empty registry gives the second.
    uint64_t event = m_app.isInSetupFlow() && registryListsDevices() ? BRVSetupResetEventBackgroundTaskExpired
                                                                     : BRVSetupResetEventBackgroundExpiredWithoutDevice;
    m_app.resetSetupFlowAnimatedForEvent(false, event);
    // The timer has nothing left to end.
    _cancelBackgroundAssertionTimeout();
    endBackgroundTask();
}

void BRVApplicationLifecycle::expireTaskAssertion()
{
    // The timer fires once and is spent, so the reference is dropped before anything else.
    m_taskCompletionTimeout.reset();
    PAIRING_LOG_WARNING("########### Bridge Released Background Assertion!");
    // The task may have ended before the timer fired, or may not have been granted; then the flow
    // is left alone.
    if (m_backgroundTaskID == kBackgroundTaskInvalid)
        return;
    PAIRING_LOG_WARNING("########### Setup Background Assertion Expired - Reset Setup Flow! (%llu)",
        static_cast<unsigned long long>(m_backgroundTaskID));
    // With a device in the registry the setup flow is also dismissed and the user is told why.
    // Otherwise it is only reset.
    if (m_app.isInSetupFlow() && registryListsDevices()) {
        m_app.resetSetupFlowAnimatedForEvent(false, BRVSetupResetEventBackgroundTaskExpired);
        m_app.dismissSetupFlowCompleteAnimated(false, false);
        auto weak = weakApp();
        // The alert waits until the dismissal has had time to happen, since it is presented from
        // the window's root controller.
        TaskQueues::main()->asyncAfter(kExpiryAlertDelay, [weak] {
            if (auto app = weak.lock())
                app->lifecycle().presentExpiryAlert();
        });
    } else {
        m_app.resetSetupFlowAnimatedForEvent(false, BRVSetupResetEventBackgroundExpiredWithoutDevice);
    }
    // Ended last, so the reset above still runs under the background time.
    endBackgroundTask();
}

void BRVApplicationLifecycle::presentExpiryAlert()
{
    auto window = m_app.window();
    // The window may be gone by the time the delay ends, and then no alert is shown.
    auto root = window ? window->rootViewController() : nullptr;
    if (!root)
        return;
    auto alert = AlertController::create(BRVLocalizedString("GENERIC_PAIRING_FAILURE_ALERT_TITLE"),
        BRVLocalizedString("BACKGROUND_EXPIRY_PAIRING_FAILURE_ALERT_BODY"), AlertControllerStyle::Alert);
    alert->addAction(
        AlertAction::create(BRVLocalizedString("GENERIC_PAIRING_FAILURE_ALERT_START_OVER"), AlertActionStyle::Default));
    root->presentViewController(alert, true);
}

// Entering the trap removes the time limit but keeps the task, so the work goes on. Leaving it
// gives the task back at once.
void BRVApplicationLifecycle::syncTrapEnabledDidChange(bool enabled)
{
    if (enabled) {
        PAIRING_LOG_WARNING(
            "########### We are SyncTrapped, removing background expiry timeout. (Holding assertion: %llu)",
            static_cast<unsigned long long>(m_backgroundTaskID));
        _cancelBackgroundAssertionTimeout();
        return;
    }
    if (m_backgroundTaskID == kBackgroundTaskInvalid)
        return;
    PAIRING_LOG_WARNING("########### Exited SyncTrap and released assertion: %llu!",
        static_cast<unsigned long long>(m_backgroundTaskID));
    endBackgroundTask();
}

void BRVApplicationLifecycle::updateForRemoteActivity()
{
    if (m_backgroundTaskID != kBackgroundTaskInvalid)
        PAIRING_LOG_WARNING("########### Bridge Renew Background Assertion for Remote Activity?");
    auto flow = m_app.setupFlow();
    // The same condition that takes the task in applicationDidEnterBackground(), so activity
    // outside pairing starts no timer.
    if (!flow || !flow->hasStartedPairing() || m_app.syncTrapCompleted())
        return;
    PAIRING_LOG_WARNING("########### Bridge Renew Background Assertion for Remote Activity!");
    _extendBackgroundAssertion();
}

// MARK: Unpair dialog

void BRVApplicationLifecycle::retriggerVRAlertIfNeeded()
{
    // A launch by the registry suppresses the dialog once: the flag is cleared below in either
    // case, so the next trigger shows it.
    if (m_app.launchedByVeskRegistry()) {
        PAIRING_LOG_WARNING("########### Skipped showing VRPairedDeviceRegistry retriggerUnpairInfoDialog");
    } else {
        PAIRING_LOG_WARNING("########### VRPairedDeviceRegistry retriggerUnpairInfoDialog");
        PairedWatchRegistry::sharedInstance()->retriggerUnpairInfoDialog();
    }
    m_app.setLaunchedByVeskRegistry(false);
}

void BRVApplicationLifecycle::checkIfVRRetriggerConditions()
{
    if (m_backgrounded && !m_app.isInSetupFlow())
        retriggerVRAlertIfNeeded();
    // Cleared even when setup held the dialog back, so that stay in the background isn't counted
    // again later.
    m_backgrounded = false;
}

// MARK: Suspended state

void BRVApplicationLifecycle::clearControllersForSuspendedState()
{
    if (auto navigation = m_app.settingsPaneNavigationController())
        _clearControllersForSuspendedState(*navigation);
}

void BRVApplicationLifecycle::_clearControllersForSuspendedState(NavigationController& navigation)
{
    auto top = navigation.topViewController();
    // Settings pages are the ones that take part in the settings kit's state restoration.
    auto restorable = std::dynamic_pointer_cast<SettingsController>(top) ? top : nullptr;
    // Only an explicit no dismisses the presented page. One that isn't a settings controller gives
    // nullopt and stays for now.
    if (restorable && answersShownFromSuspendedState(restorable->presentedViewController()) == false)
        restorable->dismissViewController(false);

    std::shared_ptr<ViewController> kept;
    // Finds the last controller of the unbroken run from the root that may be shown. For answers
    // yes, yes, no, yes it keeps the second, because the fourth lies above a page that has to go.
    for (const auto& controller : navigation.viewControllers()) {
        if (answersShownFromSuspendedState(controller) != true)
            break;
        kept = controller;
    }
    bool popped = false;
    // Nothing is popped when the page to keep is already the top one.
    if (!kept || kept != restorable) {
        if (kept) {
            popped = !navigation.popToViewController(kept, false).empty();
            // The row that led to the popped page would otherwise stay highlighted in the list
            // that is now on top.
            if (auto list = std::dynamic_pointer_cast<ListController>(kept)) {
                auto table = list->table();
                if (auto selected = table->indexPathForSelectedRow())
                    table->deselectRowAtIndexPath(*selected, false);
            }
        } else {
            // Read before the pop, since afterwards the stack no longer tells whether pages were
            // removed.
            popped = navigation.viewControllers().size() > 1;
            m_app.popToRootOfRootControllerSelectGeneral(true);
        }
    }
    auto presented = navigation.presentedViewController();
    // A presented page also goes when pages beneath it were popped, whatever its own answer, as it
    // may belong to one of them.
    if (presented && (popped || answersShownFromSuspendedState(presented) == false))
        navigation.dismissViewController(false);
}

// MARK: Power

void BRVApplicationLifecycle::_registerForPowerNotifications()
{
    // A nonzero connection means already registered, so repeated calls from launch, activation and
    // unlock don't add a second one.
    if (m_rootDomainConnect)
        return;
    auto weak = weakApp();
    m_rootDomainConnect
        = PowerEvents::shared().registerForSystemPower([weak](PowerEvents::Message message, intptr_t notification) {
              auto app = weak.lock();
              if (!app)
                  return;
              switch (message) {
              case PowerEvents::Message::CanSystemSleep:
              case PowerEvents::Message::SystemWillSleep:
                  // Sleep is never held up by this app.
                  PowerEvents::shared().allowPowerChange(app->lifecycle().m_rootDomainConnect, notification);
                  break;
              case PowerEvents::Message::SystemHasPoweredOn:
                  // Posted as a notification instead of calling systemDidWake() directly; the
                  // observer made in didFinishLaunching() passes it on.
                  EventCenter::defaultCenter().post(kSystemDidWakeNotification);
                  break;
              default:
                  break;
              }
          });
}

void BRVApplicationLifecycle::_deregisterForPowerNotifications()
{
    if (!m_rootDomainConnect)
        return;
    PowerEvents::shared().deregister(m_rootDomainConnect);
    // Back to zero so that the next registration goes through and a second deregistration does
    // nothing.
    m_rootDomainConnect = 0;
}

void BRVApplicationLifecycle::systemDidWake()
{
    noticeSettingsPanes(m_app, &SettingsController::didWake);
}

// MARK: Alerts

void BRVApplicationLifecycle::transportBecameUnreachable()
{
    // An alert already held means the loss has been reported, so repeated losses don't stack
    // alerts.
    if (m_transportReachabilityAlert)
        return;
    std::weak_ptr<AlertViewDelegate> delegate
        = std::static_pointer_cast<BRVPreferencesAppController>(m_app.shared_from_this());
    m_transportReachabilityAlert = std::make_shared<AlertView>(BRVLocalizedString("TROUBLE_CONNECTING"),
        BRVLocalizedString("TROUBLE_CONNECTING_MESSAGE"), delegate, BRVLocalizedString("RESET_PAIRING_BUTTON"));
    m_transportReachabilityAlert->show();
}

void BRVApplicationLifecycle::transportBecameReachable()
{
    if (!m_transportReachabilityAlert)
        return;
    // The local reference keeps the alert alive during the dismissal, while the member is already
    // empty and a new loss could show another.
    auto alert = std::move(m_transportReachabilityAlert);
    m_transportReachabilityAlert.reset();
    // Index -1 stands for no button, as the alert closes because the watch is back and not because
    // of a tap.
    alert->dismissWithClickedButtonIndex(-1, true);
}

void BRVApplicationLifecycle::alertViewClickedButtonAtIndex(AlertView& alert, long index)
{
    // The alert is gone once a button closed it; a later loss of the watch shows a new one.
    if (m_transportReachabilityAlert.get() == &alert)
        m_transportReachabilityAlert.reset();
    // The cancel button is the one labelled to reset pairing, so pressing it restarts the setup
    // flow.
    if (index == alert.cancelButtonIndex())
        m_app.resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventTransportReachabilityReset);
}

void BRVApplicationLifecycle::presentGetConnectedAlert()
{
    auto split = m_app.settingsSplitViewController();
    if (!split)
        return;
    auto alert = AlertController::create(BRVLocalizedString("GET_CONNECTED_ALERT_TITLE"),
        BRVLocalizedString(WirelessSwitches::regionalWirelessKey("GET_CONNECTED_ALERT_BODY_WIFI")),
        AlertControllerStyle::Alert);
    alert->addAction(AlertAction::create(BRVLocalizedString("GET_CONNECTED_ALERT_CANCEL"), AlertActionStyle::Cancel));
    alert->addAction(AlertAction::create(
        BRVLocalizedString("GET_CONNECTED_ALERT_TURN_ON"), AlertActionStyle::Default, [](AlertAction&) {
            WirelessSwitches::setBluetoothEnabled(true);
            WirelessSwitches::setWiFiEnabled(true);
        }));
    // Presented on the settings split view, so without one, as the check above ensures, there is
    // no alert.
    split->presentViewController(alert, true);
}

std::string BRVApplicationLifecycle::_appSuspendStateDescription(const char* method) const
{
    char text[256];
    // The size limit cuts a long method name short instead of overrunning the buffer; at most 255
    // characters are kept.
    std::snprintf(text, sizeof text,
        "########### %s = (isSuspended %d / isSuspendedEventsOnly %d / isSuspendedUnderLock %d)", method,
        m_app.isSuspended(), m_app.isSuspendedEventsOnly(), m_app.isSuspendedUnderLock());
    return text;
}
