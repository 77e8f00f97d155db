/*
 * Puts the layout pane inside a navigation controller. didCreate must run first, since it makes
 * the pane and installs it as the only page; a reset, called directly or by its name in the method
 * table, is then forwarded to the pane.
 */
#include "layout-editor/MRWUILayoutNavController.h"

#include "platform/foundation/BundleClassFactory.h"

void MRWUILayoutNavController::didCreate()
{
    m_layoutViewController = MRWUILayoutViewController::create();
    setViewControllers({ m_layoutViewController }, false);
}

const vyra::MethodTable& MRWUILayoutNavController::classMethodTable()
{
    static const vyra::MethodTable table = [] {
        vyra::MethodTable methods("MRWUILayoutNavController");
        methods.add("resetIconPositions", &MRWUILayoutNavController::resetIconPositions);
        return methods;
    }();
    return table;
}

void MRWUILayoutNavController::resetIconPositions()
{
    if (m_layoutViewController)
        m_layoutViewController->resetIconPositions();
}

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(MRWUILayoutNavController), VYRA_BUNDLE_CLASS(MRWUILayoutViewController));
