#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/Guarded.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/SimulatedWatchSystemSettings.h"
#include "platform/watch/SimulatedWatchVolume.h"
#include "platform/watch/WatchUpdateDescriptor.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class SimulatedWatchListener;
class TaskQueue;

// Who a simulated watch is.
struct SimulatedWatchIdentity {
    std::string name = "Watch";
    // The Bluetooth name it advertises under; must not contain either divider.
    std::string advertisedName = "Watch 0001";
    uint32_t pairingCompatibilityVersion = PairingSupportConstants::kPairingVersionNumber;
    // The out-of-band pairing key it puts into its magic code.
    Data bluetoothData;
    std::string productType = "Watch1,2";
    int64_t material = 1;
    int64_t size = 2;
    int64_t edition = 1;
    std::string softwareVersion = "2.0";
    std::string buildVersion = "13S100";
    std::string modelNumber = "MJ3T2";
    std::string serialNumber = "FHLQ00000001";
    std::string wifiAddress = "02:00:00:00:00:01";
    std::string bluetoothAddress = "02:00:00:00:00:02";
    std::string regionInfo = "LL/A";
    int64_t totalCapacity = 8LL * 1000 * 1000 * 1000;
    Array languages { Value("en") };
    std::string locale = "en_US";
};

// One watch of the simulation: it advertises while nearby and unpaired, pairs by magic code or passkey,
// answers the setup channel, runs its initial sync and software updates on the platform clock, and can be
// told to fail at each step. Everything here is thread-safe (its state is one guarded record); time-driven work
// runs on the watch link's queue.
class SimulatedWatch : public Object {
public:
    // Initial-sync states as the progress observer reports them.
    enum InitialSyncState : int32_t {
        kInitialSyncUnknown = 0,
        kInitialSyncWaiting = 1,
        kInitialSyncSyncing = 2,
        kInitialSyncFinishing = 3,
        kInitialSyncComplete = 4,
    };
    static constexpr double kDefaultInitialSyncDuration = 60;
    static constexpr double kSyncTick = 1;
    static constexpr double kDefaultDownloadDuration = 10;
    static constexpr double kDefaultInstallDuration = 5;
    static constexpr double kRemotePasscodeActionDelay = 2;
    static constexpr double kSetupAnswerDelay = 0.5;

    // Where an injected update failure strikes.
    enum class UpdateStep { Scan, StateQuery, Download, Install };

    explicit SimulatedWatch(SimulatedWatchIdentity identity);
    std::string className() const override { return "SimulatedWatch"; }
    std::shared_ptr<SimulatedWatch> self() { return std::static_pointer_cast<SimulatedWatch>(shared_from_this()); }

    // Identity. The identity is checked once: names free of dividers, a key present, the magic code short
    // enough for the pairing-code payload.
    static std::optional<std::string> identityProblem(const SimulatedWatchIdentity&);
    SimulatedWatchIdentity identity() const { return m_state.get(&State::identity); }
    void setSoftwareVersion(std::string marketingVersion, std::string buildVersion);
    void setName(std::string name);
    // What the watch answers to the system-settings channel.
    SimulatedWatchSystemSettings& systemSettings() { return m_systemSettings; }
    SimulatedWatchVolume& volume() { return m_volume; }
    // Forced pulls of health data the phone asked of the watch (HealthRecordStore::forceWatchPullSync).
    int healthPullSyncRequests() const { return m_healthPullSyncRequests; }
    void noteHealthPullSyncRequest() { ++m_healthPullSyncRequests; }
    void setPairingCompatibilityVersion(uint32_t);

    // What the watch shows.
    std::string magicCode() const;
    // The code as the watch's screen text and the scripts print it: what identifies it, and "<redacted>" in
    // place of its out-of-band key.
    std::string redactedMagicCode() const;
    // The advertised name as the registry publishes it: name, pairing version, material, size.
    std::string advertisingName() const;
    // The six digits it shows while passkey pairing waits for them; empty otherwise.
    std::string displayedPasskey() const { return m_state.get(&State::passkey); }
    // The screen as text: the pairing code, the passkey, the sync progress, or the watch face.
    std::string screenText() const;

    // Presence.
    bool isNearby() const { return m_state.get(&State::nearby); }
    void setNearby(bool nearby) { m_state.set(&State::nearby, nearby); }
    bool isReachable() const { return m_state.get(&State::reachable); }
    // A change tells the listeners (reachabilityDidChange).
    void setReachable(bool reachable);
    bool isPaired() const { return m_state.get(&State::paired); }
    std::string pairingID() const { return m_state.get(&State::pairingID); }

