/*
 * Tests serial, main and global queues together with semaphores, groups and once flags, for the
 * most part on a manual clock. The environment replaces real time: runUntilIdle() drains queued
 * work without moving the clock, and advance() moves it and runs what falls due on the way. A
 * worker blocked in a platform wait counts as idle, so a test can look at a state in the middle of
 * a wait. Tasks capture test locals by reference, so they must be finished before the body
 * returns. The last test has no environment and uses the real clock.
 */
#include "platform/foundation/Clock.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/runtime/TaskQueues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace vyra;

namespace {

class TaskQueuesTest : public ::testing::Test {
protected:
    // Built anew for each test and destroyed after the body, so its locals are gone before the
    // environment is.
    vyra::testing::TaskEnvironment env;
};

}

TEST_F(TaskQueuesTest, SerialQueueRunsInOrderOnItsOwnThreadAndHopsToMain)
{
    auto queue = TaskQueues::createSerial("com.vyra.test.serial");
    EXPECT_TRUE(queue->isSerial());
    EXPECT_FALSE(queue->isMain());
    EXPECT_EQ(queue->label(), "com.vyra.test.serial");
    std::vector<int> order;
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    bool hopOnMain = false;
    bool hopWasCurrentMain = false;
    for (int i = 0; i < 50; ++i) {
        // The index is captured by value, because the loop variable has changed or gone by the
        // time the task runs.
        queue->async([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            EXPECT_TRUE(queue->isCurrent());
            EXPECT_FALSE(TaskQueues::isMainThread());
            EXPECT_EQ(TaskQueues::current(), queue);
        });
    }
    // Queued behind the 50 tasks, it posts to main from the worker. Draining must therefore look
    // at the main queue again after the worker has finished.
    queue->async([&] {
        TaskQueues::main()->async([&] {
            hopOnMain = TaskQueues::isMainThread();
            hopWasCurrentMain = TaskQueues::main()->isCurrent() && TaskQueues::current() == TaskQueues::main();
        });
    });
    env.runUntilIdle();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    for (auto& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
    EXPECT_TRUE(hopOnMain);
    EXPECT_TRUE(hopWasCurrentMain);
    EXPECT_FALSE(queue->isCurrent());
}

TEST_F(TaskQueuesTest, AsyncAfterOnASerialQueueRunsOnlyAfterAdvance)
{
    auto queue = TaskQueues::createSerial("after");
    std::atomic<int> ran { 0 };
    double ranAt = 0;
    queue->asyncAfter(5, [&] {
        ranAt = Clock::now();
        ++ran;
    });
    EXPECT_EQ(env.pendingDelayedCount(), 1u);
    // Draining does not move the clock, so a delayed task stays pending however often this is
    // called.
    env.runUntilIdle();
    EXPECT_EQ(ran, 0);
    // One millisecond short of the 5 seconds leaves the task pending; the next step completes them
    // and runs it.
    env.advance(4.999);
    EXPECT_EQ(ran, 0);
    env.advance(0.001);
    EXPECT_EQ(ran, 1);
    EXPECT_DOUBLE_EQ(ranAt, vyra::testing::TaskEnvironment::kStartTime + 5);
    EXPECT_EQ(env.pendingDelayedCount(), 0u);
}

TEST_F(TaskQueuesTest, DelayedTasksRunInTimeOrderWithTheClockAtTheirTime)
{
    std::vector<std::pair<int, double>> runs;
    std::mutex mutex;
    auto record = [&](int id) {
        std::lock_guard lock(mutex);
        runs.emplace_back(id, Clock::now() - vyra::testing::TaskEnvironment::kStartTime);
    };
    auto serial = TaskQueues::createSerial("order");
    TaskQueues::main()->asyncAfter(3, [&] { record(3); });
    serial->asyncAfter(1, [&] { record(1); });
    TaskQueues::global()->asyncAfter(2, [&] { record(2); });
    // A task that falls due on the way schedules another that also falls due on the way.
    TaskQueues::main()->asyncAfter(1.5, [&] {
        record(15);
        TaskQueues::main()->asyncAfter(1, [&] { record(25); });
    });
    // Submitted last with no delay, yet expected first at offset 0: due time decides, not the
    // order of submission.
    TaskQueues::main()->asyncAfter(0, [&] { record(0); });
    env.advance(10);
    std::vector<std::pair<int, double>> expected { { 0, 0 }, { 1, 1 }, { 15, 1.5 }, { 2, 2 }, { 25, 2.5 }, { 3, 3 } };
    EXPECT_EQ(runs, expected);
}

TEST_F(TaskQueuesTest, SemaphoreTimedWaitOnASerialQueueTimesOutOnlyWhenTheClockPasses)
{
    auto queue = TaskQueues::createSerial("waiter");
    Semaphore semaphore(0);
    std::atomic<int> result { -1 };
    // The result stays -1 while the wait is blocked, then becomes 1 for a signal or 0 for a
    // timeout.
    queue->async([&] { result = semaphore.wait(10) ? 1 : 0; });
    // Blocked in a platform wait: that counts as idle.
    env.runUntilIdle();
    EXPECT_EQ(result, -1);
    env.advance(9.5);
    EXPECT_EQ(result, -1);
    env.advance(0.5);
    EXPECT_EQ(result, 0);
}

TEST_F(TaskQueuesTest, SemaphoreSignalWakesAWaiterBeforeItsDeadline)
{
    auto queue = TaskQueues::createSerial("signalled");
    Semaphore semaphore(0);
    std::atomic<int> result { -1 };
    queue->async([&] { result = semaphore.wait(10) ? 1 : 0; });
    env.runUntilIdle();
    // The clock has not moved, so the 1 below can come only from this signal.
    semaphore.signal();
    env.runUntilIdle();
    EXPECT_EQ(result, 1);
    // A signal with nobody waiting is kept for the next wait.
    semaphore.signal();
    // A wait of 0 polls: the first call takes the kept signal, the second finds none and returns
    // false at once.
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.wait(0));
}

