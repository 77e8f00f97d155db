// The classes of the touch-friends bundle that the host and its rows create by name.
#include "platform/foundation/BundleClassFactory.h"
#include "plugins/QJSettings/QJBlockListController.h"
#include "plugins/QJSettings/QJFriendCell.h"
#include "plugins/QJSettings/QJSettingsController.h"

VYRA_BUNDLE_CLASSES(
    VYRA_BUNDLE_CLASS(QJSettingsController), VYRA_BUNDLE_CLASS(QJBlockListController), VYRA_BUNDLE_CLASS(QJFriendCell));
