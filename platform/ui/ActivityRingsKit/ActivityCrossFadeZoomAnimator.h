#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/ViewControllerTransitioning.h"

#include <any>
#include <memory>

namespace vyra {

class ActivityCrossFadeZoomAnimator;

// A screen taking part in a zoom: it hands the animator its small view (the grid's badge) or its large one
// (the detail's badge).
class ActivityZoomTransitionSupport {
public:
    virtual ~ActivityZoomTransitionSupport() = default;
    virtual void setUpForZoomTransitionAnimator(ActivityCrossFadeZoomAnimator& animator) = 0;
};

// Zooms a picture between a small view on one screen and a large view on the other while the screens
// cross-fade: up from small to large on the push, down on the pop. Without a small view (it scrolled away or
// its screen changed) the screens only cross-fade.
class ActivityCrossFadeZoomAnimator : public ViewControllerAnimatedTransitioning,
                                      public std::enable_shared_from_this<ActivityCrossFadeZoomAnimator> {
public:
    static constexpr double kDuration = 0.4;

    ActivityCrossFadeZoomAnimator(bool zoomingUp, std::any context, std::weak_ptr<ActivityZoomTransitionSupport> small,
        std::weak_ptr<ActivityZoomTransitionSupport> large);

    bool isZoomingUp() const { return m_zoomingUp; }
    const std::any& context() const { return m_context; }
    void setSmallView(std::shared_ptr<View> view) { m_smallView = std::move(view); }
    void setLargeView(std::shared_ptr<View> view) { m_largeView = std::move(view); }
    const std::shared_ptr<View>& smallView() const { return m_smallView; }
    const std::shared_ptr<View>& largeView() const { return m_largeView; }
    // The picture that flew (none when only the screens faded).
    const std::shared_ptr<ImageView>& zoomingView() const { return m_zoomingView; }

    double transitionDuration(const ViewControllerTransitionContext&) override { return kDuration; }
    void animateTransition(const std::shared_ptr<ViewControllerTransitionContext>& context) override;

private:
    bool m_zoomingUp;
    std::any m_context;
    std::weak_ptr<ActivityZoomTransitionSupport> m_smallSupport;
    std::weak_ptr<ActivityZoomTransitionSupport> m_largeSupport;
    std::shared_ptr<View> m_smallView;
    std::shared_ptr<View> m_largeView;
    std::shared_ptr<ImageView> m_zoomingView;
};

}
