/*
 * Checks the application's background task clock, its log of test runs and the way it hands a
 * named run to its delegate. Time moves only when a test advances the task environment. The shared
 * application and the log outlast a single test, so they are cleared at the end.
 */
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

using namespace vyra;

TEST(UIApplication, BackgroundTasksExpireOnTheClockOnlyInTheBackground)
{
    vyra::testing::TaskEnvironment env;
    auto app = Application::launch("Application", "");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->applicationState(), Application::State::Active);
    std::vector<std::string> notices;
    auto token = EventCenter::defaultCenter().observe(
        kApplicationWillEnterForegroundNotification, [&](const Notification& n) { notices.push_back(n.name); });
    int expired = 0;
    // Declared before the call because the expiry handler captures it by reference and reads it
    // later, when the returned identifier has been stored.
    BackgroundTaskIdentifier id = kBackgroundTaskInvalid;
    id = app->beginBackgroundTaskWithName("work", [&] {
        ++expired;
        app->endBackgroundTask(id);
    });
    EXPECT_NE(id, kBackgroundTaskInvalid);
    env.advance(1000);
    EXPECT_EQ(expired, 0);
    app->enterBackground();
    // The allowance counts from entering the background: the 1000 spent active used none of it.
    // One short of the limit nothing expires; two more steps pass it.
    env.advance(Application::kBackgroundTimeAllowance - 1);
    EXPECT_EQ(expired, 0);
    env.advance(2);
    EXPECT_EQ(expired, 1);
    // The handler ended its own task, so none is left running.
    EXPECT_EQ(app->runningBackgroundTaskCount(), 0u);
    app->enterForeground();
    EXPECT_EQ(notices, (std::vector<std::string> { kApplicationWillEnterForegroundNotification }));
    EXPECT_EQ(app->applicationState(), Application::State::Active);
    Application::resetShared();
}

TEST(UIApplication, TheHarnessRecordsTestStartsAndEndsInOrder)
{
    Application::clearRecordedHarnessEvents();
    Application::startedTest("Scroll");
    Application::startedTest("Zoom");
    // The two runs overlap, and the log keeps the order of the calls without pairing each start
    // with its end.
    Application::finishedTest("Scroll");
    Application::finishedTest("Zoom");
    Application::failedTest("Swipe", "no month screen");
    EXPECT_EQ(Application::recordedHarnessEvents(),
        (std::vector<std::string> {
            "start Scroll", "start Zoom", "end Scroll", "end Zoom", "fail Swipe: no month screen" }));
    EXPECT_EQ(Application::recordedHarnessEventTimes().size(), 5u);
    Application::clearRecordedHarnessEvents();
    EXPECT_TRUE(Application::recordedHarnessEvents().empty());
}

TEST(UIApplication, TheHarnessAsksTheDelegateToStartANamedRun)
{
    struct Runner : ApplicationDelegate {
        bool applicationRunTestOptions(Application&, const std::string& name, const Dictionary& options) override
        {
            asked.push_back(name);
            received = options;
            return name == "known";
        }
        std::vector<std::string> asked;
        Dictionary received;
    };
    auto app = Application::launch("Application", "");
    ASSERT_TRUE(app);
    // With no delegate to ask, a run is refused even under a name the runner would accept.
    EXPECT_FALSE(app->runTest("known", {}));
    auto runner = std::make_shared<Runner>();
    app->setDelegate(runner);
    EXPECT_TRUE(app->runTest("known", { { "iterations", Value(int64_t(2)) } }));
    EXPECT_FALSE(app->runTest("other", {}));
    EXPECT_EQ(runner->asked, (std::vector<std::string> { "known", "other" }));
    // The second request overwrote the first one's options with its own empty set, although it was
    // refused.
    EXPECT_TRUE(runner->received.empty());
    Application::resetShared();
}
