/*
 * Posts pairing, registry and cross-process notifications at a launched app and checks its setup
 * flow, paired device, tabs, badge and counted outcomes afterwards. The single-event tests launch
 * first, present a flow where the case needs one, post through postFromPlatformQueue and then read
 * what the recording flow in flows noted. The link event suite posts on the watch link's own queue
 * and compares a text snapshot of the app taken before the event, after the post, and after the
 * main queue has run. The badge tests write the preference key first and then notify or clear,
 * because the badge follows the stored key.
 */
#include "BridgeAppTestSupport.h"

#include "companion/app/BRVJSPairedDeviceRegistry.h"
#include "companion/setup/welcome/BRVGetStartedViewController.h"

#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/ui/StoreApplicationController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <atomic>
#include <sstream>

using namespace vyra;
using vyra::testing::BridgeAppTest;

namespace {

// Wraps the code in an error of the pairing domain and turns it into a plain value under the error
// key, so the failure cases differ in nothing but the code.
Dictionary pairingErrorDetails(int64_t code)
{
    return { { PairedWatchRegistry::kErrorKey,
        PairedWatchRegistry::errorToValue(Error(PairedWatchRegistry::kPairingErrorDomain, code)) } };
}

struct FailureCase {
    const char* name;
    int64_t code;
    bool alert;
    // Compared only when alert is true: the 0 in the Aborted25 row is never read, while the 0 in
    // the TimedOut row is the reason the alert must carry.
    int reason;
};

class PairingFailureTest : public BridgeAppTest, public ::testing::WithParamInterface<FailureCase> { };

TEST_P(PairingFailureTest, FollowsTheRegistryError)
{
    const auto& c = GetParam();
    launch();
    app->presentSetupFlowAnimated(false);
    // The device has to be set before the post. Otherwise the nullptr check below could pass
    // without the handler having dropped anything.
    auto device
        = std::make_shared<PairedWatchDevice>(Dictionary { { PairedWatchDevice::kPairingID, Value("pending") } });
    app->setPairedPindle(device);

    postFromPlatformQueue(PairedWatchRegistry::kDeviceDidFailToPairNotification, device, pairingErrorDetails(c.code));

    // Every case drops the device being paired.
    EXPECT_EQ(app->pairedPindle(), nullptr);
    // The flows vector shares ownership of the recording flow, so its records can still be read
    // after the app has left the setup flow. at(0) throws if no flow was made instead of reading
    // past the end.
    auto& flow = *flows.at(0);
    // An aborted pairing is silent: no alert, no reset, no abort sent to the registry and no
    // counted outcome, and the flow stays on screen for another try.
    if (!c.alert) {
        EXPECT_TRUE(flow.alertReasons.empty());
        EXPECT_TRUE(flow.resets.empty());
        EXPECT_FALSE(registry->lastAbortReason().has_value());
        EXPECT_EQ(AggregateReporter::shared().outcomeCount(BRVSetupResetEventPairingFailed), 0);
        EXPECT_TRUE(app->isInSetupFlow());
        return;
    }
    // A fatal check, so that the alert's completion is not called below when the expected alert
    // was never recorded.
    ASSERT_EQ(flow.alertReasons, std::vector<int> { c.reason });
    // Nothing is reset until the user answers the alert.
    EXPECT_EQ(AggregateReporter::shared().outcomeCount(BRVSetupResetEventPairingFailed), 0);
    // Calling the completion stands for the user's answer. The reset follows from it, and
    // advancing one second lets any delayed part finish before the outcome is counted. The
    // recorded false is the reset's animated flag.
    flow.alertCompletion();
    env.advance(1);
    EXPECT_EQ(AggregateReporter::shared().outcomeCount(BRVSetupResetEventPairingFailed), 1);
    EXPECT_EQ(flow.resets, std::vector<bool> { false });
    EXPECT_FALSE(app->isInSetupFlow());
}

// The name field becomes the last part of the test name, so it must be unique in this list and
// hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Codes, PairingFailureTest,
    ::testing::Values(FailureCase { "Aborted25", PairedWatchRegistry::kPairingErrorAborted, false, 0 },
        FailureCase { "WrongPin28", PairedWatchRegistry::kPairingErrorWrongPasscode, true, 1 },
        FailureCase { "TimedOut", PairedWatchRegistry::kPairingErrorTimedOut, true, 0 }),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(BridgeAppTest, PairingFailureWhileNotPairingIsOnlyLogged)
{
    launch();
    app->presentSetupFlowAnimated(false);
    // The same wrong-passcode error alerts with reason 1 in the WrongPin28 case. Here the flow
    // says that pairing has not started, and that alone turns the alert into a log line.
    flows[0]->startedPairing = false;
    postFromPlatformQueue(PairedWatchRegistry::kDeviceDidFailToPairNotification, nullptr,
        pairingErrorDetails(PairedWatchRegistry::kPairingErrorWrongPasscode));
    EXPECT_TRUE(flows[0]->alertReasons.empty());
    EXPECT_TRUE(logged("Silencing pairing failure since user isn't pairing"));
}

TEST_F(BridgeAppTest, CompatibilityStateTwoPresentsTheFlowOnce)
{
    launch();
    auto device = std::make_shared<PairedWatchDevice>(Dictionary { { PairedWatchDevice::kPairingID, Value("w") } });
    // The state travels as a 64-bit integer value. State 2 both takes the posted device and
    // presents the flow, whereas state 3 in the next test takes just the device.
    Dictionary details { { PairedWatchRegistry::kCompatibilityStateKey, Value(int64_t(2)) } };
    postFromPlatformQueue(PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification, device, details);
    EXPECT_TRUE(app->isInSetupFlow());
    EXPECT_EQ(app->pairedPindle(), device);
    ASSERT_EQ(flows.size(), 1u);
    EXPECT_EQ(flows[0]->runs, 1);

    // While the flow is shown nothing more happens.
    postFromPlatformQueue(PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification, device, details);
    EXPECT_EQ(flows.size(), 1u);
}

TEST_F(BridgeAppTest, OtherCompatibilityStatesOnlyTakeTheDevice)
{
    launch();
    auto device = std::make_shared<PairedWatchDevice>(Dictionary { { PairedWatchDevice::kPairingID, Value("w") } });
    postFromPlatformQueue(PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification, device,
        { { PairedWatchRegistry::kCompatibilityStateKey, Value(int64_t(3)) } });
    EXPECT_FALSE(app->isInSetupFlow());
    EXPECT_EQ(app->pairedPindle(), device);
}

TEST_F(BridgeAppTest, InitialPairingFailureWithoutAFlowResetsSilently)
{
    launch();
    // With no flow there is nobody to ask, so the outcome is already counted when the post has
    // been handled. With a flow, as in the next test, the count waits for the alert's completion.
    postFromPlatformQueue(kBRVDevicePairingFailedNotification, nullptr, { { "error", Value("timed out") } });
    EXPECT_TRUE(logged("initialPairingFailed: called while _setupController is nil!"));
    EXPECT_EQ(AggregateReporter::shared().outcomeCount(BRVSetupResetEventInitialPairingFailed), 1);
}

TEST_F(BridgeAppTest, InitialPairingFailureShowsTheGenericAlertThenEndsTheFlow)
{
    launch();
    app->presentSetupFlowAnimated(false);
    postFromPlatformQueue(kBRVDevicePairingFailedNotification, nullptr, {});
    // This path has no registry error to map to a reason, so the flow gets -1, which differs from
    // the reasons 0 and 1 used for registry failures.
    ASSERT_EQ(flows[0]->alertReasons, std::vector<int> { -1 });
    flows[0]->alertCompletion();
    env.advance(1);
    EXPECT_EQ(AggregateReporter::shared().outcomeCount(BRVSetupResetEventInitialPairingFailed), 1);
    EXPECT_FALSE(app->isInSetupFlow());
}

TEST_F(BridgeAppTest, MessageSendFailureResetsTheFlow)
{
    launch();
    app->presentSetupFlowAnimated(false);
    // A failed message resets without an alert in between, so no completion is called before the
    // count is checked. The error's description, not its domain or code, ends up in the log.
    postFromPlatformQueue(PairingSupportConstants::kMessageFailedToSendNotification, nullptr,
        { { PairingSupportConstants::kMessageErrorKey,
            PairedWatchRegistry::errorToValue(Error::withDescription("link", 2, "watch unreachable")) } });
    EXPECT_EQ(AggregateReporter::shared().outcomeCount(BRVSetupResetEventMessageSendFailed), 1);
    EXPECT_TRUE(logged("YRK Message Send Failed! (watch unreachable)"));
}

TEST_F(BridgeAppTest, UnpairEventResetsAndRebuildsTheTabs)
{
    auto watch = addSetUpWatch();
    ASSERT_NE(watch, nullptr);
    launch();
    // Holding the old tab item keeps it alive, so a new item cannot be given the same address and
    // the inequality below really means that the tabs were rebuilt.
    auto before = app->storeApplicationController()->tabBarItems().front();
    // The event carries no device here, so the log falls back to "Unknown Device". The handler
    // must cope with that null and still drop the paired device.
    postFromPlatformQueue(PairedWatchRegistry::kDeviceDidUnpairNotification, nullptr, {});
    EXPECT_NE(app->storeApplicationController()->tabBarItems().front(), before);
    EXPECT_EQ(app->pairedPindle(), nullptr);
    EXPECT_TRUE(logged("Device Unpaired! (Unknown Device)"));
}

// The handlers touch the app on the main queue even though the events arrive on the watch link.
TEST_F(BridgeAppTest, RegistryEventsAreHandledOnTheMainQueue)
{
    launch();
    std::atomic<bool> flowMadeOnMain { false };
    // Replaced after launch and before the post, so the flow made for state 2 comes from this
    // factory. It records the thread it runs on and also fills flows, which the size check below
    // relies on.
    BRVPreferencesAppController::setSetupFlowFactoryForTesting([&] {
        flowMadeOnMain = TaskQueues::isMainThread();
        auto flow = std::make_shared<vyra::testing::RecordingSetupFlow>();
        flows.push_back(flow);
        return flow;
    });
    postFromPlatformQueue(PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification, nullptr,
        { { PairedWatchRegistry::kCompatibilityStateKey, Value(int64_t(2)) } });
    ASSERT_EQ(flows.size(), 1u);
    EXPECT_TRUE(flowMadeOnMain);
}

// Every registry event the app observes, posted from the watch link's queue: while only that queue has run the
// app is as it was; its state changes once the main queue runs.
struct LinkEventCase {
    std::string name;
    std::string notification;
    // True when the flow and a paired device must exist before the event, so that dropping or
    // resetting them is visible. False rows start without them, so that a new device or flow is
    // visible instead.
    bool withFlow;
    Dictionary details;
    // Devices updated reaches the script context only; the app object stays as it is.
    bool changesApp = true;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LinkEventCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LinkEventCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<LinkEventCase> linkEventCases()
{
    auto failure = [](int64_t code) {
        return Dictionary { { PairedWatchRegistry::kErrorKey,
            PairedWatchRegistry::errorToValue(Error(PairedWatchRegistry::kPairingErrorDomain, code)) } };
    };
    auto state = [](int64_t value) {
        return Dictionary { { PairedWatchRegistry::kCompatibilityStateKey, Value(value) } };
    };
    return {
        { "Unpaired", PairedWatchRegistry::kDeviceDidUnpairNotification, true, {} },
        { "PairingFailed", PairedWatchRegistry::kDeviceDidFailToPairNotification, true,
            failure(PairedWatchRegistry::kPairingErrorWrongPasscode) },
        { "InitialPairingFailed", kBRVDevicePairingFailedNotification, true, {} },
        { "MessageSendFailed", PairingSupportConstants::kMessageFailedToSendNotification, true,
            { { PairingSupportConstants::kMessageErrorKey,
                PairedWatchRegistry::errorToValue(Error::withDescription("link", 2, "watch unreachable")) } } },
        { "DevicesUpdated", PairedWatchRegistry::kDevicesDidUpdateNotification, false, {}, false },
        { "StatusBusy", PairedWatchRegistry::kStatusDidChangeNotification, false,
            { { PairedWatchRegistry::kStatusKey, Value(int64_t(PairedWatchRegistry::kStatusBusy)) } } },
        { "CompatibilityStateUpdateRequired", PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification, false,
            state(PairedWatchRegistry::kCompatibilityStateUpdateRequired) },
        { "CompatibilityStateConfigure", PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification, false,
            state(PairedWatchRegistry::kCompatibilityStateConfigure) },
    };
}

class LinkEventTest : public BridgeAppTest, public ::testing::WithParamInterface<LinkEventCase> {
protected:
    // Puts the observable state into one string so that a single comparison covers it. Objects
    // appear as addresses, so a replaced tab item counts as a change. For the PairingFailed row,
    // "alerts 0" becomes "alerts 1" and the paired pointer becomes null.
    std::string appState() const
    {
        std::ostringstream out;
        out << "paired " << app->pairedPindle().get() << ", flow " << app->isInSetupFlow() << ", flows "
            << flows.size();
        for (const auto& flow : flows)
            out << " (runs " << flow->runs << ", resets " << flow->resets.size() << ", alerts "
                << flow->alertReasons.size() << ")";
        auto items = app->storeApplicationController()->tabBarItems();
        // An empty tab list is written as a null pointer, because front() must not be called on
        // it.
        out << ", watch tab " << (items.empty() ? nullptr : items.front().get());
        auto welcome = app->getStartedViewController();
        out << ", unpairing page " << (welcome && welcome->unpairingVC());
        return out.str();
    }
};

TEST_P(LinkEventTest, ChangesTheAppOnlyOnTheMainQueue)
{
    const auto& c = GetParam();
    auto link = SimulatedWatchCenter::shared().queue();
    launch();
    std::atomic<int> scriptUpdates { 0 };
    std::atomic<bool> scriptUpdateOnLink { false };
    auto registryObject = std::dynamic_pointer_cast<BRVJSPairedDeviceRegistry>(
        app->storeApplicationController()->appContext()->scriptContext()->global("PairedDeviceRegistry"));
    ASSERT_NE(registryObject, nullptr);
    // Takes the place of the script's own update handler, so the test sees when and on which queue
    // the registry object reports a change.
    registryObject->defineScriptMethod("onUpdate", [&](const Array&) {
        ++scriptUpdates;
        // Once set, the flag stays set: a single call on the link queue fails the test even if
        // later calls run elsewhere.
        scriptUpdateOnLink = scriptUpdateOnLink || link->isCurrent();
    });
    auto device = std::make_shared<PairedWatchDevice>(Dictionary { { PairedWatchDevice::kPairingID, Value("w") } });
    if (c.withFlow) {
        app->presentSetupFlowAnimated(false);
        app->setPairedPindle(device);
    }
    // Work left over from the launch or the flow has to finish before the snapshot, or it would
    // later be taken for an effect of the event.
    env.runUntilIdle();
    auto before = appState();

    // sync returns once the post has run on the link queue. The main queue has not been run since
    // the snapshot, so a handler that touched the app directly would show up in the next check.
    link->sync([&] { EventCenter::defaultCenter().post(c.notification, device, c.details); });
    EXPECT_EQ(appState(), before);

    env.runUntilIdle();
    if (c.changesApp) {
        EXPECT_NE(appState(), before);
    } else {
        EXPECT_EQ(appState(), before);
        EXPECT_EQ(scriptUpdates.load(), 1);
    }
    EXPECT_FALSE(scriptUpdateOnLink);
}

INSTANTIATE_TEST_SUITE_P(Events, LinkEventTest, ::testing::ValuesIn(linkEventCases()),
    [](const ::testing::TestParamInfo<LinkEventCase>& info) { return info.param.name; });

TEST_F(BridgeAppTest, UpdateBadgeFollowsTheCrossProcessNotification)
{
    auto watch = addSetUpWatch();
    ASSERT_NE(watch, nullptr);
    auto device = registry->deviceForPairingID(watch->pairingID());
    ASSERT_NE(device, nullptr);
    launch();
    auto item = app->bridgeSettingsTabBarItem();
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->underlyingTabBarItem()->badgeValue().has_value());
    EXPECT_FALSE(BRVPreferencesAppController::hasUpdateAvailable());

