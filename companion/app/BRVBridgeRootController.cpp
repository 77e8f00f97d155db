/*
 * Prepares panes before they enter the navigation stack, whether set as a whole or pushed singly.
 * Both paths go through setupControllerForToolbar first and then hand over to the base class.
 */
#include "companion/app/BRVBridgeRootController.h"

#include "platform/ui/ListController.h"
#include "platform/ui/SettingsController.h"

void BRVBridgeRootController::setupControllerForToolbar(const std::shared_ptr<vyra::ViewController>& controller)
{
    // A null controller is tolerated here, and the toolbar is hidden all the same.
    if (controller)
        controller->setHidesBottomBarWhenPushed(false);
    setToolbarHidden(true);
}

void BRVBridgeRootController::setViewControllers(
    std::vector<std::shared_ptr<vyra::ViewController>> controllers, bool animated)
{
    for (const auto& controller : controllers)
        setupControllerForToolbar(controller);
    // Taken before the move below, which gives the vector away. With an empty list it stays null,
    // the cast fails and no parent is set.
    std::shared_ptr<vyra::ViewController> first = controllers.empty() ? nullptr : controllers.front();
    vyra::ListRootController::setViewControllers(std::move(controllers), animated);
    if (auto settings = std::dynamic_pointer_cast<vyra::SettingsController>(first))
        settings->setParentController(rootListController());
}

void BRVBridgeRootController::pushViewController(const std::shared_ptr<vyra::ViewController>& controller, bool animated)
{
    setupControllerForToolbar(controller);
    vyra::ListRootController::pushViewController(controller, animated);
    // A push without animation is on the stack before this call returns.
    if (!animated && isInTransition())
        finishTransition();
}
