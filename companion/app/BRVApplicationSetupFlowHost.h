#pragma once

#include "companion/setup/flow/BRVSetupFlowHost.h"

// The running application object as the setup flow's host. Answers nothing when no application object runs.
class BRVApplicationSetupFlowHost final : public BRVSetupFlowHost {
public:
    // The host for the running app (a new adapter each call; it holds nothing).
    static std::shared_ptr<BRVSetupFlowHost> current();

    std::shared_ptr<vyra::SetupChannelController> bridgeController() const override;
    vyra::PairedWatchDevicePtr pairedPindle() const override;
    void setPairedPindle(const vyra::PairedWatchDevicePtr& device) override;
    bool isUpdatingPindleInSetupFlow() const override;
    void setIsUpdatingPindleInSetupFlow(bool value) override;
    void dismissSetupFlowCompleteAnimated(bool complete, bool animated) override;
    void resetSetupFlowAnimatedForEvent(bool animated, uint64_t event) override;
    void setSyncTrapEnabled(bool enabled) override;
    void setSyncTrapCompleted(bool completed) override;
    void resetFlowForCameraExpiry() override;
    void disagreeToTerms() override;
};
