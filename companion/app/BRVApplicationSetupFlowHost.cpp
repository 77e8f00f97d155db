/*
 * Passes the setup flow's reads, writes and commands on to the application object, which holds all
 * the state. Each call looks that object up again through shared() and checks it before use, so an
 * adapter can be kept while the application object comes or goes. Without one, reads give null or
 * false, and writes and commands are dropped with no sign to the caller.
 */
#include "companion/app/BRVApplicationSetupFlowHost.h"

#include "companion/app/BRVPreferencesAppController.h"

std::shared_ptr<BRVSetupFlowHost> BRVApplicationSetupFlowHost::current()
{
    // Two calls give two distinct objects, so hosts can't be compared by pointer, but a value set
    // through one goes to the same application object that the other reads.
    return std::make_shared<BRVApplicationSetupFlowHost>();
}

std::shared_ptr<vyra::SetupChannelController> BRVApplicationSetupFlowHost::bridgeController() const
{
    auto app = BRVPreferencesAppController::shared();
    return app ? app->bridgeController() : nullptr;
}

vyra::PairedWatchDevicePtr BRVApplicationSetupFlowHost::pairedPindle() const
{
    auto app = BRVPreferencesAppController::shared();
    return app ? app->pairedPindle() : nullptr;
}

void BRVApplicationSetupFlowHost::setPairedPindle(const vyra::PairedWatchDevicePtr& device)
{
    if (auto app = BRVPreferencesAppController::shared())
        app->setPairedPindle(device);
}

bool BRVApplicationSetupFlowHost::isUpdatingPindleInSetupFlow() const
{
    auto app = BRVPreferencesAppController::shared();
    // The && stops before the call when there is no application object, so false means either that
    // or no update running.
    return app && app->isUpdatingPindleInSetupFlow();
}

void BRVApplicationSetupFlowHost::setIsUpdatingPindleInSetupFlow(bool value)
{
    if (auto app = BRVPreferencesAppController::shared())
        app->setIsUpdatingPindleInSetupFlow(value);
}

void BRVApplicationSetupFlowHost::dismissSetupFlowCompleteAnimated(bool complete, bool animated)
{
    if (auto app = BRVPreferencesAppController::shared())
        app->dismissSetupFlowCompleteAnimated(complete, animated);
}

void BRVApplicationSetupFlowHost::resetSetupFlowAnimatedForEvent(bool animated, uint64_t event)
{
    if (auto app = BRVPreferencesAppController::shared())
        app->resetSetupFlowAnimatedForEvent(animated, event);
}

void BRVApplicationSetupFlowHost::setSyncTrapEnabled(bool enabled)
{
    if (auto app = BRVPreferencesAppController::shared())
        app->setSyncTrapEnabled(enabled);
}

void BRVApplicationSetupFlowHost::setSyncTrapCompleted(bool completed)
{
    if (auto app = BRVPreferencesAppController::shared())
        app->setSyncTrapCompleted(completed);
}

void BRVApplicationSetupFlowHost::resetFlowForCameraExpiry()
{
    if (auto app = BRVPreferencesAppController::shared())
        app->resetFlowForCameraExpiry();
}

void BRVApplicationSetupFlowHost::disagreeToTerms()
{
    if (auto app = BRVPreferencesAppController::shared())
        app->disagreeToTerms();
}
