// The bundle's entry point: the host creates the pane by its principal class's name.
#include "VZWWalboBridgeSettingsController.h"

#include "platform/foundation/BundleClassFactory.h"

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(VZWWalboBridgeSettingsController));
