#include "BridgeAppTestSupport.h"

#include "companion/app/BRVBackupManager.h"
#include "companion/settings/BRVSettingsListController.h"
#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/PairedWatchDevice.h"

using namespace vyra;
using vyra::testing::BridgeAppTest;

namespace {

enum class Flow { None, UnpairedDevice, PairedDevice };

struct ResetCase {
    uint64_t event;
    bool counted;
    bool userRequested;
};

const ResetCase kResetEvents[] = {
    { 4, false, false },
    { 5, false, false },
    { 6, false, true },
    { 7, false, false },
    { 9, true, false },
    { 11, true, false },
    { 12, true, false },
    { 13, true, false },
    { 14, true, true },
    { 15, true, true },
    { 16, true, true },
    { 17, true, true },
    { 18, true, false },
    { 19, true, false },
    { 20, true, false },
    { 22, true, false },
};

const char* flowName(Flow flow)
{
    switch (flow) {
    case Flow::None:
        return "NoFlow";
    case Flow::UnpairedDevice:
        return "FlowWithUnpairedDevice";
    case Flow::PairedDevice:
        return "FlowWithPairedDevice";
    }
    return "";
}

class ResetTest : public BridgeAppTest, public ::testing::WithParamInterface<std::tuple<ResetCase, Flow>> { };

TEST_P(ResetTest, AbortsUnpairsCountsAndLogs)
{
    auto [c, flow] = GetParam();
    SimulatedWatchPtr watch;
    PairedWatchDevicePtr device;
    if (flow == Flow::PairedDevice) {
        // A paired watch whose first sync has not finished: launch presents the flow for it.
        watch = addWatch();
        device = pairWatch(watch);
        ASSERT_NE(device, nullptr);
    }
    launch();
    if (flow == Flow::UnpairedDevice) {
        app->presentSetupFlowAnimated(false);
        // The capture page began pairing with a watch that is not paired yet.
        app->setPairedPindle(std::make_shared<PairedWatchDevice>(Dictionary {
            { PairedWatchDevice::kPairingID, Value("pending") }, { PairedWatchDevice::kIsPaired, Value(false) } }));
    }
    ASSERT_EQ(app->isInSetupFlow(), flow != Flow::None);
    WatchBackup backup;
    backup.name = "Old Watch";
    BRVBackupManager::sharedBackupManager()->setActiveBackup(backup);
    app->setSyncTrapCompleted(true);

    app->resetSetupFlowAnimatedForEvent(true, c.event);
    env.runUntilIdle();
    auto abortReason = registry->lastAbortReason();
    auto resets = flow == Flow::None ? std::vector<bool> {} : flows.at(0)->resets;
    // The unpair completes later (and the registry's unpair event then resets the flow once more).
    env.advance(PairedWatchRegistry::kUnpairDelay + 1);

    // Counted outcomes.
    EXPECT_EQ(AggregateReporter::shared().outcomeCount(static_cast<int64_t>(c.event)), c.counted ? 1 : 0);
    // What the registry was asked.
    switch (flow) {
    case Flow::None:
        EXPECT_FALSE(abortReason.has_value());
        break;
    case Flow::UnpairedDevice:
        ASSERT_TRUE(abortReason.has_value());
        if (c.userRequested)
            EXPECT_EQ(*abortReason, PairedWatchRegistry::kAbortReasonUserRequested);
        else
            EXPECT_EQ(*abortReason, AggregateReporter::shared().descriptionForOutcome(static_cast<int64_t>(c.event)));
        EXPECT_EQ(logged("Marking abort reason as user requested"), c.userRequested);
        break;
    case Flow::PairedDevice:
        EXPECT_FALSE(abortReason.has_value());
        EXPECT_FALSE(watch->isPaired());
        EXPECT_TRUE(logged("We were paired or in SyncTrap, tear down pairing"));
        break;
    }
    // The flow itself is reset, not dismissed.
    if (flow != Flow::None) {
        ASSERT_EQ(flows.size(), 1u);
        EXPECT_EQ(resets, std::vector<bool> { true });
        EXPECT_TRUE(app->isInSetupFlow());
    }
    // The common clean-up.
    EXPECT_EQ(app->pairedPindle(), nullptr);
    EXPECT_EQ(app->perPindleBridgeDomain(), nullptr);
    EXPECT_FALSE(app->syncTrapCompleted());
    EXPECT_FALSE(BRVBackupManager::sharedBackupManager()->activeBackup().has_value());
    EXPECT_TRUE(logged("resetSetupFlowAnimated: called with event: " + std::to_string(c.event)));
}

INSTANTIATE_TEST_SUITE_P(Events, ResetTest,
    ::testing::Combine(
        ::testing::ValuesIn(kResetEvents), ::testing::Values(Flow::None, Flow::UnpairedDevice, Flow::PairedDevice)),
    [](const ::testing::TestParamInfo<std::tuple<ResetCase, Flow>>& info) {
        return "Event" + std::to_string(std::get<0>(info.param).event) + "_" + flowName(std::get<1>(info.param));
    });

// The registry's first record can be an earlier watch: only the watch the flow is setting up is torn down.
TEST_F(BridgeAppTest, ResetLeavesAnEarlierPairedWatchAlone)
{
    auto earlier = addSetUpWatch();
    ASSERT_NE(earlier, nullptr);
    launch();
    ASSERT_FALSE(app->isInSetupFlow());

    // Start clears the paired watch; the capture page then begins pairing with another watch.
    app->setPairedPindle(nullptr);
    app->presentSetupFlowAnimated(true);
    app->setPairedPindle(std::make_shared<PairedWatchDevice>(Dictionary {
        { PairedWatchDevice::kPairingID, Value("second") }, { PairedWatchDevice::kIsPaired, Value(false) } }));

    app->resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventUserStartedOver);
    env.advance(PairedWatchRegistry::kUnpairDelay + 1);

