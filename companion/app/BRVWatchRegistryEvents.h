#pragma once

#include "platform/runtime/EventCenter.h"

#include <functional>
#include <string>
#include <vector>

class BRVPreferencesAppController;

// The application object's handlers of the paired-watch registry's events (pair, unpair, failed pairing,
// compatibility state) and of the pairing-support framework's (activity, failed messages), with the internal
// force-setup event. They arrive on platform queues and hop to the main queue before they touch app state.
// Owned by the application object.
class BRVWatchRegistryEvents {
public:
    explicit BRVWatchRegistryEvents(BRVPreferencesAppController& app);
    ~BRVWatchRegistryEvents();

    // Observes every event, in the launch order.
    void registerObservers();
    // Internal installs: an alert with one "OK" button over whatever is shown, on the main queue.
    void showInternalAlert(const std::string& title, const std::string& message);

private:
    void devicePaired(const vyra::Notification&);
    void deviceUnpaired(const vyra::Notification&);
    void messageSendFailed(const vyra::Notification&);
    void pairingFailed(const vyra::Notification&);
    void initialPairingFailed(const vyra::Notification&);
    void enteredCompatibilityState(const vyra::Notification&);
    void resetSetupFlowInternalSettings(const vyra::Notification&);
    void updateForRemoteActivity(const vyra::Notification&);
    void hopToMain(std::function<void(BRVPreferencesAppController&)> body);

    BRVPreferencesAppController& m_app;
    std::vector<vyra::EventCenter::TokenPtr> m_observations;
};
