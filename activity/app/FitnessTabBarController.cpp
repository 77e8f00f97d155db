/*
 * Asks the selected tab's controller anew on each call, so the answer follows a change of tab.
 */
#include "activity/app/FitnessTabBarController.h"

#include "platform/ui/TraitCollection.h"

using namespace vyra;

unsigned FitnessTabBarController::supportedInterfaceOrientations() const
{
    if (auto selected = selectedViewController())
        return selected->supportedInterfaceOrientations();
    return InterfaceOrientationMask::kPortrait;
}
