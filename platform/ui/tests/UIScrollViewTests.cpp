/*
 * Drives a paging-wide scroll view with simulated touches and checks the run loop's mode, the
 * resting offset and the order of the delegate calls. The fixture puts the view in a window and
 * attaches a delegate that turns each call into a string, so a whole gesture can be compared as
 * one list. Time moves through the test environment, which is what lets timers and decelerations
 * be counted exactly. The paging cases share one scroll view, so each starts where the one before
 * it came to rest.
 */
#include "UIToolkitTestSupport.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Records the delegate calls of a scroll view by name.
class RecordingScrollDelegate : public ScrollViewDelegate {
public:
    void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBeginDragging"); }
    void scrollViewDidEndDraggingWillDecelerate(ScrollView&, bool decelerate) override
    {
        calls.push_back(decelerate ? "didEndDragging decelerating" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { calls.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView& scrollView) override
    {
        // The offset is cut to a whole number so that the entry can be compared as text, as in
        // "didEndDecelerating at 640".
        calls.push_back("didEndDecelerating at " + std::to_string(static_cast<int>(scrollView.contentOffset().x)));
    }
    std::vector<std::string> calls;
};

class UIScrollView : public vyra::testing::UIToolkitTest {
protected:
    void SetUp() override
    {
        // 960 points of content in a 320 point frame make three pages, at offsets 0, 320 and 640.
        // The height equals the frame's, so there is nothing to scroll vertically.
        scroll->setContentSize({ 3 * 320, 200 });
        scroll->setScrollDelegate(delegate);
        scroll->panGestureRecognizer();
        window->addSubview(scroll);
        window->makeKeyAndVisible();
    }
    // The main run loop outlives the fixture, so a test that stops in the middle of a touch must
    // not leave its mode to the next one.
    void TearDown() override { RunLoop::main().setCurrentMode(RunLoop::kDefaultMode); }

    std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect { 0, 100, 320, 200 });
    std::shared_ptr<RecordingScrollDelegate> delegate = std::make_shared<RecordingScrollDelegate>();
    vyra::testing::UIDriver driver { window, &env };
};

}

TEST_F(UIScrollView, DefaultModeTimersWaitWhileAFingerDrags)
{
    int ticks = 0, commonTicks = 0;
    // The two timers differ only in their modes, so a difference in their counts during the drag
    // comes from the mode alone.
    auto timer = Timer::scheduled(0.1, true, [&](Timer&) { ++ticks; });
    auto common = Timer::scheduled(0.1, true, [&](Timer&) { ++commonTicks; }, nullptr, { RunLoop::kCommonModes });
    vyra::testing::UIDriver::TouchPath path;
    path.from = { 200, 200 };
    path.to = { 100, 200 };
    path.steps = 30;
    path.dwell = 0.5;
    // Starting at -1 makes the checks below fail if the hook never runs; 0 would pass for the
    // first timer.
    int ticksWhileDown = -1, commonWhileDown = -1;
    // The hook runs with the finger still down, the moment at which the tracking mode can be seen.
    // The counts are copied here because ticks after the lift would blur them.
    path.beforeLift = [&] {
        EXPECT_EQ(RunLoop::main().currentMode(), RunLoop::kTrackingMode);
        EXPECT_TRUE(scroll->isDragging());
        ticksWhileDown = ticks;
        commonWhileDown = commonTicks;
    };
    ASSERT_TRUE(driver.touchAlongPath(path).ok());
    EXPECT_EQ(ticksWhileDown, 0);
    // Nine ticks at 0.1 s need about 0.9 s of touch. The dwell covers only 0.5 s of it, so the
    // timer has to run during the moves too.
    EXPECT_GE(commonWhileDown, 9);
    EXPECT_EQ(RunLoop::main().currentMode(), RunLoop::kDefaultMode);
    env.runUntilIdle();
    // One interval in the default mode is enough for the held-back timer to fire.
    env.advance(0.1);
    EXPECT_GE(ticks, 1);
    // Both timers repeat and their handlers refer to local counters, so they must stop before the
    // test returns.
    timer->invalidate();
    common->invalidate();
}

