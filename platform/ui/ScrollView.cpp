/*
 * Scrolling here means moving the bounds origin: programmatic scrolls, simulated drags and the pan
 * gesture all end in setContentOffset, which tells the subclass and then the delegate. Nothing is
 * interpolated; an animated scroll jumps at once and reports its end later, while a sideways page
 * settles in one step after a delay. Both delayed tasks share m_animationToken, so starting
 * another or catching the page with a finger makes the earlier one do nothing. Views being dragged
 * are counted across the process to choose the main run loop's mode.
 */
#include "platform/ui/ScrollView.h"

#include "platform/runtime/RunLoop.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/PanGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {
// Starts at 1 because a token of 0 marks a view with no pending completion.
uint64_t s_nextScrollToken = 1;
// Scroll views a finger is dragging now; the run loop tracks while there is any.
int s_trackingCount = 0;
// A sideways flick faster than this (points per second) pages on however short it was.
constexpr double kPagingFlickVelocity = 300;
constexpr double kDecelerationDuration = 0.3;
}

ScrollView::ScrollView()
    : ScrollView(Rect {})
{
}

ScrollView::ScrollView(const Rect& frame)
    : View(frame)
{
    setClipsToBounds(true);
}

ScrollView::~ScrollView()
{
    // A view destroyed in mid-drag must give back its count, or the run loop would stay in
    // tracking mode.
    setTracking(false);
}

void ScrollView::setTracking(bool tracking)
{
    // Repeated calls with the same value must not count twice. The mode changes only when the
    // first view starts tracking or the last one stops.
    if (tracking == m_tracking)
        return;
    m_tracking = tracking;
    s_trackingCount += tracking ? 1 : -1;
    if (tracking && s_trackingCount == 1)
        RunLoop::main().setCurrentMode(RunLoop::kTrackingMode);
    else if (!tracking && s_trackingCount == 0)
        RunLoop::main().setCurrentMode(RunLoop::kDefaultMode);
}

void ScrollView::notifyDidScroll()
{
    contentOffsetDidChange();
    if (auto delegate = m_scrollDelegate.lock())
        delegate->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset)
{
    Rect b = bounds();
    // An unchanged offset sends no scroll notification, so a delegate that sets the same offset
    // again from its callback does not recurse.
    if (b.origin == offset)
        return;
    b.origin = offset;
    setBounds(b);
    notifyDidScroll();
}

void ScrollView::setContentOffsetAnimated(Point offset, bool animated)
{
    // Clearing the token first cancels a pending completion, even when this call isn't animated.
    m_animationToken = 0;
    setContentOffset(offset);
    if (!animated || !View::areAnimationsEnabled())
        return;
    uint64_t token = s_nextScrollToken++;
    m_animationToken = token;
    // The task holds the view weakly, so a pending completion doesn't prolong its life.
    // shared_from_this requires the view to be owned by a shared_ptr.
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
    TaskQueues::main()->asyncAfter(0.3, [weak, token] {
        auto self = weak.lock();
        if (!self || self->m_animationToken != token)
            return;
        self->m_animationToken = 0;
        if (auto delegate = self->m_scrollDelegate.lock())
            delegate->scrollViewDidEndScrollingAnimation(*self);
    });
}

void ScrollView::setContentSize(Size size)
{
    m_contentSize = size;
    setNeedsDisplay();
}

void ScrollView::setContentInset(EdgeInsets insets)
{
    m_contentInset = insets;
}

Point ScrollView::minimumContentOffset() const
{
    return { -m_contentInset.left, -m_contentInset.top };
}

Point ScrollView::maximumContentOffset() const
{
    Point min = minimumContentOffset();
    double maxX = m_contentSize.width + m_contentInset.right - bounds().width();
    double maxY = m_contentSize.height + m_contentInset.bottom - bounds().height();
    // The maximum never falls below the minimum, which std::clamp requires. With content 300 high,
    // bounds 500 and a top inset of 20, the raw maximum is -200, so both limits become -20.
    return { std::max(min.x, maxX), std::max(min.y, maxY) };
}

Point ScrollView::clampedContentOffset(Point offset) const
{
    Point min = minimumContentOffset(), max = maximumContentOffset();
    return { std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y) };
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    Rect b = bounds();
    Point offset = b.origin;
    double visibleTop = b.y() + m_contentInset.top, visibleBottom = b.maxY() - m_contentInset.bottom;
    if (rect.maxY() > visibleBottom)
        offset.y += rect.maxY() - visibleBottom;
    // Checked after the bottom edge so that the top wins for a rectangle taller than the view.
    // With no insets, a view 400 high at offset 0 and a rectangle from 100 to 700, the bottom test
    // gives 300, then this one pulls it back to 100.
    if (rect.minY() < visibleTop + (offset.y - b.y()))
        offset.y = rect.minY() - m_contentInset.top;
    if (rect.maxX() > b.maxX())
        offset.x += rect.maxX() - b.maxX();
    if (rect.minX() < offset.x)
        offset.x = rect.minX();
    setContentOffsetAnimated(clampedContentOffset(offset), animated);
}

