/*
 * Takes a simulated watch and the registry through pairing, initial sync, failure and unpairing,
 * and checks both what the registry reports and what the watch itself holds. Results come through
 * queues and not from the call, so recorders are set up before a step and env.advance then moves
 * time past that step's delay. Pairing runs as discovery, request, go-ahead, handshake and
 * compatibility check; tests that interrupt it make these calls themselves, while tests that need
 * only the outcome use pairByMagicCode. Callbacks can run off the main thread, so what they write
 * is guarded by a mutex or read after the queues have run.
 */
#include "WatchTestFixture.h"

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/watch/InitialSyncProgressObserver.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/SimulatedWatchPrefsStore.h"
#include "platform/watch/SimulatedWatchScript.h"

using namespace vyra;
using vyra::testing::EventRecorder;
using vyra::testing::WatchTest;

namespace {

// Keeps the observer's reports for the test to read later. States and finished labels are kept in
// order of arrival, progress only as the latest value. The observer is given a global queue, so
// each method takes the mutex, and a reader must take it too.
class SyncDelegate : public InitialSyncProgressObserverDelegate {
public:
    void progressObserverDidChangeState(InitialSyncProgressObserver& observer) override
    {
        std::lock_guard lock(mutex);
        states.push_back(observer.state());
    }
    void progressObserverDidChangeProgress(InitialSyncProgressObserver& observer) override
    {
        std::lock_guard lock(mutex);
        lastProgress = observer.totalProgress();
    }
    void progressObserverDidFinishActivityWithError(
        InitialSyncProgressObserver&, const std::string& label, const std::optional<Error>&) override
    {
        std::lock_guard lock(mutex);
        finished.push_back(label);
    }
    std::mutex mutex;
    std::vector<int32_t> states;
    double lastProgress = 0;
    std::vector<std::string> finished;
};

// Stores the value from before the change, as that is what the callback brings; the new one has to
// be read from the device.
class PropertyRecorder : public PairedWatchDevicePropertyObserver {
public:
    void devicePropertyDidChangeFromValue(
        const PairedWatchDevicePtr&, const std::string& key, const Value& old) override
    {
        std::lock_guard lock(mutex);
        changes.emplace_back(key, old);
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, Value>> changes;
};

}

TEST_F(WatchTest, PairsByMagicCodeSyncsAndUnpairs)
{
    auto watch = addWatch();
    EventRecorder paired(PairedWatchRegistry::kDeviceDidPairNotification);
    EventRecorder unpaired(PairedWatchRegistry::kDeviceDidUnpairNotification);
    EventRecorder compatibility(PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification);

    auto device = pairByMagicCode(watch);
    ASSERT_TRUE(device);
    ASSERT_EQ(paired.count(), 1u);
    EXPECT_TRUE(paired.allOffMain());
    EXPECT_EQ(PairedWatchRegistry::deviceFromNotification(paired.last()), device);
    EXPECT_TRUE(device->isPaired());
    EXPECT_FALSE(device->pairingID().empty());
    EXPECT_EQ(watch->pairingID(), device->pairingID());
    EXPECT_EQ(device->valueForProperty(PairedWatchDevice::kAdvertisedName).string(), watch->advertisingName());
    auto storePath = device->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).string();
    EXPECT_TRUE(std::filesystem::is_directory(ContainerPaths::resolve(storePath)));
    EXPECT_EQ(registry->compatibilityState(), PairedWatchRegistry::kCompatibilityStateConfigure);
    // One pairing posts two compatibility states; the one checked above is where it ends.
    EXPECT_EQ(compatibility.count(), 2u);

    // A key pushed through WatchPrefsSync reads back from the watch's own store.
    auto accessor = WatchPrefsDomainAccessor::create("com.quelm.vesk", device->pairingID(), storePath);
    ASSERT_TRUE(accessor->setBoolForKey(true, "invertUI").ok());
    ASSERT_TRUE(accessor->setBoolForKey(true, "wornOnRightArm").ok());
    ASSERT_TRUE(accessor->synchronize().ok());
    // The accessor's synchronize carries nothing to the watch; that takes the sync manager below.
    EXPECT_TRUE(watch->preferenceValue("com.quelm.vesk", "invertUI").isNull());
    // Only the listed keys travel: invertUI arrives, while wornOnRightArm stays behind although
    // both were set and synchronized.
    ASSERT_TRUE(WatchPrefsSyncManager::create()->synchronizeVeskDomain("com.quelm.vesk", { "invertUI" }).ok());
    EXPECT_EQ(watch->preferenceValue("com.quelm.vesk", "invertUI"), Value(true));
    EXPECT_TRUE(watch->preferenceValue("com.quelm.vesk", "wornOnRightArm").isNull());
    EXPECT_EQ(WatchPrefsSync::activeWatch()->pairingID, device->pairingID());

