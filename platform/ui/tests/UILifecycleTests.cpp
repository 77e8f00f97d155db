/*
 * Checks the order and timing of view controller appearance callbacks for navigation, presentation
 * and tab switches. The controllers from make() write their callbacks to a log, and take() returns
 * what was added since the last call, so each check covers a single step. Animated transitions end
 * on the test clock: the "did" callbacks come only after env.advance(), while unanimated ones are
 * complete when the call returns.
 */
#include "UIToolkitTestSupport.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

using vyra::testing::Log;

// Adds nothing to the toolkit fixture; it only gives these tests a suite name of their own.
class UILifecycle : public vyra::testing::UIToolkitTest { };

}

TEST_F(UILifecycle, PushAndPopRunAppearanceCallbacksInOrderAndCompleteOnTheClock)
{
    auto a = make("A");
    auto nav = NavigationController::createWithRootViewController(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    EXPECT_EQ(take(), (Log { "A didLoad", "A willAppear", "A didAppear" }));

    auto b = make("B");
    nav->pushViewController(b, true);
    // B is loaded by the push itself, and the "will" callbacks run before the call returns. The
    // "did" pair waits for the clock.
    EXPECT_EQ(take(), (Log { "B didLoad", "A willDisappear", "B willAppear" }));
    EXPECT_TRUE(nav->isInTransition());
    env.advance(kTransitionDuration);
    EXPECT_EQ(take(), (Log { "A didDisappear", "B didAppear" }));
    EXPECT_EQ(b->parentViewController(), nav);
    EXPECT_EQ(b->navigationController(), nav);

    auto popped = nav->popViewControllerAnimated(false);
    EXPECT_EQ(popped, b);
    // Without animation all four callbacks run inside the call, in the same order as an animated
    // change: both "will" first, then both "did".
    EXPECT_EQ(take(), (Log { "B willDisappear", "A willAppear", "B didDisappear", "A didAppear" }));
    EXPECT_EQ(b->parentViewController(), nullptr);
    // Only the root is left: nothing to pop.
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
}

TEST_F(UILifecycle, PushDuringATransitionFinishesTheRunningOneFirst)
{
    auto nav = NavigationController::createWithRootViewController(make("A"));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // Drops the callbacks from showing A, so the check below starts with the pushes.
    take();
    nav->pushViewController(make("B"), true);
    // The clock has not moved since B was pushed, so B's transition is still running here.
    nav->pushViewController(make("C"), true);
    env.advance(1);
    // B gets its didAppear before C is even loaded. Each controller thus sees a complete will and
    // did pair, and B never goes from willAppear straight to willDisappear.
    EXPECT_EQ(take(),
        (Log { "B didLoad", "A willDisappear", "B willAppear", "A didDisappear", "B didAppear", "C didLoad",
            "B willDisappear", "C willAppear", "B didDisappear", "C didAppear" }));
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}

// The order of the "will" pair differs by direction: the presented M comes first both when it
// appears and when it goes, ahead of the presenter A.
TEST_F(UILifecycle, FullScreenPresentationHidesThePresenterAndDismissalRestoresIt)
{
    auto a = make("A");
    window->setRootViewController(a);
    window->makeKeyAndVisible();
    take();
    auto m = make("M");
    bool presented = false, dismissed = false;
    a->presentViewController(m, true, [&] { presented = true; });
    EXPECT_EQ(take(), (Log { "M didLoad", "M willAppear", "A willDisappear" }));
    // The completion block belongs to the end of the transition, so it must not have run yet.
    EXPECT_FALSE(presented);
    env.advance(kTransitionDuration);
    EXPECT_TRUE(presented);
    EXPECT_EQ(take(), (Log { "A didDisappear", "M didAppear" }));
    // Once the presentation is over, the covered presenter's view is out of the window altogether
    // and not just hidden behind M.
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(m->presentingViewController(), a);

    // A second presentation from the same controller is refused.
    a->presentViewController(make("N"), false);
    EXPECT_EQ(a->presentedViewController(), m);
    // Clears whatever the refused attempt may have logged before the dismissal is checked.
    take();

    m->dismissViewController(false, [&] { dismissed = true; });
    // An unanimated dismissal runs its block before it returns, so no clock step is needed.
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(take(), (Log { "M willDisappear", "A willAppear", "M didDisappear", "A didAppear" }));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(a->view()->superview(), window);
}

TEST_F(UILifecycle, TabSwitchesAppearOneAndDisappearTheOther)
{
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({ make("One"), make("Two") });
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    // Only the selected tab is loaded. Two has no callbacks until it is chosen.
    EXPECT_EQ(take(), (Log { "One didLoad", "One willAppear", "One didAppear" }));
    // Works the tab bar by its visible text, as a user would, and not by setting the index on the
    // controller.
    vyra::testing::UIDriver driver(window, &env);
    EXPECT_NE(driver.screenText().find("Tab \"One\" (selected)"), std::string::npos);
    ASSERT_TRUE(driver.tap("Two").ok());
    EXPECT_EQ(
        take(), (Log { "Two didLoad", "One willDisappear", "Two willAppear", "One didDisappear", "Two didAppear" }));
    // The tap must also reach the controller's own state, not only the screen.
    EXPECT_EQ(tabs->selectedIndex(), 1u);
}
