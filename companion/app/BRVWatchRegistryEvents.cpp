/*
 * Turns pairing notifications into changes of the app's setup flow, tab bar and paired device.
 * registerObservers subscribes the handlers; a handler takes what it needs from the notification
 * where it is delivered, then passes a closure to hopToMain, which runs it with the application
 * object. Closures and observers hold the application weakly, so an event that arrives after it is
 * gone does nothing. Failures that are not filtered out end in resetSetupFlowAnimatedForEvent with
 * a value naming the cause, and internal installs also get an alert.
 */
#include "companion/app/BRVWatchRegistryEvents.h"

#include "companion/app/BRVFlags.h"
#include "companion/app/BRVPreferencesAppController.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportConstants.h"

using namespace vyra;

namespace {

// Text for log lines: a null device gives "(null)", and a device whose pairing ID is still empty
// gives "device".
std::string describe(const PairedWatchDevicePtr& device)
{
    if (!device)
        return "(null)";
    return device->pairingID().empty() ? std::string("device") : device->pairingID();
}

}

BRVWatchRegistryEvents::BRVWatchRegistryEvents(BRVPreferencesAppController& app)
    : m_app(app)
{
}

// The observers hold just a weak application pointer, so they could not reach a dead object;
// removing them keeps useless entries from staying behind in the shared event center.
BRVWatchRegistryEvents::~BRVWatchRegistryEvents()
{
    for (auto& observation : m_observations)
        observation->remove();
}

// Call it once: each call adds another full set of observers, and events would then be handled
// twice.
void BRVWatchRegistryEvents::registerObservers()
{
    auto weakApp = m_app.weakSelf();
    auto& center = EventCenter::defaultCenter();
    auto add = [&](const char* name, void (BRVWatchRegistryEvents::*handler)(const Notification&)) {
        // The handler is reached through the locked application and not through a captured `this`.
        // The lock keeps the application, and with it this object, alive until the handler
        // returns.
        m_observations.push_back(center.observe(name, [weakApp, handler](const Notification& notification) {
            if (auto app = weakApp.lock())
                (app->registryEvents().*handler)(notification);
        }));
    };
    add(PairingSupportConstants::kNotifyClientOfActivityNotification, &BRVWatchRegistryEvents::updateForRemoteActivity);
    add(PairedWatchRegistry::kDeviceDidPairNotification, &BRVWatchRegistryEvents::devicePaired);
    add(PairedWatchRegistry::kDeviceDidUnpairNotification, &BRVWatchRegistryEvents::deviceUnpaired);
    add(PairedWatchRegistry::kDeviceDidFailToPairNotification, &BRVWatchRegistryEvents::pairingFailed);
    add(PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification,
        &BRVWatchRegistryEvents::enteredCompatibilityState);
    add(kBRVDevicePairingFailedNotification, &BRVWatchRegistryEvents::initialPairingFailed);
    add(kBRVInternalSettingForceSetupFlowNotification, &BRVWatchRegistryEvents::resetSetupFlowInternalSettings);
    add(PairingSupportConstants::kMessageFailedToSendNotification, &BRVWatchRegistryEvents::messageSendFailed);
}

void BRVWatchRegistryEvents::hopToMain(std::function<void(BRVPreferencesAppController&)> body)
{
    // Registry and pairing-support events arrive on platform queues; controllers and app state live on the
    // main queue.
    auto weakSelf = m_app.weakSelf();
    // The body may run after the notification handler has returned, so handlers capture copies of
    // the payload and not the notification reference. The application is locked for the whole
    // body, which can therefore use the reference freely.
    TaskQueues::onMain([weakSelf, body = std::move(body)] {
        if (auto self = weakSelf.lock())
            body(*self);
    });
}

void BRVWatchRegistryEvents::devicePaired(const Notification& notification)
{
    PAIRING_LOG_WARNING("########### %d %s: In %s handler", __LINE__, __func__, notification.name.c_str());
    hopToMain([](BRVPreferencesAppController& self) { self.badgeWatchTab(); });
}

void BRVWatchRegistryEvents::deviceUnpaired(const Notification& notification)
{
    PAIRING_LOG_WARNING("########### %d %s: In %s handler", __LINE__, __func__, notification.name.c_str());
    auto device = PairedWatchRegistry::deviceFromNotification(notification);
    // The device serves the log line alone; the reset below does not depend on it, so a
    // notification without a device still resets the app.
    PAIRING_LOG_ERROR("########### Device Unpaired! (%s)", device ? describe(device).c_str() : "Unknown Device");
    // The tab items are replaced without animation before the flow is reset, and the badge is
    // cleared last, once both steps are done.
    hopToMain([](BRVPreferencesAppController& self) {
        self.replaceTabBarItems(false);
        self.resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventDeviceUnpaired);
        self.clearBridgeSettingsTabBarItemBadge();
    });
}