    auto delegate = std::make_shared<SyncDelegate>();
    auto observer = InitialSyncProgressObserver::create(TaskQueues::global(TaskQueues::Priority::High));
    observer->setDelegate(delegate);
    // The observer is created when the sync is already waiting, so it has to pick up the current
    // state itself and not depend on a later change.
    EXPECT_EQ(observer->state(), SimulatedWatch::kInitialSyncWaiting);
    env.advance(SimulatedWatch::kDefaultInitialSyncDuration / 2);
    EXPECT_FALSE(PairingSupportKit::isPairedSyncComplete());
    // This progress runs from 0 to 100, the observer's totalProgress from 0 to 1.
    EXPECT_NEAR(PairingSupportKit::globalPairingProgress(), 50, 2);
    env.advance(SimulatedWatch::kDefaultInitialSyncDuration / 2 + 1);
    EXPECT_EQ(observer->state(), InitialSyncProgressObserver::kStateComplete);
    EXPECT_TRUE(PairingSupportKit::isPairedSyncComplete());
    EXPECT_TRUE(WatchPrefsSync::isInitialSyncCompleteForPairing(device->pairingID()));
    {
        // The lock is confined to this block because unpairing changes the state again and the
        // delegate then takes the same mutex; holding it across env.advance could hang the test.
        std::lock_guard lock(delegate->mutex);
        ASSERT_FALSE(delegate->states.empty());
        EXPECT_EQ(delegate->states.back(), 4);
        EXPECT_DOUBLE_EQ(delegate->lastProgress, 1.0);
        EXPECT_EQ(delegate->finished, (std::vector<std::string> { "Preparing", "Settings", "Applications", "Data" }));
    }

    std::atomic<bool> began { false };
    registry->unpairDeviceShouldObliterate(device, true, [&](std::optional<Error> error) {
        EXPECT_FALSE(error);
        began = true;
    });
    env.advance(PairedWatchRegistry::kUnpairDelay);
    EXPECT_TRUE(began);
    EXPECT_TRUE(registry->allDevices().empty());
    EXPECT_EQ(unpaired.count(), 1u);
    EXPECT_EQ(PairedWatchRegistry::deviceFromNotification(unpaired.last()), device);
    EXPECT_FALSE(watch->isPaired());
    EXPECT_EQ(observer->state(), InitialSyncProgressObserver::kStateUnknown);
    // Obliteration erases the watch's copy of the domains.
    EXPECT_TRUE(SimulatedWatchPrefsStore::shared()->domain(device->pairingID(), "com.quelm.vesk").empty());
    env.advance(5);
    EXPECT_EQ(unpaired.count(), 1u);
}

// The watch shows a number and the phone sends it back: discovery finds the device,
// startPasscodePairingWithDevice makes the watch show six digits, and setPasscodeForDevice goes on
// to the handshake with them.
TEST_F(WatchTest, PairsByPasskey)
{
    auto watch = addWatch();
    EventRecorder needsPasscode(PairedWatchRegistry::kDeviceNeedsPasscodeNotification);
    EventRecorder paired(PairedWatchRegistry::kDeviceDidPairNotification);
    EventRecorder compatibility(PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification);

    EXPECT_TRUE(registry->discoveredDevices().empty());
    registry->beginDiscovery();
    auto nearby = registry->discoveredDevices();
    ASSERT_EQ(nearby.size(), 1u);
    EXPECT_EQ(registry->discoveredDevices().front(), nearby.front());
    auto info = PairingSupportKit::advertisingInfoFromAdvertisedName(
        nearby.front()->valueForProperty(PairedWatchDevice::kAdvertisedName).string());
    EXPECT_EQ(info[PairingSupportConstants::kAdvertisingNameKey], Value("Watch 0001"));

    // Starts out holding an error, so the check below passes only if the completion ran and passed
    // none.
    std::optional<Error> beginError = Error();
    registry->startPasscodePairingWithDevice(nearby.front(), [&](std::optional<Error> error) { beginError = error; });
    env.advance(PairedWatchRegistry::kDiscoveryDelay);
    // Discovery can end here because the pairing already under way does not depend on it.
    registry->endDiscovery();
    EXPECT_FALSE(beginError.has_value());
    ASSERT_EQ(needsPasscode.count(), 1u);
    EXPECT_TRUE(needsPasscode.allOffMain());
    auto passkey = watch->displayedPasskey();
    ASSERT_EQ(passkey.size(), 6u);
    EXPECT_EQ(needsPasscode.last().userInfo.at(PairedWatchRegistry::kPasscodeKey), Value(passkey));
    EXPECT_EQ(watch->screenText(), "passkey " + passkey);

    // The registry takes a number, so leading zeros drop out: 004217 is sent as 4217.
    registry->setPasscodeForDevice(std::stoll(passkey), nearby.front());
    env.advance(PairedWatchRegistry::kHandshakeDelay + PairedWatchRegistry::kCompatibilityCheckDelay);
    ASSERT_EQ(paired.count(), 1u);
    EXPECT_EQ(PairedWatchRegistry::deviceFromNotification(paired.last()), nearby.front());
    EXPECT_TRUE(nearby.front()->isPaired());
    EXPECT_EQ(compatibility.count(), 2u);
    EXPECT_EQ(registry->pairedDevices().size(), 1u);
    EXPECT_TRUE(watch->displayedPasskey().empty());
}

