// The classes of the music bundle that the host and its rows create by name.
#include "platform/foundation/BundleClassFactory.h"
#include "plugins/VeskMusicBridgeSettings/VMBridgeLimitChooser.h"
#include "plugins/VeskMusicBridgeSettings/VMBridgePlaylistChooser.h"
#include "plugins/VeskMusicBridgeSettings/VMBridgeSettingsController.h"

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(VMBridgeSettingsController), VYRA_BUNDLE_CLASS(VMBridgeLimitChooser),
    VYRA_BUNDLE_CLASS(VMBridgePlaylistChooser));
