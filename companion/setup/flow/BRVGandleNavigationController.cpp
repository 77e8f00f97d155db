/*
 * Runs a navigation stack whose back button the page beneath can take over. The action installed
 * at creation leads to backButtonTapped, which triggers the lower item's own action or else pops;
 * the pop override hands the result to a weakly held delegate.
 */
#include "companion/setup/flow/BRVGandleNavigationController.h"

#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TraitCollection.h"

std::shared_ptr<BRVGandleNavigationController> BRVGandleNavigationController::create()
{
    auto controller = std::make_shared<BRVGandleNavigationController>();
    // The action is stored in this controller's own bar, so it holds a weak pointer; a strong one
    // would make a cycle and keep the controller alive.
    std::weak_ptr<BRVGandleNavigationController> weak = controller;
    controller->navigationBar()->setBackAction([weak] {
        if (auto self = weak.lock())
            self->backButtonTapped();
    });
    return controller;
}

BRVGandleNavigationController::BRVGandleNavigationController() = default;

unsigned BRVGandleNavigationController::supportedInterfaceOrientations() const
{
    return vyra::InterfaceOrientationMask::kPortrait;
}

void BRVGandleNavigationController::backButtonTapped()
{
    // A back item with an action of its own runs it in place of going back.
    if (auto below = navigationBar()->backItem()) {
        if (auto item = below->backBarButtonItem(); item && item->hasAction()) {
            item->trigger();
            return;
        }
    }
    popViewControllerAnimated(true);
}

std::shared_ptr<vyra::ViewController> BRVGandleNavigationController::popViewControllerAnimated(bool animated)
{
    auto popped = ListRootController::popViewControllerAnimated(animated);
    if (auto delegate = m_gandleNavDelegate.lock())
        delegate->popViewController(popped);
    return popped;
}
