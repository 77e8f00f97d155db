#pragma once

#include "companion/settings/BRVPreferencesListController.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/Application.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vyra {
class AlertView;
class NavigationController;
class Timer;
}

class BRVPreferencesAppController;

// How the application object lives between foreground and background: it keeps an unfinished pairing alive
// in the background for at most 600 s with a named background task and a timer (restarted by remote activity,
// stopped while the user waits in the sync trap), ends the setup flow when that time runs out, passes lock,
// unlock and wake to the settings host, re-triggers the registry's unpair dialog, warns when Bluetooth is off
// and shows one trouble-connecting alert while the setup channel cannot reach the watch. Owned by the
// application object; main thread only.
class BRVApplicationLifecycle {
public:
    static constexpr const char* kBackgroundTaskName = "Bridge-Setup-Flow";
    static constexpr double kBackgroundTimeout = 600;
    static constexpr double kExpiryAlertDelay = 0.1;
    static constexpr double kLockNoticeDelay = 0.01;
    static constexpr double kWillUnlockNoticeDelay = 0.1;
    static constexpr double kDidUnlockNoticeDelay = 1.0;
    // In-process events (no sender, no details).
    static constexpr const char* kWillBecomeActiveNotification
        = BRVPreferencesListController::kWillBecomeActiveNotification;
    static constexpr const char* kWillResignActiveNotification
        = BRVPreferencesListController::kWillResignActiveNotification;
    static constexpr const char* kPrepareForSnapshotNotification = "preferencesPrepareForSnapshotNotification";
    static constexpr const char* kSystemDidWakeNotification = "PreferencesSystemDidWake";

    explicit BRVApplicationLifecycle(BRVPreferencesAppController& app);
    ~BRVApplicationLifecycle();

    // Launch: power notifications, and the wake event to the settings host.
    void didFinishLaunching();

    // Toolkit callbacks.
    void applicationWillTerminate();
    void applicationDidEnterBackground();
    void applicationDidBecomeActive();
    // After the store shell heard of it.
    void applicationWillResignActive();
    void applicationWillSuspendForEventsOnly();
    void applicationDidResumeForEventsOnly();

    // The background task and its 600 s timer.
    vyra::BackgroundTaskIdentifier backgroundTaskID() const { return m_backgroundTaskID; }
    bool isHoldingBackgroundTask() const { return m_backgroundTaskID != vyra::kBackgroundTaskInvalid; }
    bool hasTaskCompletionTimeout() const { return m_taskCompletionTimeout != nullptr; }
    void _extendBackgroundAssertion();
    void _cancelBackgroundAssertionTimeout();
    void expireTaskAssertion();
    // The sync trap flag of the application object changed.
    void syncTrapEnabledDidChange(bool enabled);
    // The pairing-support framework's activity event.
    void updateForRemoteActivity();

    // The registry's unpair-information dialog.
    void retriggerVRAlertIfNeeded();
    void checkIfVRRetriggerConditions();

    // Panes that cannot be shown from the suspended state are closed before the app is suspended.
    void clearControllersForSuspendedState();
    void _clearControllersForSuspendedState(vyra::NavigationController& navigation);

    // System power messages.
    void _registerForPowerNotifications();
    void _deregisterForPowerNotifications();
    bool isRegisteredForPowerNotifications() const { return m_rootDomainConnect != 0; }
    void systemDidWake();

    // The setup channel's reachability, and the trouble-connecting alert.
    void transportBecameUnreachable();
    void transportBecameReachable();
    void alertViewClickedButtonAtIndex(vyra::AlertView& alert, long index);
    std::shared_ptr<vyra::AlertView> transportReachabilityAlert() const { return m_transportReachabilityAlert; }

    bool isLocked() const { return m_isLocked; }
    bool backgrounded() const { return m_backgrounded; }
    std::string _appSuspendStateDescription(const char* method) const;

private:
    void endBackgroundTask();
    void expirationHandler();
    void presentExpiryAlert();
    void presentGetConnectedAlert();
    std::weak_ptr<BRVPreferencesAppController> weakApp() const;

    BRVPreferencesAppController& m_app;
    vyra::BackgroundTaskIdentifier m_backgroundTaskID = vyra::kBackgroundTaskInvalid;
    std::shared_ptr<vyra::Timer> m_taskCompletionTimeout;
    std::shared_ptr<vyra::AlertView> m_transportReachabilityAlert;
    bool m_isLocked = false;
    bool m_backgrounded = false;
    bool m_settingsWasResigned = false;
    uint32_t m_rootDomainConnect = 0;
    vyra::EventCenter::TokenPtr m_wakeObservation;
};
