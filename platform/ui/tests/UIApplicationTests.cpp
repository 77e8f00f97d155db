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
    BackgroundTaskIdentifier id = kBackgroundTaskInvalid;
    id = app->beginBackgroundTaskWithName("work", [&] {
        ++expired;
        app->endBackgroundTask(id);
    });
    EXPECT_NE(id, kBackgroundTaskInvalid);
    env.advance(1000);
    EXPECT_EQ(expired, 0);
    app->enterBackground();
    env.advance(Application::kBackgroundTimeAllowance - 1);
    EXPECT_EQ(expired, 0);
    env.advance(2);
    EXPECT_EQ(expired, 1);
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
    Application::finishedTest("Scroll");
    Application::finishedTest("Zoom");
    EXPECT_EQ(Application::recordedHarnessEvents(),
        (std::vector<std::string> { "start Scroll", "start Zoom", "end Scroll", "end Zoom" }));
    Application::clearRecordedHarnessEvents();
    EXPECT_TRUE(Application::recordedHarnessEvents().empty());
}
