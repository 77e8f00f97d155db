// The classes of the messages bundle that the host and its rows create by name.
#include "platform/foundation/BundleClassFactory.h"
#include "plugins/Tallisk/QYBSDefaultRepliesViewController.h"
#include "plugins/Tallisk/QYBSSettingsAppController.h"

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(QYBSSettingsAppController), VYRA_BUNDLE_CLASS(QYBSDefaultRepliesViewController));
