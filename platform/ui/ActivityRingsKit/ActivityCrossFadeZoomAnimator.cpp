/*
 * Runs a screen transition that cross-fades two views while a temporary image view flies between a
 * small and a large frame. Each support is called back during animateTransition() and is expected
 * to set its view on the animator; the frames are then converted to the container's coordinates.
 * The real views stay hidden during the flight, and the completion handler shows them again,
 * removes the temporary one and ends the transition.
 */
#include "platform/ui/ActivityRingsKit/ActivityCrossFadeZoomAnimator.h"

#include "platform/ui/ViewController.h"

namespace vyra {

ActivityCrossFadeZoomAnimator::ActivityCrossFadeZoomAnimator(bool zoomingUp, std::any context,
    std::weak_ptr<ActivityZoomTransitionSupport> small, std::weak_ptr<ActivityZoomTransitionSupport> large)
    : m_zoomingUp(zoomingUp)
    , m_context(std::move(context))
    , m_smallSupport(std::move(small))
    , m_largeSupport(std::move(large))
{
}

void ActivityCrossFadeZoomAnimator::animateTransition(const std::shared_ptr<ViewControllerTransitionContext>& context)
{
    auto container = context->containerView();
    auto from = context->fromViewController()->view();
    auto to = context->toViewController()->view();
    container->addSubview(to);
    to->setAlpha(0);
    // Laid out before the supports are asked, so frames read from the incoming screen are up to
    // date.
    to->layoutIfNeeded();
    // Views left from an earlier run are dropped; a support that has gone or sets nothing leaves
    // null, and only the fade runs.
    m_smallView.reset();
    m_largeView.reset();
    if (auto small = m_smallSupport.lock())
        small->setUpForZoomTransitionAnimator(*this);
    if (auto large = m_largeSupport.lock())
        large->setUpForZoomTransitionAnimator(*this);

    auto smallImage = std::dynamic_pointer_cast<ImageView>(m_smallView);
    auto largeImage = std::dynamic_pointer_cast<ImageView>(m_largeView);
    m_zoomingView.reset();
    if (m_smallView && m_largeView && m_smallView->window() && m_largeView->superview()) {
        Rect smallFrame = m_smallView->superview()->convertRectToView(m_smallView->frame(), container.get());
        Rect largeFrame = m_largeView->superview()->convertRectToView(m_largeView->frame(), container.get());
        // The large view's picture is preferred, in both directions; the small one's is used when
        // the large view has none.
        auto picture
            = (largeImage && largeImage->image()) ? largeImage->image() : (smallImage ? smallImage->image() : nullptr);
        m_zoomingView = std::make_shared<ImageView>(picture);
        m_zoomingView->setContentMode(ContentMode::ScaleAspectFit);
        m_zoomingView->setFrame(m_zoomingUp ? smallFrame : largeFrame);
        container->addSubview(m_zoomingView);
        m_smallView->setHidden(true);
        m_largeView->setHidden(true);
        Rect end = m_zoomingUp ? largeFrame : smallFrame;
        auto zooming = m_zoomingView;
        View::animate(kDuration, [zooming, end] { zooming->setFrame(end); });
    }
    // The completion handler's copy keeps the animator alive until the animation ends.
    // shared_from_this() needs the animator to be owned by a shared_ptr already.
    auto self = shared_from_this();
    View::animate(
        kDuration,
        [from, to] {
            to->setAlpha(1);
            from->setAlpha(0);
        },
        [self, context, from](bool finished) {
            // The outgoing view gets its alpha back, or it would be invisible when shown again.
            from->setAlpha(1);
            if (self->m_zoomingView)
                self->m_zoomingView->removeFromSuperview();
            if (self->m_smallView)
                self->m_smallView->setHidden(false);
            if (self->m_largeView)
                self->m_largeView->setHidden(false);
            context->completeTransition(finished);
        });
}

}
