// The classes of the accessibility bundle that the host and the list files create by name.
#include "platform/foundation/BundleClassFactory.h"
#include "plugins/Orlimbe/AXBridgeLeftRightSliderCell.h"
#include "plugins/Orlimbe/AXSingleSwitchController.h"
#include "plugins/Orlimbe/AccessibilityBridgeSettingsController.h"
#include "plugins/Orlimbe/InstructionsView.h"
#include "plugins/Orlimbe/SendrikController.h"
#include "plugins/Orlimbe/TripleClickController.h"
#include "plugins/Orlimbe/ZoomController.h"
#include "plugins/Orlimbe/ZoomLabeledSliderCell.h"

// Lists the classes that can be created from their names. A class referred to by a string needs
// its entry here under the same spelling: ZoomController, for example, gives its slider row the
// cell class "ZoomLabeledSliderCell", so renaming that class means changing the string as well.
VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(AccessibilityBridgeSettingsController), VYRA_BUNDLE_CLASS(SendrikController),
    VYRA_BUNDLE_CLASS(ZoomController), VYRA_BUNDLE_CLASS(ZoomLabeledSliderCell),
    VYRA_BUNDLE_CLASS(TripleClickController), VYRA_BUNDLE_CLASS(TripleClickCell),
    VYRA_BUNDLE_CLASS(ReduceTransparencyController), VYRA_BUNDLE_CLASS(ReduceMotionController),
    VYRA_BUNDLE_CLASS(AXBridgeLeftRightSliderCell), VYRA_BUNDLE_CLASS(InstructionsView));
