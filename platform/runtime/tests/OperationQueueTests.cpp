/*
 * Checks that an operation queue never exceeds its concurrency limit, still runs everything, keeps
 * order with a single slot and raises a limit of 0 to 1.
 */
#include "platform/runtime/OperationQueue.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace vyra;

TEST(OperationQueueTest, RunsAtMostTheLimitAtOnceAndEveryOperationInTheEnd)
{
    vyra::testing::TaskEnvironment environment;
    OperationQueue queue("test.operations", 8);
    Semaphore started;
    Semaphore release;
    std::atomic<int> running = 0;
    std::atomic<int> most = 0;
    std::atomic<int> finished = 0;
    for (int i = 0; i < 20; ++i) {
        queue.addOperation([&] {
            int now = ++running;
            // Raises the recorded peak without a lock. A failed exchange reloads seen, so the loop
            // ends once this thread has stored its value or another has stored one at least as
            // high.
            for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) { }
            started.signal();
            release.wait();
            --running;
            ++finished;
        });
    }
    // After eight starts every slot is held by an operation blocked on release, so the counts
    // below are stable: 8 running, 12 waiting, none finished.
    for (int i = 0; i < 8; ++i)
        started.wait();
    EXPECT_EQ(queue.runningOperationCount(), 8);
    EXPECT_EQ(queue.operationCount(), 20u);
    EXPECT_EQ(finished.load(), 0);

    // Signals are counted, so the twelve operations that have not started yet find theirs waiting
    // when they get a slot.
    for (int i = 0; i < 20; ++i)
        release.signal();
    environment.runUntilIdle();
    EXPECT_EQ(finished.load(), 20);
    EXPECT_EQ(most.load(), 8);
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueueTest, OneSlotRunsOperationsInOrder)
{
    vyra::testing::TaskEnvironment environment;
    OperationQueue queue("test.serial", 1);
    std::vector<int> order;
    for (int i = 0; i < 5; ++i)
        queue.addOperation([&order, i] { order.push_back(i); });
    environment.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3, 4 }));
}

TEST(OperationQueueTest, ALimitBelowOneMeansOne)
{
    OperationQueue queue("test.clamped", 0);
    EXPECT_EQ(queue.maxConcurrentOperationCount(), 1);
}
