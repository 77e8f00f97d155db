#pragma once

#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "platform/watch/PairedWatchDevice.h"

#include <cstdint>
#include <memory>

namespace vyra {
class SetupChannelController;
}

// What the setup flow driver and the welcome screen need of the application object. The app answers through
// BRVApplicationSetupFlowHost; tests give the driver a recording host of their own.
class BRVSetupFlowHost {
public:
    virtual ~BRVSetupFlowHost() = default;

    // The setup channel to the watch (begin/end the setup transaction, page pushes and pops).
    virtual std::shared_ptr<vyra::SetupChannelController> bridgeController() const = 0;
    // The watch the app works with: during setup, the watch being set up once the registry reported it.
    virtual vyra::PairedWatchDevicePtr pairedPindle() const = 0;
    virtual void setPairedPindle(const vyra::PairedWatchDevicePtr& device) = 0;
    virtual bool isUpdatingPindleInSetupFlow() const = 0;
    virtual void setIsUpdatingPindleInSetupFlow(bool value) = 0;
    virtual void dismissSetupFlowCompleteAnimated(bool complete, bool animated) = 0;
    // The one reset entry point (a BRVSetupResetEvent).
    virtual void resetSetupFlowAnimatedForEvent(bool animated, uint64_t event) = 0;
    // The finish page's sync trap: entered while the first sync runs, completed when it is done.
    virtual void setSyncTrapEnabled(bool) { }
    virtual void setSyncTrapCompleted(bool) { }
    // The camera sat too long without seeing a code.
    virtual void resetFlowForCameraExpiry() { }
    // The user disagreed to the terms: the reset with the terms-disagreed event.
    virtual void disagreeToTerms() { resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventUserDisagreedToTerms); }
};