void BRVWatchRegistryEvents::messageSendFailed(const Notification& notification)
{
    PAIRING_LOG_WARNING("########### %d %s: In %s handler", __LINE__, __func__, notification.name.c_str());
    std::string errorText = "Unknown Error";
    // "Unknown Error" survives both when the key is absent and when its value cannot be read as an
    // error.
    if (auto it = notification.userInfo.find(PairingSupportConstants::kMessageErrorKey);
        it != notification.userInfo.end()) {
        if (auto error = PairedWatchRegistry::errorFromValue(it->second))
            errorText = error->description();
    }
    PAIRING_LOG_ERROR("########### YRK Message Send Failed! (%s)", errorText.c_str());
    // The reset happens on every install; the alert is extra for internal ones. errorText is
    // captured by value because the notification may be gone by then.
    hopToMain([errorText](BRVPreferencesAppController& self) {
        self.resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventMessageSendFailed);
        if (BRVInternalUIEnabled()) {
            self.registryEvents().showInternalAlert("YRK Message Send Failed!",
                "Error (" + errorText
                    + ")\n\nPlease file a Skivra for Dwindel Paring and (/var/user/Library/Logs) from each side.");
        }
    });
}

void BRVWatchRegistryEvents::pairingFailed(const Notification& notification)
{
    PAIRING_LOG_WARNING("########### %d %s: In %s handler", __LINE__, __func__, notification.name.c_str());
    auto error = PairedWatchRegistry::errorFromNotification(notification);
    hopToMain([error](BRVPreferencesAppController& self) {
        // Checked on the main queue, where the flow lives, and before the paired device is
        // cleared: a failure that arrives while nobody is pairing must leave the current device in
        // place.
        if (!self.setupFlow() || !self.setupFlow()->hasStartedPairing()) {
            PAIRING_LOG_ERROR("########### Silencing pairing failure since user isn't pairing");
            return;
        }
        self.setPairedPindle(nullptr);
        PAIRING_LOG_ERROR("########### Pairing Failed! (%s)", error ? error->description().c_str() : "(null)");
        if (error)
            PAIRING_LOG_ERROR("########### Pairing Error %d", static_cast<int>(error->code));
        // An aborted pairing (the reset entry point's own doing) only drops the device.
        if (error && error->is(PairedWatchRegistry::kPairingErrorDomain, PairedWatchRegistry::kPairingErrorAborted))
            return;
        // The reason is 1 for a wrong passcode and 0 for everything else, including a notification
        // without an error, whose description becomes "(null)".
        uint64_t reason = error && error->code == PairedWatchRegistry::kPairingErrorWrongPasscode ? 1 : 0;
        std::string description = error ? error->description() : std::string("(null)");
        auto weakApp = self.weakSelf();
        // Reset and dismissal wait for the alert's completion, so the flow is still there to show
        // the alert. The application is captured weakly since the completion can come much later.
        self.setupFlow()->displayPairingFailureAlertForReasonWithCompletion(reason, [weakApp, description] {
            auto app = weakApp.lock();
            if (!app)
                return;
            app->resetSetupFlowAnimatedForEvent(false, BRVSetupResetEventPairingFailed);
            app->dismissSetupFlowCompleteAnimated(false, true);
            if (BRVInternalUIEnabled()) {
                app->registryEvents().showInternalAlert("Pairing Failed!",
                    "Error (" + description
                        + ")\n\nPlease file a Skivra and attach YRK / BT / VeskRegistry / VeskSetup / Console logs.");
            }
        });
    });
}

