#pragma once

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace vyra {

class PageViewController;
class PanGestureRecognizer;

class PageViewControllerDataSource {
public:
    virtual ~PageViewControllerDataSource() = default;
    // The neighbour pages of `page`; none ends the pager on that side.
    virtual std::shared_ptr<ViewController> pageViewControllerViewControllerBeforeViewController(
        PageViewController&, const std::shared_ptr<ViewController>& page)
        = 0;
    virtual std::shared_ptr<ViewController> pageViewControllerViewControllerAfterViewController(
        PageViewController&, const std::shared_ptr<ViewController>& page)
        = 0;
};

class PageViewControllerDelegate {
public:
    virtual ~PageViewControllerDelegate() = default;
    virtual void pageViewControllerWillTransitionToViewControllers(
        PageViewController&, const std::vector<std::shared_ptr<ViewController>>&)
    {
    }
    // A swipe's animation ended; `completed` is false for a swipe given up, which leaves the page as it was.
    virtual void pageViewControllerDidFinishAnimatingPreviousViewControllersTransitionCompleted(
        PageViewController&, bool, const std::vector<std::shared_ptr<ViewController>>&, bool)
    {
    }
    // No transition is running any more.
    virtual void pageViewControllerDidFinishAllTransitions(PageViewController&) { }
};

// A horizontal pager in the scroll style: one page on screen, its neighbours asked of the data source as a
// swipe needs them. Transitions take kTransitionDuration on the platform clock. A swipe that begins inside the
// disabled scrolling region (in the pager's view) is ignored.
class PageViewController : public ViewController {
public:
    enum class NavigationDirection { Forward, Reverse };
    static constexpr double kTransitionDuration = 0.3;
    using Completion = std::function<void(bool finished)>;

    std::string className() const override { return "PageViewController"; }

    void setDataSource(std::weak_ptr<PageViewControllerDataSource> source) { m_dataSource = std::move(source); }
    void setDelegate(std::weak_ptr<PageViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_viewControllers; }
    // Shows `controllers` (one page). An animated change finishes after kTransitionDuration unless another
    // change replaces it first, which reports it unfinished.
    void setViewControllersDirectionAnimatedCompletion(std::vector<std::shared_ptr<ViewController>> controllers,
        NavigationDirection direction, bool animated, Completion completion = nullptr);

    Rect disabledScrollingRegion() const { return m_disabledScrollingRegion; }
    void setDisabledScrollingRegion(const Rect& region) { m_disabledScrollingRegion = region; }
    bool isTransitioning() const { return m_transitionToken != 0; }
    // The direction of the last change shown.
    NavigationDirection lastDirection() const { return m_lastDirection; }

    // What a finished horizontal swipe does: Forward brings the page after, Reverse the one before. A swipe
    // starting at `start` (pager coordinates) inside the disabled region, or with no neighbour, does nothing.
    void swipe(NavigationDirection direction, Point start);

    void loadView() override;
    void viewDidLayoutSubviews() override;

private:
    void show(const std::shared_ptr<ViewController>& page);
    bool startsInHorizontalScrollView(Point start);
    void finishTransition(uint64_t token, bool finished);

    std::weak_ptr<PageViewControllerDataSource> m_dataSource;
    std::weak_ptr<PageViewControllerDelegate> m_delegate;
    std::vector<std::shared_ptr<ViewController>> m_viewControllers;
    Rect m_disabledScrollingRegion;
    NavigationDirection m_lastDirection = NavigationDirection::Forward;
    uint64_t m_transitionToken = 0;
    uint64_t m_nextToken = 1;
    Completion m_pendingCompletion;
    std::function<void()> m_pendingSwipeEnd;
    std::shared_ptr<PanGestureRecognizer> m_pan;
};

}
