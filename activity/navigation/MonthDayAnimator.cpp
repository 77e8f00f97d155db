/*
 * Runs the change between the month calendar and the day pages, expanding the week palette on the
 * way in and collapsing it on the way back. The reverse flag must be set before animateTransition,
 * which adds the arriving view and hands over to push or pop; both finish by completing the
 * context. A null palette is allowed, and the pages and calendar then fade without it.
 */
#include "activity/navigation/MonthDayAnimator.h"

#include "activity/app/FitnessModel.h"
#include "activity/navigation/PaletteViewController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

using namespace vyra;

namespace {

// A spring that settles without overshoot over the whole duration.
constexpr double kSpringDamping = 1.0;

}

MonthDayAnimator::MonthDayAnimator(
    std::shared_ptr<PaletteViewController> paletteVC, std::shared_ptr<FitnessModel> model)
    : m_paletteVC(std::move(paletteVC))
    , m_model(std::move(model))
{
}

void MonthDayAnimator::animateTransition(const std::shared_ptr<ViewControllerTransitionContext>& context)
{
    auto to = context->toViewController()->view();
    context->containerView()->addSubview(to);
    // Starts transparent; push and pop both bring it to 1 inside their spring.
    to->setAlpha(0);
    if (m_reverse)
        pop(context);
    else
        push(context);
}

void MonthDayAnimator::push(const std::shared_ptr<ViewControllerTransitionContext>& context)
{
    auto month = context->fromViewController();
    auto pages = context->toViewController()->view();
    if (auto title = month->navigationItem()->titleView()) {
        View::animate(kDuration, [title] {
            Rect frame = title->frame();
            frame.origin.x = kTitleViewX;
            title->setFrame(frame);
        });
    }
    // The blocks hold their own reference to the palette, so they do not depend on this object
    // while they run.
    auto palette = m_paletteVC;
    if (palette)
        palette->setWeekScrollViewHidden(true);
    View::animateWithSpring(
        kDuration, 0, kSpringDamping, 0, ViewAnimationOptions::kCurveEaseInOut,
        [palette, pages] {
            if (palette)
                palette->setIsExpanded(true);
            pages->setAlpha(1);
        },
        [palette, context](bool) {
            // The week scroll view stays hidden while the palette grows and appears once it has
            // its full size.
            if (palette)
                palette->setWeekScrollViewHidden(false);
            context->completeTransition(true);
        });
}

void MonthDayAnimator::pop(const std::shared_ptr<ViewControllerTransitionContext>& context)
{
    auto pages = context->fromViewController()->view();
    auto month = context->toViewController()->view();
    auto palette = m_paletteVC;
    // The visible change starts a moment in; the duration stays the whole 0.91 s.
    View::animate(
        kPopDelay, [] {},
        [palette, pages, month, context](bool) {
            // Runs after kPopDelay, the empty animation above serving as a timer, so the week
            // scroll view stays as it was until the fade starts.
            if (palette)
                palette->setWeekScrollViewHidden(true);
            View::animateWithSpring(
                kDuration, 0, kSpringDamping, 0,
                ViewAnimationOptions::kCurveEaseInOut | ViewAnimationOptions::kAllowUserInteraction,
                [palette, pages, month] {
                    pages->setAlpha(0);
                    if (palette)
                        palette->setIsExpanded(false);
                    month->setAlpha(1);
                },
                [context](bool) { context->completeTransition(true); });
        });
}
