/*
 * Tests the observer-style side of cross-process notifications, where a registration is known by
 * an observer pointer and a name instead of a token. A post queues one callback per matching
 * registration, and draining the environment's main queue runs them. Removal takes either one name
 * or the observer as a whole.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vyra;

namespace {

TEST(CrossProcessObservers, EachObserversCallbacksRunOnTheMainQueueUntilItIsRemoved)
{
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    // Only the addresses of these two matter, as the observers' identities; their values are not
    // used.
    int first = 0;
    int second = 0;
    std::vector<std::string> calls;
    // Shared by all registrations, so calls shows how many callbacks ran and for which names, but
    // not for which observer.
    auto record = [&calls](CrossProcessNotify::ObserverCenter& center, const void* observer, const std::string& name,
                      const void* object, const Dictionary& details) {
        EXPECT_EQ(&center, &CrossProcessNotify::observerCenter());
        EXPECT_EQ(object, nullptr);
        EXPECT_TRUE(details.empty());
        EXPECT_TRUE(TaskQueues::isMainThread());
        EXPECT_NE(observer, nullptr);
        calls.push_back(name);
    };
    ASSERT_TRUE(CrossProcessNotify::addObserver(&first, "test.a", record).ok());
    ASSERT_TRUE(CrossProcessNotify::addObserver(&first, "test.b", record).ok());
    ASSERT_TRUE(CrossProcessNotify::addObserver(&second, "test.a", record).ok());
    EXPECT_EQ(CrossProcessNotify::observationCount(&first), 2u);

    ASSERT_TRUE(CrossProcessNotify::post("test.a").ok());
    environment.runUntilIdle();
    // One post, two entries: one for each observer of test.a.
    EXPECT_EQ(calls, (std::vector<std::string> { "test.a", "test.a" }));

    CrossProcessNotify::removeObserver(&first, "test.a");
    EXPECT_EQ(CrossProcessNotify::observationCount(&first), 1u);
    calls.clear();
    ASSERT_TRUE(CrossProcessNotify::post("test.a").ok());
    ASSERT_TRUE(CrossProcessNotify::post("test.b").ok());
    environment.runUntilIdle();
    // The single test.a is now the second observer's, and test.b shows that the first one's other
    // registration survived.
    EXPECT_EQ(calls, (std::vector<std::string> { "test.a", "test.b" }));

    // Removing an observer's every registration leaves the others.
    CrossProcessNotify::removeObserver(&first);
    EXPECT_EQ(CrossProcessNotify::observationCount(&first), 0u);
    calls.clear();
    ASSERT_TRUE(CrossProcessNotify::post("test.b").ok());
    ASSERT_TRUE(CrossProcessNotify::post("test.a").ok());
    environment.runUntilIdle();
    EXPECT_EQ(calls, (std::vector<std::string> { "test.a" }));
    // The callbacks refer to the local calls vector, so no registration may outlive the test.
    CrossProcessNotify::removeObserver(&second);
    EXPECT_FALSE(CrossProcessNotify::addObserver(&first, "", record).ok()) << "an empty name is refused";
}

}