TEST_F(WatchTest, WrongPasskeyFailsWithCode28)
{
    auto watch = addWatch();
    EventRecorder failed(PairedWatchRegistry::kDeviceDidFailToPairNotification);
    registry->beginDiscovery();
    auto device = registry->discoveredDevices().front();
    registry->startPasscodePairingWithDevice(device, nullptr);
    env.advance(PairedWatchRegistry::kDiscoveryDelay);
    auto passkey = std::stoll(watch->displayedPasskey());
    // The remainder keeps the wrong passkey within six digits: after 999999 comes 0 and not
    // 1000000.
    registry->setPasscodeForDevice((passkey + 1) % 1000000, device);
    // A mismatch is expected to fail without the handshake wait, so emptying the queues is enough.
    env.runUntilIdle();
    ASSERT_EQ(failed.count(), 1u);
    EXPECT_TRUE(failed.allOffMain());
    auto error = PairedWatchRegistry::errorFromNotification(failed.last());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->is(PairedWatchRegistry::kPairingErrorDomain, PairedWatchRegistry::kPairingErrorWrongPasscode));
    EXPECT_TRUE(registry->allDevices().empty());
    EXPECT_FALSE(watch->isPaired());
}

TEST_F(WatchTest, MagicCodeMustMatchTheNearbyWatch)
{
    auto watch = addWatch();
    auto key = watch->identity().bluetoothData;
    auto wrongKey = key;
    // One flipped bit keeps the length right, so this key can fail only on its content; the
    // shortened key in the table covers the length.
    wrongKey[0] ^= 1;
    // Each case spoils one argument. An empty name or key counts as an invalid argument, not as a
    // watch that was not found or a key that does not match.
    struct Case {
        std::string name;
        Data key;
        int64_t code;
    } cases[] = {
        { "Watch 0002", key, PairedWatchRegistry::kPairingErrorDeviceNotFound },
        { "Watch 0001", wrongKey, PairedWatchRegistry::kPairingErrorOutOfBandKeyMismatch },
        { "Watch 0001", Data(key.begin(), key.end() - 1), PairedWatchRegistry::kPairingErrorOutOfBandKeyMismatch },
        { "", key, PairedWatchRegistry::kPairingErrorInvalidArgument },
        { "Watch 0001", {}, PairedWatchRegistry::kPairingErrorInvalidArgument },
    };
    for (auto& c : cases) {
        std::optional<Error> result;
        std::atomic<bool> offMain { false };
        // The completion writes to variables that live for one pass only, so it has to run before
        // the pass ends; the wait below sees to that.
        registry->discoverAndPairWithOutOfBandName(c.name, c.key, [&](std::optional<Error> error) {
            result = error;
            offMain = !TaskQueues::isMainThread();
        });
        env.advance(PairedWatchRegistry::kDiscoveryDelay);
        ASSERT_TRUE(result) << c.name;
        EXPECT_TRUE(offMain);
        EXPECT_TRUE(result->is(PairedWatchRegistry::kPairingErrorDomain, c.code)) << *result;
        EXPECT_TRUE(registry->allDevices().empty());
    }
    // A watch out of range is not found either.
    watch->setNearby(false);
    std::optional<Error> result;
    registry->discoverAndPairWithOutOfBandName("Watch 0001", key, [&](std::optional<Error> error) { result = error; });
    env.runUntilIdle();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->code, PairedWatchRegistry::kPairingErrorDeviceNotFound);
}