TEST_F(TaskQueuesTest, SemaphoreTimedWaitFromASignalOnTheTimerThread)
{
    // The capture-thread pattern: a dedicated thread sleeps on a semaphore, a main-queue task wakes it.
    Semaphore wake(0);
    std::atomic<int> wakes { 0 };
    std::atomic<bool> stop { false };
    TaskQueues::startThread("capture", [&] {
        while (!stop) {
            wake.wait();
            // Checked again after the wait, so that a signal sent to end the thread is not counted
            // as a wake.
            if (stop)
                break;
            ++wakes;
            TaskQueues::sleepFor(1.0);
        }
    });
    env.runUntilIdle();
    EXPECT_EQ(wakes, 0);
    TaskQueues::main()->asyncAfter(2, [&] { wake.signal(); });
    env.advance(2);
    EXPECT_EQ(wakes, 1);
    // The thread now sleeps for a second of platform time; a second wake waits for that.
    wake.signal();
    env.runUntilIdle();
    EXPECT_EQ(wakes, 1);
    // This ends the sleep; the thread loops, finds the signal kept meanwhile and counts its second
    // wake, then sleeps again until second 4.
    env.advance(1);
    EXPECT_EQ(wakes, 2);
    // Set before the signal, so the thread sees it whether it is waiting or asleep. Here it is
    // asleep, and the advance lets it wake and leave the loop before the locals it refers to are
    // destroyed.
    stop = true;
    wake.signal();
    env.advance(1);
}

TEST_F(TaskQueuesTest, GroupNotifyRunsOnceEveryTaskLeft)
{
    TaskGroup group;
    std::atomic<int> done { 0 };
    bool notified = false;
    int doneWhenNotified = -1;
    auto serial = TaskQueues::createSerial("group");
    for (int i = 0; i < 10; ++i)
        group.async(i % 2 ? serial : TaskQueues::global(), [&] { ++done; });
    // An extra member with no task behind it. It holds the group open after the ten tasks are
    // done, so the notification has to wait for the matching leave().
    group.enter();
    group.notify(TaskQueues::main(), [&] {
        notified = true;
        doneWhenNotified = done;
    });
    env.runUntilIdle();
    EXPECT_FALSE(notified);
    EXPECT_EQ(done, 10);
    group.leave();
    env.runUntilIdle();
    EXPECT_TRUE(notified);
    EXPECT_EQ(doneWhenNotified, 10);
    EXPECT_TRUE(group.wait(0));

    // Notify on an empty group posts at once.
    bool again = false;
    group.notify(TaskQueues::main(), [&] { again = true; });
    env.runUntilIdle();
    EXPECT_TRUE(again);
    // An unbalanced leave does not break the group.
    group.leave();
    // The count was already zero before that leave(), and the group still reads as empty.
    EXPECT_TRUE(group.wait(0));
}

