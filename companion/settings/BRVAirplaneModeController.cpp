/*
 * Loads airplane-mode rows from a list file and, without needing a pane, reads from the active
 * watch's preferences whether mirroring is on.
 */
#include "companion/settings/BRVAirplaneModeController.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/ui/ClassRegistry.h"

using namespace vyra;

VYRA_REGISTER_CLASS(BRVAirplaneModeController);

BRVAirplaneModeController::BRVAirplaneModeController()
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
}

SpecifierList BRVAirplaneModeController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    return loadSpecifiersFromListFile("AirplaneMode");
}

bool BRVAirplaneModeController::isMirroring()
{
    // Synchronizing comes before the read so that the answer reflects the current stored value.
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.vesk");
    (void)accessor->synchronize();
    Value stored = accessor->objectForKey("mirror-airplane");
    // The type is checked before conversion, so a stored number 1 still gives false.
    return stored.isBool() && stored.toBool();
}