TEST_F(WatchTest, ScriptedPairingFailureArrivesAsRegistryError)
{
    auto watch = addWatch();
    EventRecorder failed(PairedWatchRegistry::kDeviceDidFailToPairNotification);
    EventRecorder paired(PairedWatchRegistry::kDeviceDidPairNotification);
    // Arms one failure with the given code, which must reach the notification unchanged.
    ASSERT_TRUE(SimulatedWatchScript::execute("watch fail-pairing 25").ok());
    EXPECT_FALSE(pairByMagicCode(watch));
    ASSERT_EQ(failed.count(), 1u);
    EXPECT_TRUE(failed.allOffMain());
    auto error = PairedWatchRegistry::errorFromNotification(failed.last());
    ASSERT_TRUE(error);
    // Literal values, so a changed domain or number behind the constants is noticed here.
    EXPECT_TRUE(error->is("com.quelm.veskregistry.pairingerror", 25));
    EXPECT_EQ(paired.count(), 0u);
    // The failure struck once: the next attempt pairs.
    EXPECT_TRUE(pairByMagicCode(watch));
    EXPECT_EQ(paired.count(), 1u);
}

TEST_F(WatchTest, WatchOutOfReachDuringHandshakeFails)
{
    auto watch = addWatch();
    EventRecorder failed(PairedWatchRegistry::kDeviceDidFailToPairNotification);
    EventRecorder requests(PairedWatchRegistry::kPairingRequestAttemptedNotification);
    // Called directly because pairByMagicCode would run through to the end, and this test has to
    // act between the request and the handshake. Nothing is checked through the completion, so
    // null is passed.
    registry->discoverAndPairWithOutOfBandName("Watch 0001", watch->identity().bluetoothData, nullptr);
    env.advance(PairedWatchRegistry::kDiscoveryDelay);
    ASSERT_EQ(requests.count(), 1u);
    registry->pairingShouldContinue();
    // Reach is lost after the go-ahead and before the handshake delay is over, so the failure has
    // to come from the handshake and not from discovery.
    watch->setReachable(false);
    env.advance(PairedWatchRegistry::kHandshakeDelay);
    ASSERT_EQ(failed.count(), 1u);
    EXPECT_EQ(
        PairedWatchRegistry::errorFromNotification(failed.last())->code, PairedWatchRegistry::kPairingErrorUnreachable);
}

TEST_F(WatchTest, AbortDuringPairingFailsWithCode25AndDropsTheRecord)
{
    auto watch = addWatch();
    EventRecorder failed(PairedWatchRegistry::kDeviceDidFailToPairNotification);
    registry->discoverAndPairWithOutOfBandName("Watch 0001", watch->identity().bluetoothData, nullptr);
    env.advance(PairedWatchRegistry::kDiscoveryDelay);
    // The record exists before pairing is complete, still marked unpaired, and the abort has to
    // remove it.
    ASSERT_EQ(registry->allDevices().size(), 1u);
    EXPECT_FALSE(registry->allDevices().front()->isPaired());
    registry->abortPairingWithReason(PairedWatchRegistry::kAbortReasonUserRequested);
    env.runUntilIdle();
    ASSERT_EQ(failed.count(), 1u);
    EXPECT_EQ(
        PairedWatchRegistry::errorFromNotification(failed.last())->code, PairedWatchRegistry::kPairingErrorAborted);
    EXPECT_EQ(registry->lastAbortReason(), std::optional<std::string>(PairedWatchRegistry::kAbortReasonUserRequested));
    EXPECT_TRUE(registry->allDevices().empty());
    // A late go-ahead does nothing.
    registry->pairingShouldContinue();
    // Gives a handshake started by mistake time to show itself.
    env.advance(5);
    EXPECT_TRUE(registry->pairedDevices().empty());
}