TEST_F(TaskQueuesTest, GroupTimedWaitOnAGlobalQueue)
{
    // Work submitted in a group and waited for with a limit, from a background queue.
    Semaphore release(0);
    std::atomic<int> outcome { -1 };
    TaskQueues::global(TaskQueues::Priority::Background)->async([&] {
        TaskGroup group;
        group.async(TaskQueues::global(), [&] { release.wait(); });
        // The wait gives up after 0.5 seconds while the inner task is still blocked. The group
        // then goes out of scope before that task leaves it, so leaving must not depend on this
        // object.
        outcome = group.wait(0.5) ? 1 : 0;
    });
    env.runUntilIdle();
    EXPECT_EQ(outcome, -1);
    env.advance(0.5);
    EXPECT_EQ(outcome, 0);
    // Lets the blocked task finish while the semaphore it refers to still exists.
    release.signal();
    env.runUntilIdle();

    outcome = -1;
    TaskQueues::global()->async([&] {
        TaskGroup group;
        group.async(TaskQueues::global(), [] {});
        outcome = group.wait(0.5) ? 1 : 0;
    });
    env.runUntilIdle();
    EXPECT_EQ(outcome, 1);
}

TEST_F(TaskQueuesTest, GlobalQueueRunsTasksConcurrently)
{
    // Each task waits for the other: this finishes only on a pool of real threads.
    Semaphore a(0);
    Semaphore b(0);
    std::atomic<int> finished { 0 };
    TaskQueues::global()->async([&] {
        a.signal();
        // The clock is not advanced, so the limit of 100 is never reached. On a single thread the
        // first task would stay blocked here, count as idle, and leave finished at 0: the test
        // would fail rather than hang.
        if (b.wait(100))
            ++finished;
    });
    TaskQueues::global(TaskQueues::Priority::High)->async([&] {
        b.signal();
        if (a.wait(100))
            ++finished;
    });
    env.runUntilIdle();
    EXPECT_EQ(finished, 2);
}

