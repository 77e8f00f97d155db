/*
 * Checks how a run loop behaves when run in a named mode: which tasks it picks up and which of the
 * four results ends the run. A mode needs a queued task or an added source to keep running, so the
 * threaded tests add a source before they run and remove it afterwards. Deadlines are read from
 * the manual clock, which moves only when a test advances it.
 */
#include "platform/foundation/Clock.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vyra::RunLoop;

namespace {

constexpr const char* kPrivate = "private";

class RunLoopModesTest : public ::testing::Test {
protected:
    vyra::testing::TaskEnvironment m_environment;
};

}

TEST_F(RunLoopModesTest, ModeWithoutSourcesFinishesAtOnce)
{
    // The deadline ten seconds ahead never matters here: with nothing to wait for, the run returns
    // at once.
    EXPECT_EQ(
        RunLoop::current().runInModeUntil(kPrivate, vyra::Clock::now() + 10, true), RunLoop::RunResult::kFinished);
}

TEST_F(RunLoopModesTest, TasksRunOnlyInTheirModes)
{
    auto& loop = RunLoop::current();
    std::vector<std::string> ran;
    loop.performInModes([&] { ran.push_back("private"); }, { kPrivate });
    loop.performInModes([&] { ran.push_back("other"); }, { "other" });
    loop.performInModes([&] { ran.push_back("default"); }, { RunLoop::kDefaultMode });
    // One run handles the task of its own mode and returns. The tasks for the other two modes stay
    // queued.
    EXPECT_EQ(loop.runInModeUntil(kPrivate, vyra::Clock::now() + 10, true), RunLoop::RunResult::kHandledSource);
    EXPECT_EQ(ran, std::vector<std::string> { "private" });
    // The main loop's default mode is its main queue.
    m_environment.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string> { "private", "default" }));
    EXPECT_EQ(loop.runInModeUntil("other", vyra::Clock::now() + 10, false), RunLoop::RunResult::kHandledSource);
    EXPECT_EQ(ran.back(), "other");
}

TEST_F(RunLoopModesTest, DeadlinePassesOnTheManualClock)
{
    std::atomic<int> result { -1 };
    // Taken before the thread starts. If the worker read the clock itself, it might do so after
    // the first advance and end up with a later deadline.
    double deadline = vyra::Clock::now() + 13;
    std::thread worker([&] {
        auto& loop = RunLoop::current();
        EXPECT_FALSE(loop.isMain());
        // Without a source the mode would be empty and the run would return kFinished instead of
        // waiting for the deadline.
        loop.addSource(kPrivate);
        result = int(loop.runInModeUntil(kPrivate, deadline, true));
        loop.removeSource(kPrivate);
    });
    m_environment.advance(12.5);
    // 12.5 of the 13 seconds have passed, so the worker has not returned. The next advance makes
    // it 13.5.
    EXPECT_EQ(result.load(), -1);
    m_environment.advance(1);
    worker.join();
    EXPECT_EQ(result.load(), int(RunLoop::RunResult::kTimedOut));
}

TEST_F(RunLoopModesTest, StopEndsTheRunAndTasksArriveFromOtherThreads)
{
    RunLoop* workerLoop = nullptr;
    std::atomic<bool> ready { false };
    std::atomic<int> first { -1 }, second { -1 };
    std::thread worker([&] {
        auto& loop = RunLoop::current();
        workerLoop = &loop;
        loop.addSource(kPrivate);
        // Set last, so that a main thread that sees true also sees the loop pointer and the added
        // source.
        ready = true;
        first = int(loop.runInModeUntil(kPrivate, vyra::Clock::now() + 100, true));
        second = int(loop.runInModeUntil(kPrivate, vyra::Clock::now() + 100, true));
        loop.removeSource(kPrivate);
    });
    while (!ready) {
        std::this_thread::yield();
    }
    // A plain bool is enough: the worker's thread writes it, and it is read only after join().
    bool ran = false;
    workerLoop->performInModes([&] { ran = true; }, { kPrivate });
    // The first run must have returned before stop() is called, or the stop could end that run
    // instead of the second.
    while (first.load() < 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(first.load(), int(RunLoop::RunResult::kHandledSource));
    // This may land before the second run has begun. The test expects kStopped either way, so a
    // stop must not be lost between runs. The worker has to be alive here, since the loop belongs
    // to its thread.
    workerLoop->stop();
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(second.load(), int(RunLoop::RunResult::kStopped));
}
