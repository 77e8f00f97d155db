// The classes the settings host makes from this bundle by name.
#include "MFVeskBridgeSettingsListController.h"
#include "platform/foundation/BundleClassFactory.h"

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(MFVeskBridgeSettingsListController));
