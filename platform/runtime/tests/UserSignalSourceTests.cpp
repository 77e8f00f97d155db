/*
 * Sends real SIGUSR1 signals and checks that each one runs the source's task once on the main
 * queue, whichever thread receives it. A signal first goes through the source, which queues the
 * task, and the environment then drains the queue. Signals other than the user ones, and a null
 * queue, are refused with a null source.
 */
#include "platform/runtime/UserSignalSource.h"

#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace vyra;

namespace {

TEST(UserSignalSource, EachArrivalRunsTheTaskOnceOnTheQueueWhicheverThreadTakesIt)
{
    vyra::testing::TaskEnvironment environment;
    int runs = 0;
    bool onMain = false;
    auto source = UserSignalSource::create(SIGUSR1, TaskQueues::main(), [&] {
        ++runs;
        onMain = TaskQueues::isMainThread();
    });
    ASSERT_TRUE(source);
    struct Case {
        const char* name;
        std::function<void()> send;
    };
    const Case cases[] = {
        { "to the process", [] { ASSERT_EQ(kill(getpid(), SIGUSR1), 0); } },
        { "raised on this thread", [] { ASSERT_EQ(raise(SIGUSR1), 0); } },
        { "raised on another thread", [] { std::thread([] { (void)raise(SIGUSR1); }).join(); } },
    };
    uint64_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        // Takes the running total (1, 2, 3), not a count per case. It must come before the drain,
        // which could otherwise find the queue still empty.
        source->waitUntilQueued(++sent);
        environment.runUntilIdle();
        EXPECT_EQ(runs, int(sent));
        EXPECT_TRUE(onMain);
    }
    source->cancel();
    ASSERT_EQ(raise(SIGUSR1), 0) << "a cancelled source leaves the handler behind: the process lives on";
    environment.runUntilIdle();
    EXPECT_EQ(runs, int(sent));
}

TEST(UserSignalSource, OnlyTheUserSignalsAreSources)
{
    vyra::testing::TaskEnvironment environment;
    for (int signal : { SIGTERM, SIGINT, 0 }) {
        SCOPED_TRACE(signal);
        EXPECT_FALSE(UserSignalSource::create(signal, TaskQueues::main(), [] {}));
    }
    EXPECT_FALSE(UserSignalSource::create(SIGUSR2, nullptr, [] {}));
}

}
