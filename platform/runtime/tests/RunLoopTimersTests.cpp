/*
 * Checks timers and the main run loop, mostly on a manual clock. A test schedules timers, moves
 * time with advance(), which runs whatever falls due on the way, and then compares what fired and
 * when. A main-loop timer fires only while the loop's current mode is one of its own, so several
 * tests switch modes to hold a timer back; runUntilIdle() then delivers it without moving time.
 * The RunLoopReal tests have no task environment, so they wait on the real clock.
 */
#include "platform/foundation/Clock.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vyra;

namespace {

class RunLoopTimersTest : public ::testing::Test {
protected:
    // Seconds since the environment's start, so that tests can compare firing times with plain
    // intervals.
    double elapsed() const { return Clock::now() - vyra::testing::TaskEnvironment::kStartTime; }
    vyra::testing::TaskEnvironment env;
};

}

TEST_F(RunLoopTimersTest, OneShotFiresOnlyWhenTheClockPassesItsInterval)
{
    int fired = 0;
    double firedAt = 0;
    auto timer = Timer::scheduled(300, false, [&](Timer& t) {
        ++fired;
        firedAt = elapsed();
        EXPECT_TRUE(TaskQueues::isMainThread());
        EXPECT_FALSE(t.repeats());
    });
    EXPECT_TRUE(timer->isValid());
    EXPECT_DOUBLE_EQ(timer->fireTime(), vyra::testing::TaskEnvironment::kStartTime + 300);
    EXPECT_EQ(RunLoopTimers::activeTimerCount(), 1u);
    env.advance(299.9);
    EXPECT_EQ(fired, 0);
    // Brings the total to exactly 300: a timer fires when the clock reaches its time, not only
    // once it is past.
    env.advance(0.1);
    EXPECT_EQ(fired, 1);
    EXPECT_DOUBLE_EQ(firedAt, 300);
    EXPECT_FALSE(timer->isValid());
    env.advance(1000);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(RunLoopTimers::activeTimerCount(), 0u);
}

TEST_F(RunLoopTimersTest, TimersFireInTimeOrder)
{
    std::vector<std::pair<int, double>> fired;
    auto later = Timer::scheduled(60, false, [&](Timer&) { fired.emplace_back(60, elapsed()); });
    auto sooner = Timer::scheduled(1.5, false, [&](Timer&) { fired.emplace_back(1, elapsed()); });
    auto same = Timer::scheduled(60, false, [&](Timer&) { fired.emplace_back(61, elapsed()); });
    env.advance(600);
    // The clock stops at each due time on its way to 600, so callbacks see 1.5 and 60 instead of
    // the end of the advance. Timers due at the same moment fire in the order they were scheduled,
    // 60 before 61.
    std::vector<std::pair<int, double>> expected { { 1, 1.5 }, { 60, 60 }, { 61, 60 } };
    EXPECT_EQ(fired, expected);
}

TEST_F(RunLoopTimersTest, RepeatingFiresOncePerIntervalAndStopsOnInvalidate)
{
    std::vector<double> fired;
    auto timer = Timer::scheduled(0.3, true, [&](Timer&) { fired.push_back(elapsed()); });
    EXPECT_TRUE(timer->repeats());
    EXPECT_DOUBLE_EQ(timer->interval(), 0.3);
    env.advance(0.29);
    EXPECT_TRUE(fired.empty());
    env.advance(0.01);
    EXPECT_EQ(fired.size(), 1u);
    // The clock now stands at 3.3, which is eleven intervals of 0.3: the one already seen and ten
    // more.
    env.advance(3);
    ASSERT_EQ(fired.size(), 11u);
    // Compared with a tolerance because multiples of 0.3 are not exact in floating point.
    for (size_t i = 0; i < fired.size(); ++i)
        EXPECT_NEAR(fired[i], 0.3 * static_cast<double>(i + 1), 1e-9);
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    env.advance(3);
    EXPECT_EQ(fired.size(), 11u);
    // Invalidating must also withdraw the wake-up already queued for the next firing, not merely
    // ignore it when it comes.
    EXPECT_EQ(env.pendingDelayedCount(), 0u);
}