void BRVWatchRegistryEvents::initialPairingFailed(const Notification& notification)
{
    PAIRING_LOG_WARNING("########### %d %s: In %s handler", __LINE__, __func__, notification.name.c_str());
    // Reads one userInfo entry as text: missing or null gives the fallback, a string is used as it
    // is, an error gives its description, and other values describe themselves. It refers to the
    // notification, so it has to run before the hop; the closures below take the resulting
    // strings.
    auto detail = [&](const char* key, const char* fallback) {
        auto it = notification.userInfo.find(key);
        if (it == notification.userInfo.end() || it->second.isNull())
            return std::string(fallback);
        if (it->second.isString())
            return it->second.string();
        if (auto error = PairedWatchRegistry::errorFromValue(it->second))
            return error->description();
        return it->second.description();
    };
    std::string errorText = detail("error", "Unknown Error");
    std::string deviceText = detail("device", "Unknown Device");
    // With an empty userInfo the line reads "Pairing Failed! (null) (Unknown Error -- Unknown
    // Device)".
    PAIRING_LOG_ERROR("########### Pairing Failed! %s (%s -- %s)", notification.userInfo.empty() ? "(null)" : "",
        errorText.c_str(), deviceText.c_str());
    hopToMain([errorText, deviceText](BRVPreferencesAppController& self) {
        auto weakApp = self.weakSelf();
        // Shared by both branches below, so the flow is reset and then dismissed whether or not
        // there was a flow to show an alert.
        auto completion = [weakApp, errorText, deviceText] {
            auto app = weakApp.lock();
            if (!app)
                return;
            app->resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventInitialPairingFailed);
            app->dismissSetupFlowCompleteAnimated(false, true);
            if (BRVInternalUIEnabled()) {
                app->registryEvents().showInternalAlert("Pairing Failed!",
                    "Error (" + errorText + " -- " + deviceText
                        + ")\n\nPlease file a Skivra and attach YRK / BT / VeskRegistry / VeskSetup / Console logs.");
            }
        };
        if (self.setupFlow()) {
            self.setupFlow()->displayGenericPairingFailureAlertWithCompletion(completion);
        } else {
            PAIRING_LOG_WARNING(
                "initialPairingFailed: called while _setupController is nil! Resetting silently with no alert.");
            // With no flow there is no alert to wait for, so the completion runs at once. Leaving
            // this out would skip the reset.
            completion();
        }
    });
}

void BRVWatchRegistryEvents::enteredCompatibilityState(const Notification& notification)
{
    PAIRING_LOG_WARNING("########### %d %s: In %s handler", __LINE__, __func__, notification.name.c_str());
    auto device = PairedWatchRegistry::deviceFromNotification(notification);
    // Stays 0 when the notification carries no state.
    uint32_t state = 0;
    if (auto it = notification.userInfo.find(PairedWatchRegistry::kCompatibilityStateKey);
        it != notification.userInfo.end())
        state = static_cast<uint32_t>(it->second.toInteger());
    hopToMain([device, state](BRVPreferencesAppController& self) {
        // Set for whatever state arrives, and before the flow may be presented, so the flow starts
        // with the device already in place.
        self.setPairedPindle(device);
        PAIRING_LOG_WARNING("###");
        PAIRING_LOG_WARNING("Entered Compatibility state: (%u) for device: (%s)", state, describe(device).c_str());
        // An update opens the setup flow just when none exists; a flow already under way is left
        // alone and no second one is put over it.
        if (state == PairedWatchRegistry::kCompatibilityStateUpdateRequired && !self.setupFlow())
            self.presentSetupFlowAnimated(true);
    });
}

void BRVWatchRegistryEvents::resetSetupFlowInternalSettings(const Notification& notification)
{
    PAIRING_LOG_WARNING("########### %d %s: In %s handler", __LINE__, __func__, notification.name.c_str());
    hopToMain([](BRVPreferencesAppController& self) {
        self.resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventInternalForceSetupFlow);
    });
}

// Unlike the other handlers it writes no log line and reads nothing from the notification.
void BRVWatchRegistryEvents::updateForRemoteActivity(const Notification&)
{
    hopToMain([](BRVPreferencesAppController& self) { self.lifecycle().updateForRemoteActivity(); });
}

// Does not check for an internal install itself; the callers test BRVInternalUIEnabled first.
void BRVWatchRegistryEvents::showInternalAlert(const std::string& title, const std::string& message)
{
    auto weakSelf = m_app.weakSelf();
    // Queued even when called on the main queue, so the alert comes after the block that asked for
    // it, including the reset and dismissal it performs. The window is looked up then, and without
    // a window or root controller the alert is dropped.
    TaskQueues::main()->async([weakSelf, title, message] {
        auto self = weakSelf.lock();
        if (!self || !self->window() || !self->window()->rootViewController())
            return;
        auto alert = AlertController::create(title, message);
        alert->addAction(AlertAction::create("OK", AlertActionStyle::Default));
        auto presenter = self->window()->rootViewController();
        // Climbs to the topmost controller, because one that is already presenting is no place to
        // present from. If the root presents the setup flow and the flow presents a sheet, the
        // alert goes on the sheet.
        while (presenter->presentedViewController())
            presenter = presenter->presentedViewController();
        presenter->presentViewController(alert, true);
    });
}