TEST_F(TaskQueuesTest, SyncRunsOnTheQueueAndInlineOnItsOwnThread)
{
    auto queue = TaskQueues::createSerial("sync");
    std::thread::id ranOn;
    // sync() returns after the task has run, so ranOn can be a plain variable and no drain is
    // needed.
    queue->sync([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_NE(ranOn, std::this_thread::get_id());
    bool nested = false;
    // The inner call must run inline: the queue's only thread would otherwise wait for a task that
    // it has to run itself.
    queue->sync([&] { queue->sync([&] { nested = queue->isCurrent(); }); });
    EXPECT_TRUE(nested);

    // A serial task that syncs onto the main queue while the main thread drains.
    bool onMain = false;
    // The worker blocks until main runs its task, which happens inside runUntilIdle() below.
    queue->async([&] { TaskQueues::main()->sync([&] { onMain = TaskQueues::isMainThread(); }); });
    env.runUntilIdle();
    EXPECT_TRUE(onMain);

    int value = 0;
    TaskQueues::global()->sync([&] { value = 7; });
    EXPECT_EQ(value, 7);
    TaskQueues::main()->sync([&] { value = 8; });
    EXPECT_EQ(value, 8);
}

TEST_F(TaskQueuesTest, OnMainRunsInlineOnTheMainThreadOnly)
{
    bool inlineRun = false;
    TaskQueues::onMain([&] { inlineRun = true; });
    EXPECT_TRUE(inlineRun);
    EXPECT_TRUE(TaskQueues::isMainThread());
    EXPECT_EQ(TaskQueues::current(), TaskQueues::main());

    auto queue = TaskQueues::createSerial("onmain");
    std::atomic<bool> ranBeforeDrain { false };
    bool ran = false;
    // On a worker, onMain() posts instead of running inline. The main thread is held in sync()
    // meanwhile, so the flag is still false when it is copied.
    queue->sync([&] {
        TaskQueues::onMain([&] { ran = true; });
        ranBeforeDrain = ran;
    });
    EXPECT_FALSE(ranBeforeDrain);
    env.runUntilIdle();
    EXPECT_TRUE(ran);
}

TEST_F(TaskQueuesTest, OnceFlagRunsOnceAcrossThreads)
{
    OnceFlag flag;
    std::atomic<int> calls { 0 };
    TaskGroup group;
    for (int i = 0; i < 16; ++i)
        group.async(TaskQueues::global(), [&] { flag.call([&] { ++calls; }); });
    env.runUntilIdle();
    // A later call from another thread finds the flag used and does nothing.
    flag.call([&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST_F(TaskQueuesTest, FreedSerialQueueFinishesItsTasksAndItsThreadEnds)
{
    int before = TaskQueues::serialThreadCount();
    std::atomic<int> ran { 0 };
    {
        auto queue = TaskQueues::createSerial("short-lived");
        Semaphore gate(0);
        queue->async([&] { gate.wait(); });
        // These five wait behind the gate task, so they are still pending when the last handle to
        // the queue goes away at the end of the block.
        for (int i = 0; i < 5; ++i)
            queue->async([&] { ++ran; });
        env.runUntilIdle();
        EXPECT_EQ(TaskQueues::serialThreadCount(), before + 1);
        gate.signal();
    }
    // The pending tasks run although nobody holds the queue any more, and its thread ends after
    // them, bringing the count back.
    env.runUntilIdle();
    EXPECT_EQ(ran, 5);
    EXPECT_EQ(TaskQueues::serialThreadCount(), before);
}

TEST_F(TaskQueuesTest, CurrentIsNullOnAForeignThread)
{
    // Both start with the opposite of what is expected, so the checks below fail if the thread
    // does not write them.
    TaskQueuePtr seen = TaskQueues::main();
    bool main = true;
    std::thread([&] {
        seen = TaskQueues::current();
        main = TaskQueues::isMainThread();
    }).join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_FALSE(main);
}

TEST(TaskEnvironmentLifetime, DestroyingCancelsDelayedTasks)
{
    std::atomic<int> ran { 0 };
    {
        vyra::testing::TaskEnvironment env;
        TaskQueues::main()->asyncAfter(1, [&] { ++ran; });
        // No handle to this queue is kept, yet its delayed task still counts as pending.
        TaskQueues::createSerial("cancelled")->asyncAfter(1, [&] { ++ran; });
        EXPECT_EQ(env.pendingDelayedCount(), 2u);
    }
    {
        vyra::testing::TaskEnvironment env;
        EXPECT_EQ(env.pendingDelayedCount(), 0u);
        // Goes well past the 1 second delay, so a task carried over from the first environment
        // would run here.
        env.advance(10);
    }
    EXPECT_EQ(ran, 0);
}

TEST(TaskEnvironmentLifetime, AWaitOnTheManualClockEndsWithTheEnvironment)
{
    auto queue = TaskQueues::createSerial("left-waiting");
    std::atomic<int> result { -1 };
    {
        vyra::testing::TaskEnvironment env;
        // On the heap and deleted by the task, because the wait ends only while the environment is
        // being destroyed, after the body of this block is done.
        Semaphore* never = new Semaphore(0);
        queue->async([&, never] {
            result = never->wait(60) ? 1 : 0;
            delete never;
        });
        env.runUntilIdle();
        EXPECT_EQ(result, -1);
    }
    // The environment has waited for the worker to give up.
    EXPECT_EQ(result, 0);
}

TEST(TaskQueuesRealClock, SerialAndMainWorkOnTheRealClock)
{
    // No environment: the scheduler thread posts delayed work and RunLoop-less waits are real.
    auto queue = TaskQueues::createSerial("real");
    Semaphore done(0);
    std::atomic<bool> ranDelayed { false };
    queue->asyncAfter(0.001, [&] {
        ranDelayed = true;
        done.signal();
    });
    // The 30 seconds are just an upper bound for a slow machine; the signal normally comes after
    // about a millisecond.
    EXPECT_TRUE(done.wait(30));
    EXPECT_TRUE(ranDelayed);
    Semaphore never(0);
    double start = Clock::now();
    EXPECT_FALSE(never.wait(0.01));
    // A real timed wait may last longer than asked, but must not return early.
    EXPECT_GE(Clock::now() - start, 0.01);
}
