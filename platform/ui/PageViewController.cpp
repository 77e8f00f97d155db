/*
 * Shows one page at a time and turns it on a horizontal swipe. The pan remembers where it began
 * and, when it ends, a neighbour page is requested from the data source and shown through the same
 * setter that callers use. The new page is in place at once; an animated change only puts off its
 * completion by kTransitionDuration on the main queue. A non-zero m_transitionToken marks the
 * running change.
 */
#include "platform/ui/PageViewController.h"

#include "platform/runtime/TaskQueues.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <cmath>

namespace vyra {

void PageViewController::loadView()
{
    auto view = std::make_shared<View>();
    view->setBackgroundColor(Color::black());
    m_pan = std::make_shared<PanGestureRecognizer>();
    // The controller owns the recognizer, which owns the action; a strong capture here would close
    // a cycle and keep all of them alive.
    std::weak_ptr<PageViewController> weak = sharedAs<PageViewController>();
    // Shared cells, because the values written when the pan begins are read in a later call of the
    // action, when it ends.
    auto start = std::make_shared<Point>();
    auto inner = std::make_shared<bool>(false);
    m_pan->addAction([weak, start, inner](GestureRecognizer& g) {
        auto self = weak.lock();
        if (!self)
            return;
        auto& pan = static_cast<PanGestureRecognizer&>(g);
        if (g.state() == GestureRecognizerState::Began) {
            Point at = pan.locationInView(self->view().get());
            // The pan has already moved when it begins, so the translation is taken off to get the
            // touch-down point: at (120, 50) after moving (10, 0), the start is (110, 50).
            Point moved = pan.translationInView(self->view().get());
            *start = { at.x - moved.x, at.y - moved.y };
            *inner = self->startsInHorizontalScrollView(*start);
            return;
        }
        if (g.state() != GestureRecognizerState::Ended || *inner)
            return;
        Point t = pan.translationInView(self->view().get());
        // A mostly horizontal swipe over a third of the page turns it.
        if (std::abs(t.x) < self->view()->bounds().size.width / 3 || std::abs(t.x) < std::abs(t.y))
            return;
        // Leftward drags go forward. On a page 300 wide, (-120, 40) turns it, since 120 reaches
        // 100 and exceeds 40; (-120, 150) is too vertical.
        self->swipe(t.x < 0 ? NavigationDirection::Forward : NavigationDirection::Reverse, *start);
    });
    view->addGestureRecognizer(m_pan);
    setView(view);
}

bool PageViewController::startsInHorizontalScrollView(Point start)
{
    // A page's own horizontal scroller (a two-page panel) takes the drags that start on it.
    for (auto hit = view()->hitTest(start); hit && hit != view(); hit = hit->superview()) {
        auto scroll = std::dynamic_pointer_cast<ScrollView>(hit);
        // Content exactly as wide as the scroller cannot scroll sideways, so it doesn't claim the
        // drag.
        if (scroll && scroll->contentSize().width > scroll->bounds().size.width)
            return true;
    }
    return false;
}

void PageViewController::viewDidLayoutSubviews()
{
    for (auto& page : m_viewControllers)
        page->view()->setFrame(view()->bounds());
}

void PageViewController::show(const std::shared_ptr<ViewController>& page)
{
    // The page being shown again is skipped, so it keeps its place as child and isn't detached and
    // added anew.
    for (auto& old : m_viewControllers) {
        if (old == page)
            continue;
        old->view()->removeFromSuperview();
        old->removeFromParentViewController();
    }
    m_viewControllers = { page };
    if (page->parentViewController().get() != this)
        addChildViewController(page);
    page->view()->setFrame(view()->bounds());
    view()->addSubview(page->view());
}

void PageViewController::setViewControllersDirectionAnimatedCompletion(
    std::vector<std::shared_ptr<ViewController>> controllers, NavigationDirection direction, bool animated,
    Completion completion)
{
    // An empty list changes nothing, and the completion is not called.
    if (controllers.empty())
        return;
    loadViewIfNeeded();
    // A change still running is replaced: it reports itself unfinished.
    if (m_transitionToken)
        finishTransition(m_transitionToken, false);
    show(controllers.front());
    m_lastDirection = direction;
    if (!animated) {
        if (completion)
            completion(true);
        return;
    }
    // The timer of a replaced change still fires, but its token no longer matches: if 6 replaced
    // 5, finishing 5 returns early.
    uint64_t token = m_nextToken++;
    m_transitionToken = token;
    m_pendingCompletion = std::move(completion);
    std::weak_ptr<PageViewController> weak = sharedAs<PageViewController>();
    TaskQueues::main()->asyncAfter(kTransitionDuration, [weak, token] {
        if (auto self = weak.lock())
            self->finishTransition(token, true);
    });
}

void PageViewController::finishTransition(uint64_t token, bool finished)
{
    if (token != m_transitionToken)
        return;
    // Token and callbacks are cleared before any callback runs, so a completion may start a new
    // change without its state being overwritten here.
    m_transitionToken = 0;
    auto completion = std::move(m_pendingCompletion);
    m_pendingCompletion = nullptr;
    auto swipeEnd = std::move(m_pendingSwipeEnd);
    m_pendingSwipeEnd = nullptr;
    if (completion)
        completion(finished);
    if (swipeEnd)
        swipeEnd();
    // Skipped when one of the callbacks above has started another animated change.
    if (auto delegate = m_delegate.lock(); delegate && !m_transitionToken)
        delegate->pageViewControllerDidFinishAllTransitions(*this);
}

void PageViewController::swipe(NavigationDirection direction, Point start)
{
    if (m_disabledScrollingRegion.size.width > 0 && m_disabledScrollingRegion.size.height > 0
        && m_disabledScrollingRegion.contains(start))
        return;
    // A swipe during a running change is dropped, unlike a direct call to the setter, which
    // replaces that change.
    if (m_viewControllers.empty() || m_transitionToken)
        return;
    auto source = m_dataSource.lock();
    if (!source)
        return;
    auto current = m_viewControllers.front();
    auto next = direction == NavigationDirection::Forward
        ? source->pageViewControllerViewControllerAfterViewController(*this, current)
        : source->pageViewControllerViewControllerBeforeViewController(*this, current);
    if (!next)
        return;
    auto delegate = m_delegate.lock();
    if (delegate)
        delegate->pageViewControllerWillTransitionToViewControllers(*this, { next });
    std::vector<std::shared_ptr<ViewController>> previous { current };
    setViewControllersDirectionAnimatedCompletion({ next }, direction, true);
    std::weak_ptr<PageViewController> weak = sharedAs<PageViewController>();
    // Stored after the setter returns, so a change finished inside that call cannot use up this
    // report. The captured list keeps the former page alive until then.
    m_pendingSwipeEnd = [weak, previous] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto delegate = self->m_delegate.lock())
            delegate->pageViewControllerDidFinishAnimatingPreviousViewControllersTransitionCompleted(
                *self, true, previous, true);
    };
}

}
