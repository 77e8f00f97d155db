/*
 * Tests a notification center whose posts carry an object string and a dictionary, and which can
 * be suspended. Posts are delivered on the main queue when the environment is drained. The last
 * argument of post() marks it as immediate: such a post gets through a suspension, while others
 * wait and are merged.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/DistributedNotificationCenter.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

TEST(DistributedNotificationCenter, ObserversGetTheObjectAndUserInfoAndWaitingPostsCoalesceWhileSuspended)
{
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    auto& center = DistributedNotificationCenter::defaultCenter();
    // The log belongs to the class and not to this test, so it is emptied before posts are counted
    // below.
    DistributedNotificationCenter::clearPostLog();
    std::vector<std::string> seen;
    auto any = center.addObserver("test.prefs", [&](const DistributedNotification& n) {
        EXPECT_TRUE(TaskQueues::isMainThread());
        seen.push_back(n.object + ":" + n.userInfo.at("type").toString());
    });
    // The last argument limits this observer to posts whose object is "pane", so the posts from
    // "other" pass it by.
    auto fromPane = center.addObserver(
        "test.prefs", [&](const DistributedNotification& n) { seen.push_back("pane only " + n.object); }, "pane");

    center.post("test.prefs", "pane", { { "type", Value("stock") } }, false);
    center.post("test.prefs", "other", { { "type", Value("complication") } }, true);
    environment.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string> { "pane:stock", "pane only pane", "other:complication" }));

    seen.clear();
    center.setSuspended(true);
    center.post("test.prefs", "other", { { "type", Value("first") } }, false);
    center.post("test.prefs", "other", { { "type", Value("second") } }, false);
    center.post("test.prefs", "other", { { "type", Value("now") } }, true);
    environment.runUntilIdle();
    EXPECT_EQ(seen, std::vector<std::string> { "other:now" }) << "only the immediate post arrives while suspended";
    center.setSuspended(false);
    environment.runUntilIdle();
    // Of the two waiting posts with the same name and object only the later one, "second",
    // arrives.
    EXPECT_EQ(seen, (std::vector<std::string> { "other:now", "other:second" })) << "the waiting posts, coalesced";
    // Two posts before the suspension and three during it: the log counts what was posted,
    // including "first", which was not delivered.
    EXPECT_EQ(DistributedNotificationCenter::postLog().size(), 5u);

    // Two ways to end an observation: an explicit remove(), or letting go of the token.
    any->remove();
    fromPane.reset();
    seen.clear();
    center.post("test.prefs", "pane", { { "type", Value("gone") } }, true);
    environment.runUntilIdle();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(DistributedNotificationCenter::processName().empty());
}

}
