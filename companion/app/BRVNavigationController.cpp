/*
 * Builds a navigation controller whose root is set without animation; a null root leaves its stack
 * untouched.
 */
#include "companion/app/BRVNavigationController.h"

std::shared_ptr<BRVNavigationController> BRVNavigationController::createWithRootViewController(
    std::shared_ptr<vyra::ViewController> root)
{
    auto navigation = std::make_shared<BRVNavigationController>();
    if (root)
        navigation->setViewControllers({ std::move(root) }, false);
    return navigation;
}
