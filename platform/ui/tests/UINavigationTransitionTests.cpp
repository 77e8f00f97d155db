/*
 * Checks custom push and pop animations that a navigation controller's delegate supplies. For each
 * transition here the delegate is asked for an animator: FadeAnimator is used between A and B, and
 * a null answer means the default transition. A custom transition lasts until the animator reports
 * completion through its context, so the tests move the clock by the animator's 0.5 seconds or by
 * kTransitionDuration and compare the callbacks logged in between.
 */
#include "UIToolkitTestSupport.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

using vyra::testing::Log;

// Fades the incoming view in over its own duration; remembers what it was given.
struct FadeAnimator : ViewControllerAnimatedTransitioning {
    // Has to match the duration passed to View::animate below. The fade's own completion is what
    // ends the transition.
    double transitionDuration(const ViewControllerTransitionContext&) override { return 0.5; }
    // The animator puts the incoming view into the container itself and must call
    // completeTransition, or the controller would stay in transition. The context is stored first,
    // so a test can examine it after the animation is over.
    void animateTransition(const std::shared_ptr<ViewControllerTransitionContext>& context) override
    {
        contexts.push_back(context);
        auto to = context->toViewController()->view();
        context->containerView()->addSubview(to);
        // Set outside the animation block, so that the fade has a start value of 0 to run from.
        to->setAlpha(0);
        View::animate(
            0.5, [to] { to->setAlpha(1); }, [context](bool) { context->completeTransition(true); });
    }
    std::vector<std::shared_ptr<ViewControllerTransitionContext>> contexts;
};

// Custom only between the two controllers it names; the default everywhere else.
struct ChoosingDelegate : NavigationControllerDelegate {
    // Matches the pair in both directions, so the push from A to B and the pop back share one
    // animator. The operation is recorded before the choice is made, which means requests answered
    // with null are listed too.
    ViewControllerAnimatedTransitioningPtr navigationControllerAnimationControllerForOperation(NavigationController&,
        NavigationControllerOperation operation, const std::shared_ptr<ViewController>& from,
        const std::shared_ptr<ViewController>& to) override
    {
        operations.push_back(operation);
        bool between = (from == a && to == b) || (from == b && to == a);
        return between ? animator : nullptr;
    }
    // Filled in by showStack. They have to be set before the first push, since the choice compares
    // against them.
    std::shared_ptr<ViewController> a, b;
    std::shared_ptr<FadeAnimator> animator = std::make_shared<FadeAnimator>();
    std::vector<NavigationControllerOperation> operations;
};

class UINavigationTransition : public vyra::testing::UIToolkitTest {
protected:
    // A shown stack on A whose delegate animates between A and B.
    std::shared_ptr<NavigationController> showStack()
    {
        a = make("A"), b = make("B"), c = make("C");
        auto nav = NavigationController::createWithRootViewController(a);
        delegate->a = a, delegate->b = b;
        nav->setDelegate(delegate);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        return nav;
    }
    std::shared_ptr<ViewController> a, b, c;
    // Kept by the fixture so that tests can read the recorded operations and contexts.
    std::shared_ptr<ChoosingDelegate> delegate = std::make_shared<ChoosingDelegate>();
};

}

TEST_F(UINavigationTransition, TheDelegatesAnimatorRunsPushAndPopUntilItCompletes)
{
    auto nav = showStack();
    take();

    nav->pushViewController(b, true);
    // A later line indexes the contexts, so a missing animator call has to end the test here.
    ASSERT_EQ(delegate->animator->contexts.size(), 1u);
    // Refers to an element inside the vector, which may move its elements when another context is
    // added. It is read only before the second custom transition begins.
    auto& push = delegate->animator->contexts[0];
    EXPECT_EQ(push->fromViewController(), a);
    EXPECT_EQ(push->toViewController(), b);
    EXPECT_EQ(push->containerView(), nav->view());
    EXPECT_EQ(b->view()->superview(), nav->view());
    // Longer than the default transition: only the animator's completion ends it.
    env.advance(kTransitionDuration + 0.01);
    // The default duration has passed, but the 0.5 second fade is still running.
    EXPECT_TRUE(nav->isInTransition());
    EXPECT_EQ(take(), (Log { "B didLoad", "A willDisappear", "B willAppear" }));
    env.advance(0.5);
    EXPECT_FALSE(nav->isInTransition());
    EXPECT_TRUE(push->isCompleted());
    EXPECT_EQ(take(), (Log { "A didDisappear", "B didAppear" }));
    EXPECT_EQ(a->viewIfLoaded()->superview(), nullptr);

    // Another pair takes the default transition.
    nav->pushViewController(c, true);
    env.advance(kTransitionDuration);
    EXPECT_FALSE(nav->isInTransition());
    // Still one context: the push to C took the default path and did not reach the animator. The
    // pop from C back to B does the same.
    EXPECT_EQ(delegate->animator->contexts.size(), 1u);
    nav->popViewControllerAnimated(true);
    env.advance(kTransitionDuration);
    EXPECT_EQ(delegate->animator->contexts.size(), 1u);

    nav->popViewControllerAnimated(true);
    ASSERT_EQ(delegate->animator->contexts.size(), 2u);
    // On the pop the two roles are swapped: B is the outgoing controller and A the incoming one.
    EXPECT_EQ(delegate->animator->contexts[1]->fromViewController(), b);
    EXPECT_EQ(delegate->animator->contexts[1]->toViewController(), a);
    env.advance(0.5);
    EXPECT_FALSE(nav->isInTransition());
    EXPECT_EQ(nav->topViewController(), a);
    // Four entries against two contexts: the delegate was asked for the default transitions as
    // well.
    EXPECT_EQ(delegate->operations,
        (std::vector<NavigationControllerOperation> { NavigationControllerOperation::Push,
            NavigationControllerOperation::Push, NavigationControllerOperation::Pop,
            NavigationControllerOperation::Pop }));
}

TEST_F(UINavigationTransition, ANewTransitionEndsARunningCustomOneAndALateCompletionIsIgnored)
{
    auto nav = showStack();
    nav->pushViewController(b, true);
    take();
    // B's fade has just started. An unanimated push has to finish it first, so that A and B get
    // their "did" callbacks before C is loaded.
    nav->pushViewController(c, false);
    EXPECT_EQ(take(),
        (Log { "A didDisappear", "B didAppear", "C didLoad", "B willDisappear", "C willAppear", "B didDisappear",
            "C didAppear" }));
    // Takes the clock to the end of B's fade, whose block then calls completeTransition on a
    // transition that is already over. No callback may be logged twice, and C has to stay on top.
    env.advance(0.5);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(nav->topViewController(), c);
}
