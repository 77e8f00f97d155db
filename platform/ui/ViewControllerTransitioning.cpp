/*
 * Holds what a custom transition works with and runs its completion handler at most once, on the
 * first completeTransition.
 */
#include "platform/ui/ViewControllerTransitioning.h"

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace vyra {

ViewControllerTransitionContext::ViewControllerTransitionContext(std::shared_ptr<ViewController> from,
    std::shared_ptr<ViewController> to, std::shared_ptr<View> container, std::function<void(bool)> completion)
    : m_from(std::move(from))
    , m_to(std::move(to))
    , m_container(std::move(container))
    , m_completion(std::move(completion))
{
}

void ViewControllerTransitionContext::completeTransition(bool finished)
{
    if (m_completed)
        return;
    m_completed = true;
    // Moved out before the call, so the context no longer holds the handler's captures while it
    // runs.
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion(finished);
}

}
