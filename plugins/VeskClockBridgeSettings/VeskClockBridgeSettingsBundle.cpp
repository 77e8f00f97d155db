// The classes of the clock bundle that the host and its rows create by name.
#include "platform/foundation/BundleClassFactory.h"
#include "plugins/VeskClockBridgeSettings/VCBSCityAbbreviationEntryViewController.h"
#include "plugins/VeskClockBridgeSettings/VCBSCityAbbreviationsListViewController.h"
#include "plugins/VeskClockBridgeSettings/VCBSMainMenuViewController.h"
#include "plugins/VeskClockBridgeSettings/VCBSMonogramEntryViewController.h"

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(VCBSMainMenuViewController), VYRA_BUNDLE_CLASS(VCBSMonogramEntryViewController),
    VYRA_BUNDLE_CLASS(VCBSCityAbbreviationsListViewController),
    VYRA_BUNDLE_CLASS(VCBSCityAbbreviationEntryViewController));
