#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vyra {
class NavigationController;
}

class BRVSetupController;

// What the application object asks of the setup flow driver while the flow is shown. The app wraps its
// BRVSetupController in one; tests put a recording stand-in in its place (BRVPreferencesAppController::
// setSetupFlowFactoryForTesting).
class BRVSetupFlow {
public:
    virtual ~BRVSetupFlow() = default;

    virtual std::shared_ptr<vyra::NavigationController> navigationController() = 0;
    virtual void run() = 0;
    virtual bool hasStartedPairing() = 0;
    virtual void resetAnimated(bool animated) = 0;
    virtual void gandleControllerCancelAnyHold() = 0;
    // Reason 1: wrong PIN; 0: generic.
    virtual void displayPairingFailureAlertForReasonWithCompletion(uint64_t reason, std::function<void()> completion)
        = 0;
    virtual void displayGenericPairingFailureAlertWithCompletion(std::function<void()> completion) = 0;
    // The driver behind this flow (none for a stand-in).
    virtual std::shared_ptr<BRVSetupController> setupController() const { return nullptr; }
};

using BRVSetupFlowPtr = std::shared_ptr<BRVSetupFlow>;
