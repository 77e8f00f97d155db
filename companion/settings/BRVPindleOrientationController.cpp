#include "companion/settings/BRVPindleOrientationController.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"

using namespace vyra;

std::string BRVPindleOrientationController::wristChoice()
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.vesk");
    (void)accessor->synchronize();
    bool right = accessor->boolForKey("wornOnRightArm");
    return ResourceBundle::mainBundle()->localizedStringForKey(
        right ? "RIGHT_HAND" : "LEFT_HAND", {}, "PindleOrientation");
}
