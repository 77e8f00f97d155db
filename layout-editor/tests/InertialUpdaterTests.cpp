/*
 * Checks the scrolling that continues after a finger lifts: drag deltas yield a velocity, the
 * release projects a target from it, the delegate may replace that target, and frames then carry
 * the motion there. A recording delegate sums every delta it receives, and the tests compare that
 * sum with the value at release. Time comes from a simulated environment, so intervals and frame
 * times are exact. The last test bypasses that clock and fires the frames itself.
 */
#include "layout-editor/UI/Vorpa/Views/MRWUIInertialUpdater.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

class Recorder : public MRWUIInertialUpdaterDelegate {
public:
    // The returned point becomes the target of the deceleration. With no answer set, the projected
    // target is handed back unchanged.
    vyra::Point inertialUpdaterWillDecelerateWithTarget(MRWUIInertialUpdater&, vyra::Point target) override
    {
        projected.push_back(target);
        return answer ? *answer : target;
    }
    void inertialUpdaterScrolledWithDelta(MRWUIInertialUpdater&, vyra::Point delta) override
    {
        travelled = travelled + delta;
        ++deltas;
    }
    void inertialUpdaterFinishedScrolling(MRWUIInertialUpdater&) override { ++finished; }

    std::optional<vyra::Point> answer;
    std::vector<vyra::Point> projected;
    // Holds drag deltas as well as deceleration deltas, so a test that wants only the motion after
    // release must subtract the value at release.
    vyra::Point travelled;
    int deltas = 0;
    int finished = 0;
};

class InertialUpdaterTest : public ::testing::Test {
protected:
    InertialUpdaterTest() { m_updater->setDelegate(m_recorder); }

    // A drag whose last two steps are `step` apart by `interval` seconds, then the release.
    void flick(vyra::Point step, double interval)
    {
        // Three deltas give two measurable intervals, because the first has nothing before it to
        // be timed against. A step of 16 every 0.016 seconds is a steady 1000 points per second.
        m_updater->addDragDelta(step);
        m_env.advance(interval);
        m_updater->addDragDelta(step);
        m_env.advance(interval);
        m_updater->addDragDelta(step);
        // Taken before the release, so that anything delivered from endDragging onwards counts
        // towards sinceRelease.
        m_released = m_recorder->travelled;
        m_updater->endDragging();
    }
    vyra::Point sinceRelease() const { return m_recorder->travelled - m_released; }

    // Declared first so that it exists before the updater is built and is destroyed after it.
    vyra::testing::TaskEnvironment m_env;
    std::shared_ptr<MRWUIInertialUpdater> m_updater = std::make_shared<MRWUIInertialUpdater>();
    std::shared_ptr<Recorder> m_recorder = std::make_shared<Recorder>();
    vyra::Point m_released;
};

TEST_F(InertialUpdaterTest, VelocityComesFromTheSecondDeltaAndIgnoresShortIntervals)
{
    m_updater->addDragDelta({ 5, 0 });
    EXPECT_EQ(m_updater->velocity(), (vyra::Point { 0, 0 })) << "the drag started an instant before";
    m_env.advance(0.016);
    // 16 points in 0.016 seconds is 1000 per second, and -8 in the same time is -500.
    m_updater->addDragDelta({ 16, -8 });
    EXPECT_NEAR(m_updater->velocity().x, 1000, 1e-6);
    EXPECT_NEAR(m_updater->velocity().y, -500, 1e-6);
    m_env.advance(0.004);
    // Measured over 4 ms this delta would read as 10000 points per second. It leaves the velocity
    // alone but is still passed on: 5 + 16 + 40 gives 61 across, and -8 + 40 gives 32 down.
    m_updater->addDragDelta({ 40, 40 });
    EXPECT_NEAR(m_updater->velocity().x, 1000, 1e-6) << "4 ms is too short to measure";
    EXPECT_NEAR(m_updater->velocity().y, -500, 1e-6);
    EXPECT_EQ(m_recorder->travelled, (vyra::Point { 61, 32 }));
    EXPECT_EQ(m_recorder->finished, 0);
}

TEST_F(InertialUpdaterTest, ReleaseAfterOneDeltaHasNothingToTravel)
{
    m_updater->addDragDelta({ 30, 0 });
    m_updater->endDragging();
    // The delegate is asked even when there is no velocity. The scroll then finishes inside
    // endDragging, as no time passes before the checks.
    ASSERT_EQ(m_recorder->projected.size(), 1u);
    EXPECT_EQ(m_recorder->projected[0], (vyra::Point { 0, 0 }));
    EXPECT_FALSE(m_updater->isDecelerating());
    EXPECT_EQ(m_recorder->finished, 1);
}

TEST_F(InertialUpdaterTest, ProjectsTheTargetInWholePixels)
{
    // Steady 1000 pt/s, so the blend of the last two velocities is 1000 too: 283.71 px rounds to 284.
    flick({ 16, 0 }, 0.016);
    ASSERT_EQ(m_recorder->projected.size(), 1u);
    // 284 pixels at two per point are 142 points, measured from the release point.
    EXPECT_EQ(m_recorder->projected[0], (vyra::Point { 142, 0 }));
    EXPECT_TRUE(m_updater->isDecelerating());
    m_env.advance(10);
    EXPECT_FALSE(m_updater->isDecelerating());
    EXPECT_EQ(m_recorder->finished, 1);
    // A quarter of a point is half a device pixel at that scale.
    EXPECT_NEAR(sinceRelease().x, 142, 0.25);
    EXPECT_NEAR(sinceRelease().y, 0, 1e-9);
}

