/*
 * Supplies the app's own picture and animated icon to the base class, which asks for them through
 * these two overrides.
 */
#include "companion/setup/update/BRVSoftwareUpdateTitleCell.h"

#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/flow/BRVWatchView.h"
#include "companion/setup/update/BRVSoftwareUpdateAnimatedIcon.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/WatchAttributeController.h"

using namespace vyra;

ImagePtr BRVSoftwareUpdateTitleCell::gearBackgroundImage()
{
    auto devices = PairedWatchRegistry::sharedInstance()->allDevices();
    auto& attributes = WatchAttributeController::shared();
    // The first watch in the registry decides the material; with none, the device is set to null.
    // The attribute controller is shared, so this choice stays in force after the call.
    attributes.setDevice(devices.empty() ? nullptr : devices.front());
    auto name = WatchAttributeController::resourceNameForBaseName(
        BRVDeviceAssetName("Watch-SU"), attributes.material(), 0, WatchAttributeController::kAttributeMaterial);
    return BRVDeviceImageNamed(name);
}

std::shared_ptr<SoftwareUpdateAnimatedIcon> BRVSoftwareUpdateTitleCell::newSoftwareUpdateAnimatedIconWithFrame(
    const Rect& frame)
{
    return std::make_shared<BRVSoftwareUpdateAnimatedIcon>(frame);
}