TEST_F(UIScrollView, ARemovedScrollViewLeavesTheTrackingMode)
{
    vyra::testing::UIDriver::TouchPath path;
    path.from = { 200, 200 };
    path.to = { 150, 200 };
    path.cancel = true;
    path.beforeLift = [&] {
        // The view leaves the window and the fixture drops its reference while the touch is still
        // going on, so the view cannot be relied on to see the end of the gesture and restore the
        // mode then.
        scroll->removeFromSuperview();
        scroll = nullptr;
    };
    ASSERT_TRUE(driver.touchAlongPath(path).ok());
    EXPECT_EQ(RunLoop::main().currentMode(), RunLoop::kDefaultMode);
}

TEST_F(UIScrollView, SidewaysPagingEndsOnAPageThroughADeceleration)
{
    scroll->setPagingEnabled(true);
    // Begins on the middle page, so the first case has a page on either side. Reordering the cases
    // would change their expected pages.
    scroll->setContentOffset({ 320, 0 });
    struct Case {
        const char* name;
        std::function<void()> gesture;
        int page;
        std::vector<std::string> calls;
    } cases[] = {
        { "a drag most of the way",
            [&] {
                // The finger goes 200 points left, taking the offset from 320 to about 520. That
                // is 1.6 pages, so the nearest is page 2 at 640.
                EXPECT_TRUE(
                    driver.touchAlongPath({ { 300, 200 }, { 100, 200 }, 0, 10, 1.0 / 60, 0.2, false, nullptr }).ok());
            },
            2,
            { "willBeginDragging", "didEndDragging decelerating", "willBeginDecelerating",
                "didEndDecelerating at 640" } },
        { "a short drag springs back",
            [&] {
                // 60 points to the right takes 640 to about 580, or 1.8 pages, which is still
                // nearest to page 2.
                EXPECT_TRUE(
                    driver.touchAlongPath({ { 200, 200 }, { 260, 200 }, 0, 40, 1.0 / 60, 0.2, false, nullptr }).ok());
            },
            2,
            { "willBeginDragging", "didEndDragging decelerating", "willBeginDecelerating",
                "didEndDecelerating at 640" } },
        { "a short flick pages",
            [&] {
                // 900 points a second for 0.1 s is about 90 points, from 640 to 550. Distance
                // alone would return to page 2, so it is the speed that turns to page 1.
                EXPECT_TRUE(driver.fling({ 100, 200 }, { 900, 0 }, 0.1).ok());
            },
            1,
            { "willBeginDragging", "didEndDragging decelerating", "willBeginDecelerating",
                "didEndDecelerating at 320" } },
        { "another flick to the first page",
            [&] {
                EXPECT_TRUE(driver.fling({ 100, 200 }, { 900, 0 }, 0.1).ok());
            },
            0,
            { "willBeginDragging", "didEndDragging decelerating", "willBeginDecelerating",
                "didEndDecelerating at 0" } },
        { "a flick past the first page stays on it",
            [&] {
                // Page 0 is already the last one in this direction, so there is no page to travel
                // to and neither decelerating call is expected.
                EXPECT_TRUE(driver.fling({ 100, 200 }, { 900, 0 }, 0.1).ok());
            },
            0, { "willBeginDragging", "didEndDragging" } },
        { "resting on a page already", [&] { scroll->dragBy(0, 0); }, 0, { "willBeginDragging", "didEndDragging" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->calls.clear();
        c.gesture();
        // Long enough for a deceleration to end; the offset is only meaningful once
        // isDecelerating() is false.
        env.advance(0.5);
        EXPECT_FALSE(scroll->isDecelerating());
        EXPECT_EQ(scroll->contentOffset().x, c.page * 320);
        EXPECT_EQ(delegate->calls, c.calls);
    }
}