TEST_F(RunLoopTimersTest, InvalidateFromItsOwnCallback)
{
    int fired = 0;
    Timer::scheduled(1, true, [&](Timer& t) {
        // Stops at the third firing, so seven of the ten seconds advanced below pass without a
        // call.
        if (++fired == 3)
            t.invalidate();
    });
    // Nothing but the schedule holds the timer: it still fires.
    env.advance(10);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(RunLoopTimers::activeTimerCount(), 0u);
    EXPECT_EQ(env.pendingDelayedCount(), 0u);
}

TEST_F(RunLoopTimersTest, MainTimerFiresOnlyInItsModes)
{
    auto& loop = RunLoop::main();
    EXPECT_EQ(loop.currentMode(), RunLoop::kDefaultMode);
    int defaultFired = 0;
    int commonFired = 0;
    int trackingFired = 0;
    // No modes are named, so this timer belongs to the default mode alone.
    auto inDefault = Timer::scheduled(1, false, [&](Timer&) { ++defaultFired; });
    // The common modes include tracking, so this timer fires during tracking without naming that
    // mode.
    auto inCommon = Timer::scheduled(1, false, [&](Timer&) { ++commonFired; }, nullptr, { RunLoop::kCommonModes });
    auto inTracking = Timer::scheduled(1, false, [&](Timer&) { ++trackingFired; }, nullptr, { RunLoop::kTrackingMode });

    loop.setCurrentMode(RunLoop::kTrackingMode);
    env.advance(2);
    EXPECT_EQ(defaultFired, 0);
    EXPECT_EQ(commonFired, 1);
    EXPECT_EQ(trackingFired, 1);

    // Held back, not lost: it fires as soon as the loop is back in its mode.
    loop.setCurrentMode(RunLoop::kDefaultMode);
    env.runUntilIdle();
    EXPECT_EQ(defaultFired, 1);
}

TEST_F(RunLoopTimersTest, AddModeLetsAHeldBackTimerFire)
{
    RunLoop::main().setCurrentMode(RunLoop::kTrackingMode);
    int fired = 0;
    auto timer = Timer::scheduled(1, false, [&](Timer&) { ++fired; });
    env.advance(5);
    EXPECT_EQ(fired, 0);
    // The timer has been overdue since second 1. Adding the loop's current mode is enough to
    // release it, with no further advance of the clock.
    timer->addMode(RunLoop::kTrackingMode);
    env.runUntilIdle();
    EXPECT_EQ(fired, 1);
}

TEST_F(RunLoopTimersTest, RepeatingTimerHeldBackSkipsMissedFirings)
{
    std::vector<double> fired;
    auto timer = Timer::scheduled(1, true, [&](Timer&) { fired.push_back(elapsed()); });
    RunLoop::main().setCurrentMode(RunLoop::kTrackingMode);
    env.advance(5.5);
    EXPECT_TRUE(fired.empty());
    RunLoop::main().setCurrentMode(RunLoop::kDefaultMode);
    env.runUntilIdle();
    env.advance(1);
    // The firings missed at 1 to 5 collapse into a single late one at 5.5, when the mode returns.
    // The next comes at 6, not 6.5, because due times stay on multiples of the interval from the
    // start.
    std::vector<double> expected { 5.5, 6 };
    EXPECT_EQ(fired, expected);
    timer->invalidate();
}

TEST_F(RunLoopTimersTest, TimerOnASerialQueueFiresThereRegardlessOfMode)
{
    auto queue = TaskQueues::createSerial("timer-queue");
    std::atomic<int> fired { 0 };
    std::atomic<bool> onQueue { false };
    // A mode the timer does not list. It would hold back a timer on the main loop but has no
    // effect on one given a queue.
    RunLoop::main().setCurrentMode(RunLoop::kTrackingMode);
    auto timer = Timer::scheduled(
        2, false,
        [&](Timer&) {
            // Recorded here and checked on the main thread later, hence the atomics.
            onQueue = queue->isCurrent();
            ++fired;
        },
        queue);
    env.advance(1);
    EXPECT_EQ(fired, 0);
    env.advance(1);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(onQueue);
}