void ScrollView::dragBy(double dx, double dy)
{
    if (!m_scrollEnabled)
        return;
    // Keeps the view alive if a delegate callback drops the last outside reference.
    auto keep = shared_from_this();
    auto delegate = m_scrollDelegate.lock();
    m_dragging = true;
    if (delegate)
        delegate->scrollViewWillBeginDragging(*this);
    Point target = clampedContentOffset({ contentOffset().x + dx, contentOffset().y + dy });
    if (m_pagingEnabled && bounds().height() > 0 && m_contentSize.height > bounds().height()) {
        double page = bounds().height();
        // Rounds to the nearest page: with pages of 400, a target of 650 becomes 800. The second
        // clamp is needed because the content's end need not fall on a page boundary.
        target.y = std::round(target.y / page) * page;
        target = clampedContentOffset(target);
    }
    // The target is passed by reference, so the offset set next is whatever the delegate leaves in
    // it.
    if (delegate)
        delegate->scrollViewWillEndDraggingWithVelocityTargetContentOffset(*this, { 0, 0 }, target);
    setContentOffset(target);
    m_dragging = false;
    endDraggingOnPage(0);
}

void ScrollView::endDraggingOnPage(double velocityX)
{
    auto delegate = m_scrollDelegate.lock();
    double page = bounds().width();
    bool sideways = m_pagingEnabled && page > 0 && m_contentSize.width > page;
    Point target = contentOffset();
    if (sideways) {
        // Position in pages. A finger moving left has negative velocity and raises the offset,
        // hence the ceiling. With pages of 320 and an offset of 400 this is 1.25: a fast left
        // flick goes to 640, while a fast right flick or a slow release goes to 320.
        double at = target.x / page;
        if (velocityX < -kPagingFlickVelocity)
            target.x = std::ceil(at) * page;
        else if (velocityX > kPagingFlickVelocity)
            target.x = std::floor(at) * page;
        else
            target.x = std::round(at) * page;
        target = clampedContentOffset(target);
    }
    // Without sideways paging, or already resting on a page, the drag ends here with no
    // deceleration callbacks.
    if (!sideways || target == contentOffset()) {
        if (delegate)
            delegate->scrollViewDidEndDraggingWillDecelerate(*this, false);
        return;
    }
    m_decelerating = true;
    if (delegate) {
        delegate->scrollViewDidEndDraggingWillDecelerate(*this, true);
        delegate->scrollViewWillBeginDecelerating(*this);
    }
    uint64_t token = s_nextScrollToken++;
    m_animationToken = token;
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
    TaskQueues::main()->asyncAfter(kDecelerationDuration, [weak, token, target] {
        auto self = weak.lock();
        if (!self || self->m_animationToken != token)
            return;
        self->m_animationToken = 0;
        // Set while m_decelerating is still true, so scroll callbacks can tell this move from a
        // drag.
        self->setContentOffset(target);
        self->m_decelerating = false;
        if (auto delegate = self->m_scrollDelegate.lock())
            delegate->scrollViewDidEndDecelerating(*self);
    });
}

void ScrollView::scrollToTop()
{
    if (auto delegate = m_scrollDelegate.lock()) {
        if (!delegate->scrollViewShouldScrollToTop(*this))
            return;
    }
    setContentOffset({ contentOffset().x, -m_contentInset.top });
    // Locked again because the delegate may have gone away while the offset change was being
    // reported.
    if (auto delegate = m_scrollDelegate.lock())
        delegate->scrollViewDidScrollToTop(*this);
}

std::shared_ptr<PanGestureRecognizer> ScrollView::panGestureRecognizer()
{
    if (!m_pan) {
        // The view owns the recognizer, which owns this action; a strong capture would form a
        // cycle and leak both.
        std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
        m_pan = std::make_shared<PanGestureRecognizer>();
        // Holds the previous translation between calls of the action, since each event carries the
        // total and not the step.
        auto last = std::make_shared<Point>();
        m_pan->addAction([weak, last](GestureRecognizer& g) {
            auto self = weak.lock();
            if (!self || !self->m_scrollEnabled)
                return;
            auto& pan = static_cast<PanGestureRecognizer&>(g);
            Point t = pan.translationInView(nullptr);
            auto delegate = self->m_scrollDelegate.lock();
            switch (g.state()) {
            case GestureRecognizerState::Began:
                *last = t;
                // A finger catches a decelerating page where it is.
                self->m_animationToken = 0;
                self->m_decelerating = false;
                self->m_dragging = true;
                self->setTracking(true);
                if (delegate)
                    delegate->scrollViewWillBeginDragging(*self);
                break;
            case GestureRecognizerState::Changed: {
                Point o = self->contentOffset();
                // The offset moves against the finger: if the translation goes from 10 to 30, the
                // offset drops by 20. Each step starts from the clamped offset, so reversing at an
                // edge moves the content at once.
                o.x -= t.x - last->x;
                o.y -= t.y - last->y;
                *last = t;
                Point clamped = self->clampedContentOffset(o);
                // Content that fits the width keeps its horizontal offset during a vertical drag.
                if (self->m_contentSize.width <= self->bounds().width() && !self->m_alwaysBounceHorizontal)
                    clamped.x = self->contentOffset().x;
                self->setContentOffset(clamped);
                break;
            }
            case GestureRecognizerState::Ended:
            case GestureRecognizerState::Cancelled:
                self->m_dragging = false;
                // Tracking is released before the delegate hears that the drag ended.
                self->setTracking(false);
                self->endDraggingOnPage(pan.velocityInView(nullptr).x);
                break;
            default:
                break;
            }
        });
        addGestureRecognizer(m_pan);
    }
    return m_pan;
}

}
