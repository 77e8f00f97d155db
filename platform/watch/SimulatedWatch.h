#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/SimulatedWatchListener.h"
#include "platform/watch/WatchUpdateDescriptor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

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
// told to fail at each step. Everything here is thread-safe; time-driven work runs on the watch link's queue.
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
    SimulatedWatchIdentity identity() const;
    void setSoftwareVersion(std::string marketingVersion, std::string buildVersion);
    void setPairingCompatibilityVersion(uint32_t);

    // What the watch shows.
    std::string magicCode() const;
    // The advertised name as the registry publishes it: name, pairing version, material, size.
    std::string advertisingName() const;
    // The six digits it shows while passkey pairing waits for them; empty otherwise.
    std::string displayedPasskey() const;
    // The screen as text: the pairing code, the passkey, the sync progress, or the watch face.
    std::string screenText() const;

    // Presence.
    bool isNearby() const;
    void setNearby(bool);
    bool isReachable() const;
    void setReachable(bool);
    bool isPaired() const;
    std::string pairingID() const;

    // Injected failures. Each strikes once, at the next matching step.
    void failNextPairing(int64_t pairingErrorCode);
    std::optional<int64_t> takePairingFailure();
    void failNextUpdateStep(UpdateStep, int64_t errorCode);
    void failNextRestore(int64_t errorCode);
    std::optional<int64_t> takeRestoreFailure();
    // Compatibility state the registry reports when the watch pairs; none lets the registry decide from the
    // pairing versions.
    void setCompatibilityStateOnPair(std::optional<uint16_t>);
    std::optional<uint16_t> compatibilityStateOnPair() const;

    // Pairing, driven by the registry.
    void attachPairing(std::string pairingID);
    std::string beginPasskeyDisplay();
    bool passkeyMatches(int64_t passkey) const;
    void completePairing();
    void detachPairing(bool obliterate);

    // Setup channel, driven by the setup channel controller.
    void recordSetupMessage(std::string message);
    std::vector<std::string> setupMessages() const;
    std::vector<int64_t> pageStack() const;
    void pushPage(int64_t code);
    void popToPage(int64_t code);
    std::optional<bool> crownOnRight() const;
    void setCrownOnRight(bool);
    bool warrantySentinelExists() const;
    void setWarrantySentinel(bool);
    std::optional<std::string> lastWarrantyQueryBackupName() const;
    void noteWarrantyQuery(std::optional<std::string> backupName);
    struct OfflineTerms {
        Data license;
        Data multiterms;
        Data warranty;
    };
    OfflineTerms offlineTerms() const;
    void setOfflineTerms(OfflineTerms);
    Dictionary passcodeRestrictions() const;
    void setPasscodeRestrictions(Dictionary);
    bool isSetupTransactionOpen() const;
    void setSetupTransactionOpen(bool);

    // Initial sync: starts when pairing completes and runs over kSyncTick steps on the platform clock.
    int32_t initialSyncState() const;
    double initialSyncProgress() const;
    std::string initialSyncActivityLabel() const;
    void setInitialSyncDuration(double seconds);
    void setInitialSyncStalled(bool);
    bool isInitialSyncStalled() const;
    void setInitialSyncProgress(double progress);
    void completeInitialSync();

    // Software update.
    void offerUpdate(WatchUpdateDescriptor);
    void withdrawUpdate();
    std::optional<WatchUpdateDescriptor> offeredUpdate() const;
    void setDownloadDuration(double seconds);
    void setInstallDuration(double seconds);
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
    PasscodeState passcodeState() const;
    void setPasscodeState(PasscodeState);
    void unlockWatch();
    // The user creates (or fails to create) the passcode on the watch during setup.
    void finishPasscodeCreation(bool success);
    void finishUnlockPairing();
    void failNextRemotePasscodeAction(int64_t errorCode);
    std::optional<int64_t> takeRemotePasscodeFailure();

    // Listeners are held weakly and called on the watch link's queue.
    void addListener(const std::shared_ptr<SimulatedWatchListener>&);
    void removeListener(const SimulatedWatchListener*);
    void forEachListener(const std::function<void(SimulatedWatchListener&)>&);

    // The watch's own preference store (the domains mirrored to it).
    Dictionary preferenceDomain(std::string_view domain) const;
    Value preferenceValue(std::string_view domain, std::string_view key) const;

private:
    void scheduleSyncTick(uint64_t generation);
    void syncTick(uint64_t generation);
    void reportSyncChange(int32_t oldState, double oldProgress, const std::string& oldLabel);
    static std::string activityLabelForProgress(double);
    void scheduleDownloadTick(uint64_t generation);
    void downloadTick(uint64_t generation);
    void finishInstall(uint64_t generation, WatchUpdateDescriptor);

    mutable std::mutex m_mutex;
    SimulatedWatchIdentity m_identity;
    bool m_nearby = true;
    bool m_reachable = true;
    bool m_paired = false;
    std::string m_pairingID;
    std::string m_passkey;
    std::optional<int64_t> m_pairingFailure;
    std::optional<int64_t> m_restoreFailure;
    std::optional<int64_t> m_remotePasscodeFailure;
    std::optional<uint16_t> m_compatibilityStateOnPair;
    std::vector<std::pair<UpdateStep, int64_t>> m_updateFailures;

    std::vector<std::string> m_setupMessages;
    std::vector<int64_t> m_pageStack;
    std::optional<bool> m_crownOnRight;
    bool m_warrantySentinel = false;
    std::optional<std::string> m_lastWarrantyQueryBackupName;
    OfflineTerms m_offlineTerms;
    Dictionary m_passcodeRestrictions;
    bool m_setupTransactionOpen = false;

    int32_t m_syncState = kInitialSyncUnknown;
    double m_syncProgress = 0;
    std::string m_syncLabel;
    double m_syncDuration = kDefaultInitialSyncDuration;
    bool m_syncStalled = false;
    uint64_t m_syncGeneration = 0;

    std::optional<WatchUpdateDescriptor> m_offeredUpdate;
    bool m_scanned = false;
    std::optional<WatchUpdateDownload> m_download;
    bool m_downloaded = false;
    bool m_installing = false;
    bool m_installed = false;
    bool m_downloadStalled = false;
    double m_downloadDuration = kDefaultDownloadDuration;
    double m_installDuration = kDefaultInstallDuration;
    uint64_t m_updateGeneration = 0;

    PasscodeState m_passcode;

    std::vector<std::weak_ptr<SimulatedWatchListener>> m_listeners;
};

using SimulatedWatchPtr = std::shared_ptr<SimulatedWatch>;

}
