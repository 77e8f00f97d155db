#pragma once

#include "platform/foundation/Object.h"

#include <functional>
#include <memory>

namespace vyra {

class View;
class ViewController;

enum class NavigationControllerOperation { None, Push, Pop };

// What a custom transition works with: the controller going, the one coming, the view both are shown in, and
// the call that ends the transition. The controller that runs the transition keeps the context until then.
//
//   void animateTransition(const std::shared_ptr<ViewControllerTransitionContext>& context) override
//   {
//       auto to = context->toViewController()->view();
//       context->containerView()->addSubview(to);
//       to->setAlpha(0);
//       View::animate(0.3, [to] { to->setAlpha(1); }, [context](bool) { context->completeTransition(true); });
//   }
class ViewControllerTransitionContext : public Object {
public:
    ViewControllerTransitionContext(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
        std::shared_ptr<View> container, std::function<void(bool)> completion);
    std::string className() const override { return "ViewControllerTransitionContext"; }

    const std::shared_ptr<ViewController>& fromViewController() const { return m_from; }
    const std::shared_ptr<ViewController>& toViewController() const { return m_to; }
    const std::shared_ptr<View>& containerView() const { return m_container; }
    // Ends the transition (the first call counts; later ones are ignored).
    void completeTransition(bool finished);
    bool isCompleted() const { return m_completed; }

private:
    std::shared_ptr<ViewController> m_from;
    std::shared_ptr<ViewController> m_to;
    std::shared_ptr<View> m_container;
    std::function<void(bool)> m_completion;
    bool m_completed = false;
};

// A custom push or pop, handed out by a navigation controller's delegate.
class ViewControllerAnimatedTransitioning {
public:
    virtual ~ViewControllerAnimatedTransitioning() = default;
    virtual double transitionDuration(const ViewControllerTransitionContext& context) = 0;
    // Must end with the context's completeTransition.
    virtual void animateTransition(const std::shared_ptr<ViewControllerTransitionContext>& context) = 0;
};

using ViewControllerAnimatedTransitioningPtr = std::shared_ptr<ViewControllerAnimatedTransitioning>;

}