    // Injected failures. Each strikes once, at the next matching step; code 0 clears it.
    void failNextPairing(int64_t pairingErrorCode) { m_state.set(&State::pairingFailure, failure(pairingErrorCode)); }
    std::optional<int64_t> takePairingFailure() { return m_state.take(&State::pairingFailure); }
    void failNextUpdateStep(UpdateStep, int64_t errorCode);
    void failNextRestore(int64_t errorCode) { m_state.set(&State::restoreFailure, failure(errorCode)); }
    std::optional<int64_t> takeRestoreFailure() { return m_state.take(&State::restoreFailure); }
    // Compatibility state the registry reports when the watch pairs; none lets the registry decide from the
    // pairing versions.
    void setCompatibilityStateOnPair(std::optional<uint16_t> state)
    {
        m_state.set(&State::compatibilityStateOnPair, state);
    }
    std::optional<uint16_t> compatibilityStateOnPair() const { return m_state.get(&State::compatibilityStateOnPair); }
    // The six digits the next passkey pairing shows (once); none draws them at random.
    void setNextPasskey(std::optional<std::string> digits) { m_state.set(&State::nextPasskey, std::move(digits)); }

    // Pairing, driven by the registry.
    void attachPairing(std::string pairingID) { m_state.set(&State::pairingID, std::move(pairingID)); }
    std::string beginPasskeyDisplay();
    bool passkeyMatches(int64_t passkey) const;
    void completePairing();
    void detachPairing(bool obliterate);

    // Setup channel, driven by the setup channel controller.
    void recordSetupMessage(std::string message);
    std::vector<std::string> setupMessages() const { return m_state.get(&State::setupMessages); }
    std::vector<int64_t> pageStack() const { return m_state.get(&State::pageStack); }
    void pushPage(int64_t code);
    void popToPage(int64_t code);
    std::optional<bool> crownOnRight() const { return m_state.get(&State::crownOnRight); }
    void setCrownOnRight(bool right) { m_state.set(&State::crownOnRight, right); }
    bool warrantySentinelExists() const { return m_state.get(&State::warrantySentinel); }
    void setWarrantySentinel(bool exists) { m_state.set(&State::warrantySentinel, exists); }
    std::optional<std::string> lastWarrantyQueryBackupName() const
    {
        return m_state.get(&State::lastWarrantyQueryBackupName);
    }
    void noteWarrantyQuery(std::optional<std::string> backupName)
    {
        m_state.set(&State::lastWarrantyQueryBackupName, std::move(backupName));
    }
    struct OfflineTerms {
        Data license;
        Data multiterms;
        Data warranty;
    };
    // A new watch carries its licence, as a watch from the factory does: the offline terms page has text to show.
    static OfflineTerms defaultOfflineTerms();
    OfflineTerms offlineTerms() const { return m_state.get(&State::offlineTerms); }
    void setOfflineTerms(OfflineTerms terms) { m_state.set(&State::offlineTerms, std::move(terms)); }
    Dictionary passcodeRestrictions() const { return m_state.get(&State::passcodeRestrictions); }
    void setPasscodeRestrictions(Dictionary restrictions)
    {
        m_state.set(&State::passcodeRestrictions, std::move(restrictions));
    }
    bool isSetupTransactionOpen() const { return m_state.get(&State::setupTransactionOpen); }
    void setSetupTransactionOpen(bool open) { m_state.set(&State::setupTransactionOpen, open); }

    // Initial sync: starts when pairing completes and runs over kSyncTick steps on the platform clock.
    int32_t initialSyncState() const { return m_state.get(&State::syncState); }
    double initialSyncProgress() const { return m_state.get(&State::syncProgress); }
    std::string initialSyncActivityLabel() const { return m_state.get(&State::syncLabel); }
    void setInitialSyncDuration(double seconds) { m_state.set(&State::syncDuration, std::max(seconds, kSyncTick)); }
    void setInitialSyncStalled(bool);
    bool isInitialSyncStalled() const { return m_state.get(&State::syncStalled); }
    void setInitialSyncProgress(double progress);
    void completeInitialSync();

    // Software update.
    void offerUpdate(WatchUpdateDescriptor);
    void withdrawUpdate();
    std::optional<WatchUpdateDescriptor> offeredUpdate() const { return m_state.get(&State::offeredUpdate); }
    void setDownloadDuration(double seconds) { m_state.set(&State::downloadDuration, std::max(seconds, kSyncTick)); }
    void setInstallDuration(double seconds) { m_state.set(&State::installDuration, std::max(seconds, 0.0)); }
    void stallDownload(bool);
    // The user asks a stalled download of this update to go on: the stall clears and the download ticks again
    // (an unreachable watch stalls it again at the next tick).
    void resumeDownload(const WatchUpdateDescriptor&);
    // The update manager state the watch is in (WatchUpdateManager::State values).
    int32_t updateManagerState() const;
    using ScanCompletion = std::function<void(std::optional<WatchUpdateDescriptor>, std::optional<Error>)>;
    void scanForUpdate(ScanCompletion);
    using StateCompletion = std::function<void(int32_t, std::optional<WatchUpdateDescriptor>, std::optional<Error>)>;
    void queryUpdateState(StateCompletion);
    void acceptTerms(const WatchUpdateDescriptor&);
    void startDownload(const WatchUpdateDescriptor&);
    void installUpdate(const WatchUpdateDescriptor&);

