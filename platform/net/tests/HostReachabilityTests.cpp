/*
 * Drives the shared HostReachability with flags set by hand and checks that an observer gets each
 * change in order, off the main thread, and nothing after its removal. The recorded changes are
 * read only after runUntilIdle(), and the shared state is reset at both ends.
 */
#include "platform/net/HostReachability.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vyra;

namespace {

// Copied rather than cast, so the bytes need no alignment; there must be at least four of them.
uint32_t rawFlags(const Dictionary& details)
{
    uint32_t raw = 0;
    const auto& bytes = details.at(HostReachability::kFlagsKey).data();
    std::memcpy(&raw, bytes.data(), sizeof raw);
    return raw;
}

TEST(HostReachability, ObserversHearEveryChangeOffTheMainThread)
{
    vyra::testing::TaskEnvironment env;
    auto& reachability = HostReachability::shared();
    reachability.resetForTesting();
    EXPECT_EQ(reachability.flagsForHost("www.quelm.com"), HostReachability::wifiFlags());

    std::vector<Dictionary> changes;
    std::vector<bool> onMain;
    int token = reachability.addObserver("www.quelm.com", [&](const Dictionary& details) {
        changes.push_back(details);
        onMain.push_back(TaskQueues::isMainThread());
    });
    reachability.setFlags(HostReachability::cellularFlags());
    reachability.setFlags(0);
    env.runUntilIdle();

    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].at(HostReachability::kReachableKey).toBool());
    EXPECT_NE(rawFlags(changes[0]) & HostReachability::kFlagIsCellular, 0u);
    EXPECT_FALSE(changes[1].at(HostReachability::kReachableKey).toBool());
    EXPECT_EQ(onMain, (std::vector<bool> { false, false }));

    reachability.removeObserver(token);
    // No flags at all differs from 0: the host then has no answer, and the removed observer adds
    // no third entry.
    reachability.setFlags(std::nullopt);
    env.runUntilIdle();
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_FALSE(reachability.flagsForHost("www.quelm.com").has_value());
    reachability.resetForTesting();
}

}
