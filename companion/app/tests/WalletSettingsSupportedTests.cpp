/*
 * Tests the two answers a wallet support query gives: one returned at once from the stored
 * preference, or yes when nothing is stored, and one delivered to a callback after the agent
 * replies. The later answer is also stored, so it becomes the next immediate one. The agent is
 * shared by the whole process, so what a test sets on it must be undone afterwards.
 */
#include "companion/app/BRVFlags.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/wallet/WalletCompanionAgent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace vyra;

namespace {

class WalletSettingsSupportedTest : public ::testing::Test {
protected:
    // A destructor body runs before the members are destroyed, so queued tasks finish while the
    // environment and the root still exist, and only then is the shared agent reset.
    ~WalletSettingsSupportedTest() override
    {
        environment.runUntilIdle();
        WalletCompanionAgent::shared().resetForTesting();
    }
    std::shared_ptr<PrefsDomainStore> defaults() { return PrefsDomainStore::standard(); }
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
};

TEST_F(WalletSettingsSupportedTest, TheAgentsAnswerIsStoredAndDeliveredOnItsQueue)
{
    struct Case {
        const char* name;
        WalletCompanionAgent::RegionSupport region;
        bool fresh;
    };
    const Case cases[] = {
        { "supported", WalletCompanionAgent::kRegionSupported, true },
        { "unsupported", WalletCompanionAgent::kRegionUnsupported, false },
        { "unknown", WalletCompanionAgent::kRegionUnknown, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the false stored by the unsupported round would be the immediate answer in
        // the unknown round, where yes is expected.
        ASSERT_TRUE(defaults()->removeObjectForKey("walboRegistrationSupportedInRegion").ok());
        WalletCompanionAgent::shared().setRegionSupport(c.region);
        std::optional<bool> delivered;
        std::atomic<bool> onAgentQueue = false;
        // Yes in each round, even for the unsupported region, because the agent's reply arrives
        // only when the queues run below.
        EXPECT_TRUE(BRVWalletSettingsSupported([&](bool supported) {
            delivered = supported;
            onAgentQueue = TaskQueues::current() == WalletCompanionAgent::shared().replyQueue();
        }));
        environment.runUntilIdle();
        ASSERT_TRUE(delivered.has_value());
        EXPECT_EQ(*delivered, c.fresh);
        EXPECT_TRUE(onAgentQueue);
        // The next immediate answer is the stored one.
        WalletCompanionAgent::shared().setSilent(true);
        EXPECT_EQ(BRVWalletSettingsSupported({}), c.fresh);
        WalletCompanionAgent::shared().setSilent(false);
    }
}

TEST_F(WalletSettingsSupportedTest, ASilentAgentLeavesTheCachedAnswer)
{
    ASSERT_TRUE(defaults()->setBoolForKey(false, "walboRegistrationSupportedInRegion").ok());
    WalletCompanionAgent::shared().setSilent(true);
    bool called = false;
    EXPECT_FALSE(BRVWalletSettingsSupported([&](bool) { called = true; }));
    environment.runUntilIdle();
    EXPECT_FALSE(called);
    EXPECT_FALSE(defaults()->boolForKey("walboRegistrationSupportedInRegion"));
}

}
