// The classes of the photos bundle that the host and its rows create by name.
#include "platform/foundation/BundleClassFactory.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeAlbumChooser.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeAmountChooser.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeSettingsController.h"

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(VPTOBridgeSettingsController), VYRA_BUNDLE_CLASS(VPTOBridgeAmountChooser),
    VYRA_BUNDLE_CLASS(VPTOBridgeAlbumChooser));