TEST_F(InertialUpdaterTest, EndsOnTheDelegatesAnswer)
{
    struct Case {
        const char* name;
        vyra::Point answer;
    };
    // Answers are relative to the release point, like the projection of 142 they replace. Each
    // lies on a half point, so it can be reached in whole pixels.
    const Case cases[] = {
        { "behind the release point: the scroll reverses", { -30, 0 } },
        { "nearer than projected: pulled back onto it", { 100, 0 } },
        { "farther than projected: replaces it", { 190.5, 0 } },
        { "on the other axis", { 142, 47.5 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder->answer = c.answer;
        // The recorder is shared by all the cases and its count keeps growing, so each case checks
        // an increase of one.
        int finishedBefore = m_recorder->finished;
        flick({ 16, 0 }, 0.016);
        m_env.advance(10);
        EXPECT_FALSE(m_updater->isDecelerating());
        EXPECT_EQ(m_recorder->finished, finishedBefore + 1);
        EXPECT_NEAR(sinceRelease().x, c.answer.x, 0.25);
        EXPECT_NEAR(sinceRelease().y, c.answer.y, 0.25);
        // Whole pixels at rest: the last step lands it on the pixel grid of the answer.
        EXPECT_DOUBLE_EQ(std::round((sinceRelease().x - c.answer.x) * 2), 0);
    }
}

TEST_F(InertialUpdaterTest, EndUpdatingStopsAtOnceWithoutTheRemainder)
{
    // Stopping an idle updater must not report a finish, or the delegate would see an end without
    // a scroll.
    m_updater->endUpdating();
    EXPECT_EQ(m_recorder->finished, 0) << "nothing to stop";
    flick({ 16, 0 }, 0.016);
    m_env.advance(0.1);
    ASSERT_TRUE(m_updater->isDecelerating());
    vyra::Point stopped = sinceRelease();
    m_updater->endUpdating();
    EXPECT_FALSE(m_updater->isDecelerating());
    EXPECT_EQ(m_recorder->finished, 1);
    m_env.advance(5);
    // An exact comparison: after the stop no later frame may add anything, not even the distance
    // left to the target. The upper bound of 141 shows the stop came before the projected 142.
    EXPECT_EQ(sinceRelease(), stopped);
    EXPECT_GT(stopped.x, 0);
    EXPECT_LT(stopped.x, 141);
}

TEST_F(InertialUpdaterTest, ADragStopsADeceleration)
{
    flick({ 16, 0 }, 0.016);
    m_env.advance(0.1);
    m_updater->addDragDelta({ 1, 0 });
    EXPECT_FALSE(m_updater->isDecelerating());
    // Read after the new delta, so its one point is included and only leftover deceleration could
    // change the total.
    vyra::Point held = m_recorder->travelled;
    m_env.advance(1);
    EXPECT_EQ(m_recorder->travelled, held);
}

TEST_F(InertialUpdaterTest, AReleaseWithoutADragDoesNotFlingAgain)
{
    flick({ 16, 0 }, 0.016);
    m_env.advance(10);
    int frames = m_recorder->deltas;
    // The velocity of the earlier flick must not be used again. The delta count shows that no
    // further frame is delivered, even one that moves nothing.
    m_updater->endDragging();
    EXPECT_FALSE(m_updater->isDecelerating());
    m_env.advance(1);
    EXPECT_EQ(m_recorder->deltas, frames);
}

TEST_F(InertialUpdaterTest, TheMotionDoesNotDependOnTheFrameRate)
{
    // Frames driven by hand at each rate from the same release; the clock itself stays put.
    struct Run {
        double fps;
        vyra::Point atHalfSecond;
        vyra::Point rest;
    };
    // The 60 frames per second run, at index 1, is the reference for the other two.
    std::vector<Run> runs { { 30, {}, {} }, { 60, {}, {} }, { 120, {}, {} } };
    for (auto& run : runs) {
        SCOPED_TRACE(run.fps);
        auto updater = std::make_shared<MRWUIInertialUpdater>();
        auto recorder = std::make_shared<Recorder>();
        // A fixed answer gives each run the same distance to cover, whatever the projection says.
        recorder->answer = vyra::Point { 160, 0 };
        updater->setDelegate(recorder);
        updater->addDragDelta({ 16, 0 });
        m_env.advance(0.016);
        updater->addDragDelta({ 16, 0 });
        vyra::Point released = recorder->travelled;
        updater->endDragging();
        double start = m_env.now();
        // The frame limit keeps the test from hanging if the deceleration does not end; the finish
        // count then fails instead.
        for (int frame = 1; updater->isDecelerating() && frame < 10000; ++frame) {
            updater->displayLinkFired(start + frame / run.fps);
            // Frame 15, 30 or 60, depending on the rate, falls at the same half second, so the
            // positions can be compared directly.
            if (frame == static_cast<int>(run.fps / 2))
                run.atHalfSecond = recorder->travelled - released;
        }
        EXPECT_EQ(recorder->finished, 1);
        run.rest = recorder->travelled - released;
        EXPECT_NEAR(run.rest.x, 160, 0.25);
    }
    for (const auto& run : runs) {
        SCOPED_TRACE(run.fps);
        // The same rest point to within half a device pixel, whatever the rate.
        EXPECT_NEAR(run.rest.x, runs[1].rest.x, 0.25);
        EXPECT_NEAR(run.atHalfSecond.x, runs[1].atHalfSecond.x, 1e-3);
    }
}

}
