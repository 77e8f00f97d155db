/*
 * Makes navigation controllers with the dark activity bar, styled before the root is set; without
 * a root the stack is left for the caller to fill.
 */
#include "platform/ui/ActivityRingsKit/ActivityNavigationController.h"

#include "platform/ui/NavigationBar.h"

namespace vyra {

namespace {
// Nearly black and slightly see-through: white level 0.07 at alpha 0.92.
constexpr Color kActivityBarColor = Color::white(0.07, 0.92);
}

std::shared_ptr<ActivityNavigationController> ActivityNavigationController::create(std::shared_ptr<ViewController> root)
{
    auto nav = std::make_shared<ActivityNavigationController>();
    nav->applyActivityBarStyle();
    if (root)
        nav->setViewControllers({ std::move(root) }, false);
    return nav;
}

void ActivityNavigationController::applyActivityBarStyle()
{
    navigationBar()->setBarStyle(BarStyle::Black);
    navigationBar()->setBarTintColor(kActivityBarColor);
}

}
