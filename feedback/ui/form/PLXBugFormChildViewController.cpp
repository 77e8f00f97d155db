/*
 * Pops the top controller of the navigation stack in the split view's first column, and does
 * nothing without such a stack.
 */
#include "feedback/ui/form/PLXBugFormChildViewController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"

void PLXBugFormChildViewController::popFirstColumn()
{
    auto split = splitViewController();
    if (!split || split->viewControllers().empty())
        return;
    if (auto first = std::dynamic_pointer_cast<vyra::NavigationController>(split->viewControllers().front()))
        first->popViewControllerAnimated(true);
}