TEST_F(WatchTest, CompatibilityStateFollowsThePairingVersions)
{
    // Version 3 is the one accepted. A watch at 2 needs an update, while one at 4 means the phone
    // is the side that is behind.
    struct Case {
        uint32_t watchVersion;
        uint16_t state;
    } cases[] = {
        { 3, PairedWatchRegistry::kCompatibilityStateConfigure },
        { 2, PairedWatchRegistry::kCompatibilityStateUpdateRequired },
        { 4, PairedWatchRegistry::kCompatibilityStateCompanionTooOld },
    };
    int index = 0;
    for (auto& c : cases) {
        // No pass removes its watch, so each gets its own name: Watch 1, Watch 2, Watch 3.
        auto watch = addWatch("Watch " + std::to_string(++index), c.watchVersion);
        // Made anew in each pass, so the count of 2 covers one pairing.
        EventRecorder compatibility(PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification);
        auto device = pairByMagicCode(watch);
        ASSERT_TRUE(device);
        ASSERT_EQ(compatibility.count(), 2u);
        EXPECT_TRUE(compatibility.allOffMain());
        EXPECT_EQ(compatibility.last().userInfo.at(PairedWatchRegistry::kCompatibilityStateKey), Value(c.state));
        EXPECT_EQ(registry->compatibilityState(), c.state);
        EXPECT_EQ(device->valueForProperty(PairedWatchDevice::kPairingCompatibilityVersion), Value(c.watchVersion));
        registry->unpairDeviceShouldObliterate(device, false, nullptr);
        env.advance(PairedWatchRegistry::kUnpairDelay);
    }
    // Still suspended after the last unpairing; it takes the explicit resume to end it.
    EXPECT_TRUE(registry->isPairingClientCrashMonitoringSuspended());
    registry->resumePairingClientCrashMonitoring();
    EXPECT_FALSE(registry->isPairingClientCrashMonitoringSuspended());
}

TEST_F(WatchTest, StatusChangesArePostedAndBlockPairing)
{
    auto watch = addWatch();
    EventRecorder status(PairedWatchRegistry::kStatusDidChangeNotification);
    ASSERT_TRUE(SimulatedWatchScript::execute("watch registry-status 1").ok());
    env.runUntilIdle();
    ASSERT_EQ(status.count(), 1u);
    EXPECT_EQ(status.last().userInfo.at(PairedWatchRegistry::kStatusKey), Value(1));
    std::optional<Error> result;
    registry->discoverAndPairWithOutOfBandName(
        "Watch 0001", watch->identity().bluetoothData, [&](auto error) { result = error; });
    // Name and key are both right, so the registry's status alone turns the attempt down.
    env.runUntilIdle();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->code, PairedWatchRegistry::kPairingErrorNotReady);
}

TEST_F(WatchTest, PropertyObserversSeeSoftwareChanges)
{
    auto watch = addWatch();
    auto device = pairByMagicCode(watch);
    ASSERT_TRUE(device);
    auto recorder = std::make_shared<PropertyRecorder>();
    // setSoftwareVersion changes the marketing version too, but the observer asks for this key
    // alone, so one change is expected.
    device->addPropertyObserver(recorder, { PairedWatchDevice::kSystemBuildVersion });
    watch->setSoftwareVersion("2.1", "13S200");
    env.runUntilIdle();
    std::lock_guard lock(recorder->mutex);
    ASSERT_EQ(recorder->changes.size(), 1u);
    EXPECT_EQ(recorder->changes[0].first, PairedWatchDevice::kSystemBuildVersion);
    EXPECT_EQ(recorder->changes[0].second, Value("13S100"));
    EXPECT_EQ(device->valueForProperty(PairedWatchDevice::kMarketingVersion), Value("2.1"));
}

TEST_F(WatchTest, StalledSyncStopsUntilResumed)
{
    auto watch = addWatch();
    ASSERT_TRUE(pairByMagicCode(watch));
    // Lets the sync get under way before it is stopped, so the frozen value is not just the
    // starting one.
    env.advance(10);
    watch->setInitialSyncStalled(true);
    auto progress = watch->initialSyncProgress();
    env.advance(120);
    EXPECT_EQ(watch->initialSyncProgress(), progress);
    EXPECT_NE(watch->initialSyncState(), SimulatedWatch::kInitialSyncComplete);
    // A script can still move a stalled sync; 0.95 brings it to the finishing state but not to
    // completion.
    ASSERT_TRUE(SimulatedWatchScript::execute("watch sync-progress 0.95").ok());
    env.runUntilIdle();
    EXPECT_EQ(watch->initialSyncState(), SimulatedWatch::kInitialSyncFinishing);
    watch->setInitialSyncStalled(false);
    // Only the last 5 percent is left, so a twentieth of the full duration is enough, with a
    // second to spare: a sync of 100 seconds would need 5, and the wait would be 6.
    env.advance(SimulatedWatch::kDefaultInitialSyncDuration * 0.05 + 1);
    EXPECT_EQ(watch->initialSyncState(), SimulatedWatch::kInitialSyncComplete);
    EXPECT_EQ(watch->screenText(), "watch face");
}
