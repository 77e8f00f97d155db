// Background activities: check-in, the schedule of the launch configuration on the manual clock, and runs
// another thread (as another process would) asks for.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/ServiceIpcActivity.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using vyra::Dictionary;
using vyra::ServiceIpcActivity;
using vyra::Value;

namespace {

using State = ServiceIpcActivity::State;

class ServiceIpcActivityTest : public ::testing::Test {
protected:
    // Writes a launch configuration that gives the test activity this interval in seconds, and
    // returns its path. The entry sits under "BackgroundActivities", keyed by the same identifier
    // that registered() uses.
    std::filesystem::path configuration(double interval)
    {
        auto path = root.path() / "Daemon.launch.plist";
        Dictionary entry { { "Interval", Value(interval) }, { "Priority", Value("Maintenance") } };
        Dictionary file { { "BackgroundActivities",
            Value(Dictionary { { "com.quelm.test.activity", Value(entry) } }) } };
        EXPECT_TRUE(vyra::PropertyListCodec::writeFile(Value(file), path, vyra::PropertyListCodec::Format::Xml).ok());
        return path;
    }

    // Registers the test activity with a handler that only records the state it is called in, so a
    // test can read the whole history from states. Returns null on failure, which callers check
    // before using it.
    std::shared_ptr<ServiceIpcActivity> registered(const std::filesystem::path& launchConfiguration)
    {
        auto activity = ServiceIpcActivity::registerActivity(
            "com.quelm.test.activity", [this](ServiceIpcActivity& a) { states.push_back(a.state()); },
            launchConfiguration);
        // The streamed part is evaluated only when the check fails, so error() is not read after a
        // success.
        EXPECT_TRUE(activity.ok()) << activity.error().description();
        return activity.ok() ? *activity : nullptr;
    }

    // Asks for a run from another thread and turns the main queue until the answer is in.
    bool requestFromAnotherThread()
    {
        std::atomic<bool> answered { false };
        bool ok = false;
        std::thread requester([&] {
            ok = ServiceIpcActivity::requestRun("com.quelm.test.activity").ok();
            answered.store(true);
        });
        // Real time, because the manual clock does not move here. The request is answered only
        // while this thread turns the main queue, so joining the requester without this loop could
        // wait forever.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!answered.load() && std::chrono::steady_clock::now() < deadline)
            environment.runUntilIdle();
        requester.join();
        // A plain bool is enough for ok: it is read only after join(), when the requester can no
        // longer write it.
        return ok;
    }

    // Members are destroyed in reverse order, so the environment ends while the root is still in
    // place.
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
    std::vector<State> states;
};

}

TEST_F(ServiceIpcActivityTest, ChecksInThenRunsAtTheConfiguredInterval)
{
    auto activity = registered(configuration(3600));
    ASSERT_TRUE(activity);
    EXPECT_TRUE(states.empty()) << "check-in comes from the run loop, not from inside registration";
    environment.runUntilIdle();
    EXPECT_EQ(states, (std::vector<State> { State::CheckIn }));
    EXPECT_EQ(activity->interval(), 3600);
    EXPECT_EQ(activity->criteria().at("Priority").toString(), "Maintenance");
    // After the check-in handler returns, the activity waits for its next run.
    EXPECT_EQ(activity->state(), State::Wait);

    // One second short of the interval, so check-in is still the only call. The interval counts
    // from check-in, not from some earlier run.
    environment.advance(3599);
    EXPECT_EQ(states.size(), 1u);
    environment.advance(1);
    EXPECT_EQ(states, (std::vector<State> { State::CheckIn, State::Run }));
    environment.advance(3600);
    EXPECT_EQ(states.size(), 3u);

    activity->unregister();
    // Two more intervals pass without a call, so unregistering also ends the schedule.
    environment.advance(7200);
    EXPECT_EQ(states.size(), 3u);
}

TEST_F(ServiceIpcActivityTest, AnActivityTheConfigurationDoesNotNameRunsOnlyWhenAsked)
{
    // A configuration file that does not exist is no error: registration succeeds and the activity
    // simply has no schedule.
    auto activity = registered(root.path() / "missing.plist");
    ASSERT_TRUE(activity);
    // A week passes with nothing but the check-in, which matches the interval of 0 below: 0 means
    // no scheduled runs, not constant ones.
    environment.advance(7 * 86400);
    EXPECT_EQ(states, (std::vector<State> { State::CheckIn }));
    EXPECT_EQ(activity->interval(), 0);

    EXPECT_TRUE(requestFromAnotherThread());
    EXPECT_EQ(states, (std::vector<State> { State::CheckIn, State::Run }));
    // A second request runs the activity again, so a finished run leaves it ready for the next.
    EXPECT_TRUE(requestFromAnotherThread());
    EXPECT_EQ(states.size(), 3u);
}

TEST_F(ServiceIpcActivityTest, RefusesABadOrSecondRegistrationAndRequestsForNone)
{
    auto activity = registered({});
    ASSERT_TRUE(activity);
    // The identifier is taken while the first registration lasts, even though this call brings a
    // different handler.
    auto again = ServiceIpcActivity::registerActivity("com.quelm.test.activity", [](ServiceIpcActivity&) {});
    EXPECT_FALSE(again.ok());
    // An empty identifier and one containing a slash are both refused.
    for (const char* bad : { "", "a/b" })
        EXPECT_FALSE(ServiceIpcActivity::registerActivity(bad, [](ServiceIpcActivity&) {}).ok()) << bad;

    auto none = ServiceIpcActivity::requestRun("com.quelm.test.none");
    ASSERT_FALSE(none.ok());
    // The error has to name the identifier asked for, so that a caller can tell which activity was
    // not found.
    EXPECT_NE(none.error().description().find("com.quelm.test.none"), std::string::npos);

    activity->unregister();
    EXPECT_FALSE(ServiceIpcActivity::requestRun("com.quelm.test.activity").ok());
    EXPECT_TRUE(registered({})) << "the identifier is free again";
}
