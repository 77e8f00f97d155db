#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace vyra {

class ScrollView;
class PanGestureRecognizer;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) { }
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    // `targetContentOffset` may be changed to make the scroll stop elsewhere.
    virtual void scrollViewWillEndDraggingWithVelocityTargetContentOffset(ScrollView&, Point, Point&) { }
    virtual void scrollViewDidEndDraggingWillDecelerate(ScrollView&, bool) { }
    virtual void scrollViewWillBeginDecelerating(ScrollView&) { }
    virtual void scrollViewDidEndDecelerating(ScrollView&) { }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) { }
    virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView&) { }
};

// A view whose bounds origin is the content offset over a larger content size. Dragging moves the offset
// within the insets; animated offset changes complete on the platform clock. While a finger drags any scroll
// view the main run loop runs in its tracking mode, so timers of the default mode wait until the drag ends.
class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;
    std::string className() const override { return "ScrollView"; }

    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    void setContentOffsetAnimated(Point offset, bool animated);
    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(EdgeInsets insets);
    EdgeInsets scrollIndicatorInsets() const { return m_scrollIndicatorInsets; }
    void setScrollIndicatorInsets(EdgeInsets insets) { m_scrollIndicatorInsets = insets; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool value) { m_bounces = value; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool value) { m_alwaysBounceVertical = value; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool value) { m_alwaysBounceHorizontal = value; }
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool value) { m_pagingEnabled = value; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalScrollIndicator; }
    void setShowsVerticalScrollIndicator(bool value) { m_showsVerticalScrollIndicator = value; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalScrollIndicator; }
    void setShowsHorizontalScrollIndicator(bool value) { m_showsHorizontalScrollIndicator = value; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool value) { m_scrollsToTop = value; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }

    std::weak_ptr<ScrollViewDelegate> scrollDelegate() const { return m_scrollDelegate; }
    void setScrollDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { m_scrollDelegate = std::move(delegate); }

    // The offsets the content can rest at (the insets allow scrolling beyond the content's edges).
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    Point clampedContentOffset(Point offset) const;
    void scrollRectToVisible(const Rect& rect, bool animated);
    // Drags the content by the given amount (as a finger would: positive dy moves content up), clamped,
    // with the delegate's dragging callbacks.
    void dragBy(double dx, double dy);
    void scrollToTop();

    std::shared_ptr<PanGestureRecognizer> panGestureRecognizer();

    std::string screenTextLine() const override { return {}; }

protected:
    virtual void contentOffsetDidChange() { }

private:
    void notifyDidScroll();
    // A drag of sideways-paging content ends on a page: the one it moved most of the way to, or the next one
    // in the direction of a flick. Moving there is a deceleration with its delegate calls.
    void endDraggingOnPage(double velocityX);
    void setTracking(bool tracking);

    Size m_contentSize;
    EdgeInsets m_contentInset;
    EdgeInsets m_scrollIndicatorInsets;
    bool m_scrollEnabled = true;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_pagingEnabled = false;
    bool m_showsVerticalScrollIndicator = true;
    bool m_showsHorizontalScrollIndicator = true;
    bool m_scrollsToTop = true;
    bool m_dragging = false;
    bool m_decelerating = false;
    bool m_tracking = false;
    uint64_t m_animationToken = 0;
    std::weak_ptr<ScrollViewDelegate> m_scrollDelegate;
    std::shared_ptr<PanGestureRecognizer> m_pan;
};

}