    EXPECT_TRUE(earlier->isPaired());
    EXPECT_EQ(registry->lastAbortReason(), std::optional<std::string>(PairedWatchRegistry::kAbortReasonUserRequested));
}

// Setting up another watch from the root list's set-up row: the flow starts with no watch of its own, so a
// reset before the new watch pairs leaves the earlier one paired.
TEST_F(BridgeAppTest, SetupFromTheRootListResetsOnlyTheWatchBeingSetUp)
{
    auto earlier = addSetUpWatch();
    ASSERT_NE(earlier, nullptr);
    launch();
    ASSERT_FALSE(app->isInSetupFlow());
    ASSERT_NE(app->pairedPindle(), nullptr);

    app->rootListController()->launchBridgeSetup();
    env.runUntilIdle();
    ASSERT_TRUE(app->isInSetupFlow());
    EXPECT_EQ(app->pairedPindle(), nullptr);

    app->resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventUserStartedOver);
    env.advance(PairedWatchRegistry::kUnpairDelay + 1);
    EXPECT_TRUE(earlier->isPaired());
    EXPECT_EQ(registry->lastAbortReason(), std::optional<std::string>(PairedWatchRegistry::kAbortReasonUserRequested));
}

// In the sync trap the watch being set up is torn down even when its record does not say it is paired yet.
TEST_F(BridgeAppTest, ResetInSyncTrapUnpairsTheFlowsWatch)
{
    auto watch = addWatch();
    ASSERT_NE(pairWatch(watch), nullptr);
    launch();
    ASSERT_TRUE(app->isInSetupFlow());
    app->setSyncTrapEnabled(true);
    app->resetSetupFlowAnimatedForEvent(false, BRVSetupResetEventBackgroundTaskExpired);
    env.runUntilIdle();
    EXPECT_EQ(flows[0]->resets, std::vector<bool> { false });
    EXPECT_FALSE(registry->lastAbortReason().has_value());
    env.advance(PairedWatchRegistry::kUnpairDelay + 1);
    EXPECT_FALSE(watch->isPaired());
    EXPECT_FALSE(app->syncTrapEnabled());
}

TEST_F(BridgeAppTest, ResetOfAFlowThatHasNotStartedPairingLeavesTheFlowAsItIs)
{
    launch();
    app->presentSetupFlowAnimated(false);
    flows[0]->startedPairing = false;
    app->setIsResetting(true);
    app->resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventUserStartedOver);
    EXPECT_TRUE(flows[0]->resets.empty());
    EXPECT_TRUE(app->isResetting());
}

}