    // The update service, another process, marks the update and tells.
    auto domain = WatchPrefsDomainAccessor::create(kBRVPerPindleBridgeDomain, device->pairingID(),
        device->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).toString());
    // The key must be stored before the notification goes out, because the notification carries no
    // value and the app has to read the key when it arrives.
    ASSERT_TRUE(domain->setBoolForKey(true, kBadgedForSoftwareUpdateKey).ok());
    ASSERT_TRUE(CrossProcessNotify::post(kBRVSoftwareUpdateBadgeNotification).ok());
    env.runUntilIdle();
    EXPECT_TRUE(BRVPreferencesAppController::hasUpdateAvailable());
    EXPECT_EQ(item->underlyingTabBarItem()->badgeValue(), std::optional<std::string>("1"));
    EXPECT_EQ(app->applicationIconBadgeNumber(), 1);

    ASSERT_TRUE(domain->removeObjectForKey(kBadgedForSoftwareUpdateKey).ok());
    ASSERT_TRUE(CrossProcessNotify::post(kBRVSoftwareUpdateBadgeNotification).ok());
    env.runUntilIdle();
    EXPECT_FALSE(item->underlyingTabBarItem()->badgeValue().has_value());
    EXPECT_EQ(app->applicationIconBadgeNumber(), 0);
}

TEST_F(BridgeAppTest, ClearingTheBadgeRemovesTheKey)
{
    auto watch = addSetUpWatch();
    ASSERT_NE(watch, nullptr);
    auto device = registry->deviceForPairingID(watch->pairingID());
    ASSERT_NE(device, nullptr);
    launch();
    ASSERT_NE(app->perPindleBridgeDomain(), nullptr);
    // No notification is posted after this write. The check on hasUpdateAvailable therefore shows
    // that clearing the badge removes the stored flag and not just the number on the tab.
    ASSERT_TRUE(app->perPindleBridgeDomain()->setBoolForKey(true, kBadgedForSoftwareUpdateKey).ok());
    app->clearBridgeSettingsTabBarItemBadge();
    EXPECT_FALSE(BRVPreferencesAppController::hasUpdateAvailable());
    EXPECT_FALSE(app->bridgeSettingsTabBarItem()->underlyingTabBarItem()->badgeValue().has_value());
}

}