TEST_F(RunLoopTimersTest, SetFireTimeMovesTheNextFiring)
{
    std::vector<double> fired;
    auto timer = Timer::scheduled(10, false, [&](Timer&) { fired.push_back(elapsed()); });
    // Replaces the due time of 10 with 3, so advancing by 5 is enough to see it fire.
    timer->setFireTime(Clock::now() + 3);
    env.advance(5);
    EXPECT_EQ(fired, std::vector<double> { 3 });
    // Invalid timers stay invalid.
    timer->setFireTime(Clock::now() + 1);
    env.advance(5);
    EXPECT_EQ(fired.size(), 1u);
}

TEST_F(RunLoopTimersTest, FireOutOfScheduleInvalidatesAOneShot)
{
    int fired = 0;
    auto oneShot = Timer::scheduled(10, false, [&](Timer&) { ++fired; });
    // Runs the callback before returning. For a one-shot this counts as its only firing, so
    // nothing more happens at 10.
    oneShot->fire();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(oneShot->isValid());
    env.advance(20);
    EXPECT_EQ(fired, 1);

    int ticks = 0;
    auto repeating = Timer::scheduled(10, true, [&](Timer&) { ++ticks; });
    // An extra firing that leaves the schedule alone: one now and one at 10 make two ticks.
    repeating->fire();
    EXPECT_TRUE(repeating->isValid());
    env.advance(10);
    EXPECT_EQ(ticks, 2);
    repeating->invalidate();
}

TEST_F(RunLoopTimersTest, InvalidateFromAnotherThread)
{
    std::atomic<int> fired { 0 };
    auto timer = Timer::scheduled(1, true, [&](Timer&) { ++fired; });
    env.advance(1);
    // The join makes sure the invalidation is complete before the clock moves on; otherwise the
    // timer might still fire during the advance.
    std::thread([&] { timer->invalidate(); }).join();
    env.advance(5);
    EXPECT_EQ(fired, 1);
}

TEST(RunLoopTimersLifetime, EnvironmentEndInvalidatesItsTimers)
{
    // Declared outside the scope so that it outlives the environment. Holding a reference does not
    // keep a timer valid once its environment ends.
    std::shared_ptr<Timer> timer;
    int fired = 0;
    {
        vyra::testing::TaskEnvironment env;
        timer = Timer::scheduled(1, true, [&](Timer&) { ++fired; });
    }
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(RunLoopTimers::activeTimerCount(), 0u);
    {
        // A new environment passes several intervals to show that the old timer was not carried
        // over into it.
        vyra::testing::TaskEnvironment env;
        env.advance(5);
    }
    EXPECT_EQ(fired, 0);
}

TEST(RunLoopReal, RunUntilSeesATimerFireOnTheRealClock)
{
    bool fired = false;
    auto timer = Timer::scheduled(0.001, false, [&](Timer&) { fired = true; }, nullptr, { RunLoop::kCommonModes });
    // The second argument is a timeout in seconds. It only bounds a failing test, since the run
    // ends as soon as the predicate is true.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return fired; }, 30));
    // A stop from another thread, whether it lands before or during run().
    TaskQueues::global()->async([] { RunLoop::main().stop(); });
    RunLoop::main().run();
    int ran = 0;
    // Goes through another thread so that the main task may arrive while run() is already waiting.
    // The count is raised before stop(), so run() cannot return by this stop with the work undone.
    TaskQueues::global()->async([&] {
        TaskQueues::main()->async([&] {
            ++ran;
            RunLoop::main().stop();
        });
    });
    RunLoop::main().run();
    EXPECT_EQ(ran, 1);
}

TEST(RunLoopReal, RunUntilTimesOut)
{
    double start = Clock::now();
    EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 0.01));
    EXPECT_GE(Clock::now() - start, 0.01);
}

TEST(RunLoopManual, RunOnceRunsWhatIsQueuedNow)
{
    vyra::testing::TaskEnvironment env;
    int first = 0;
    int second = 0;
    TaskQueues::main()->async([&] {
        ++first;
        // Queued while runOnce() is working, so it waits for the next call. Only what was queued
        // at the start of a pass runs in it, which keeps a task that requeues itself from holding
        // the loop.
        TaskQueues::main()->async([&] { ++second; });
    });
    RunLoop::main().runOnce();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    RunLoop::main().runOnce();
    EXPECT_EQ(second, 1);
}