    // Passcode and unlock.
    struct PasscodeState {
        bool hasPasscode = false;
        bool isLocked = false;
        bool isUnlockOnly = false;
        bool inLockout = false;
        bool unlockWithPhone = false;
    };
    PasscodeState passcodeState() const { return m_state.get(&State::passcode); }
    void setPasscodeState(PasscodeState);
    void unlockWatch();
    // The user creates (or fails to create) the passcode on the watch during setup.
    void finishPasscodeCreation(bool success);
    void finishUnlockPairing();
    void failNextRemotePasscodeAction(int64_t errorCode)
    {
        m_state.set(&State::remotePasscodeFailure, failure(errorCode));
    }
    std::optional<int64_t> takeRemotePasscodeFailure() { return m_state.take(&State::remotePasscodeFailure); }

    // Unique identifiers of the payment passes in the watch's wallet.
    std::vector<std::string> paymentPassIdentifiers() const { return m_state.get(&State::paymentPasses); }
    void setPaymentPassIdentifiers(std::vector<std::string> passes)
    {
        m_state.set(&State::paymentPasses, std::move(passes));
    }

    // Listeners are held weakly and called on the watch link's queue.
    void addListener(const std::shared_ptr<SimulatedWatchListener>&);
    void removeListener(const SimulatedWatchListener*);
    void forEachListener(const std::function<void(SimulatedWatchListener&)>&);

    // The watch's own preference store (the domains mirrored to it).
    Dictionary preferenceDomain(std::string_view domain) const;
    Value preferenceValue(std::string_view domain, std::string_view key) const;

private:
    // Everything the watch knows, one record behind one lock.
    struct State {
        SimulatedWatchIdentity identity;
        bool nearby = true;
        bool reachable = true;
        bool paired = false;
        std::string pairingID;
        std::string passkey;
        std::optional<std::string> nextPasskey;
        std::optional<int64_t> pairingFailure;
        std::optional<int64_t> restoreFailure;
        std::optional<int64_t> remotePasscodeFailure;
        std::optional<uint16_t> compatibilityStateOnPair;
        std::vector<std::pair<UpdateStep, int64_t>> updateFailures;

        std::vector<std::string> setupMessages;
        std::vector<int64_t> pageStack;
        std::optional<bool> crownOnRight;
        bool warrantySentinel = false;
        std::optional<std::string> lastWarrantyQueryBackupName;
        OfflineTerms offlineTerms = defaultOfflineTerms();
        Dictionary passcodeRestrictions;
        bool setupTransactionOpen = false;

        int32_t syncState = kInitialSyncUnknown;
        double syncProgress = 0;
        std::string syncLabel;
        double syncDuration = kDefaultInitialSyncDuration;
        bool syncStalled = false;
        uint64_t syncGeneration = 0;

        std::optional<WatchUpdateDescriptor> offeredUpdate;
        bool scanned = false;
        std::optional<WatchUpdateDownload> download;
        bool downloaded = false;
        bool installing = false;
        bool downloadStalled = false;
        double downloadDuration = kDefaultDownloadDuration;
        double installDuration = kDefaultInstallDuration;
        uint64_t updateGeneration = 0;

        PasscodeState passcode;
        std::vector<std::string> paymentPasses;

        std::vector<std::weak_ptr<SimulatedWatchListener>> listeners;
    };

    static std::optional<int64_t> failure(int64_t code) { return code ? std::optional<int64_t>(code) : std::nullopt; }
    static std::shared_ptr<TaskQueue> linkQueue();
    static void postOnLink(const char* eventName);
    // Runs `tick` of this watch after kSyncTick on the link queue, unless the watch is gone by then.
    void scheduleTick(void (SimulatedWatch::*tick)(uint64_t), uint64_t generation);

    // Initial sync (SimulatedWatchInitialSync.cpp).
    void syncTick(uint64_t generation);
    // Moves the sync to `progress`, with the state and label that go with it.
    static void advanceSync(State&, double progress);
    void reportSyncChange(int32_t oldState, double oldProgress, const std::string& oldLabel);
    static std::string activityLabelForProgress(double);
    // Software update (SimulatedWatchSoftwareUpdate.cpp).
    void downloadTick(uint64_t generation);
    void finishInstall(uint64_t generation, WatchUpdateDescriptor);

    Guarded<State> m_state;
    // Thread-safe on its own.
    SimulatedWatchSystemSettings m_systemSettings;
    SimulatedWatchVolume m_volume;
    std::atomic<int> m_healthPullSyncRequests = 0;
};

using SimulatedWatchPtr = std::shared_ptr<SimulatedWatch>;

}
