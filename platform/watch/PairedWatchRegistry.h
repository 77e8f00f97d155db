#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairedWatchDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class SimulatedWatch;

// The phone's registry of watches: discovery, pairing by magic code or passkey, the paired devices and their
// records, compatibility states and unpairing. Its events are EventCenter notifications posted on the watch
// link's queue (a platform queue); the device is the notification's object, the rest is in its details.
class PairedWatchRegistry : public Object {
public:
    static std::shared_ptr<PairedWatchRegistry> sharedInstance();

    // Each pairing's data store (its device's local pairing data store path): a folder named by the pairing ID in
    // the registry's own folder of the user's Library.
    static constexpr const char* kPairingDataFolder = "PairedDeviceRegistry";
    static std::string pairingDataStorePath(const std::string& pairingID);
    std::string className() const override { return "PairedWatchRegistry"; }

    // Events.
    static constexpr const char* kDeviceDidPairNotification = "PWRDeviceDidPairNotification";
    static constexpr const char* kDeviceDidUnpairNotification = "PWRDeviceDidUnpairNotification";
    static constexpr const char* kDeviceDidFailToPairNotification = "PWRDeviceDidFailToPairNotification";
    static constexpr const char* kDeviceDidBeginPairingNotification = "PWRDeviceDidBeginPairingNotification";
    static constexpr const char* kDeviceDidEnterCompatibilityStateNotification
        = "PWRDeviceDidEnterCompatibilityStateNotification";
    static constexpr const char* kStatusDidChangeNotification = "PWRStatusDidChangeNotification";
    static constexpr const char* kDevicesDidUpdateNotification = "PWRDevicesDidUpdateNotification";
    static constexpr const char* kDeviceNeedsPasscodeNotification = "PWRDeviceNeedsPasscodeNotification";
    // The watch answered with its Bluetooth pairing request (magic-code pairing).
    static constexpr const char* kPairingRequestAttemptedNotification = "PWRPairingRequestAttemptedNotification";

    // Details.
    static constexpr const char* kPairingIDKey = "pairingID";
    static constexpr const char* kErrorKey = "error";
    static constexpr const char* kStatusKey = "status";
    static constexpr const char* kCompatibilityStateKey = "compatibilityState";
    static constexpr const char* kPasscodeKey = "passcode";

    // Status.
    enum Status : uint32_t {
        kStatusUnavailable = 0,
        kStatusBusy = 1,
        kStatusReady = 2,
    };

    // Compatibility states.
    enum CompatibilityState : uint16_t {
        kCompatibilityStateNone = 0,
        // A pairing reached the watch over Bluetooth; its compatibility is being checked.
        kCompatibilityStatePaired = 1,
        // The watch runs older software than the phone requires and can be updated now.
        kCompatibilityStateUpdateRequired = 2,
        // The watch is compatible and being set up.
        kCompatibilityStateConfigure = 3,
        kCompatibilityStateNormal = 4,
        // The watch is newer than this phone understands.
        kCompatibilityStateCompanionTooOld = 5,
    };

    static constexpr const char* kPairingErrorDomain = "com.quelm.veskregistry.pairingerror";
    enum PairingErrorCode : int64_t {
        kPairingErrorUnknown = 1,
        kPairingErrorNotReady = 2,
        kPairingErrorAlreadyPairing = 3,
        kPairingErrorInvalidArgument = 4,
        kPairingErrorDeviceNotFound = 5,
        kPairingErrorOutOfBandKeyMismatch = 6,
        kPairingErrorUnreachable = 7,
        kPairingErrorTimedOut = 8,
        kPairingErrorNotPaired = 9,
        kPairingErrorAborted = 25,
        kPairingErrorWrongPasscode = 28,
    };

    // Abort reasons.
    static constexpr const char* kAbortReasonUserRequested = "UserRequested";

    // Timing of the simulated radio, on the platform clock.
    static constexpr double kDiscoveryDelay = 1;
    static constexpr double kHandshakeDelay = 2;
    static constexpr double kCompatibilityCheckDelay = 0.5;
    static constexpr double kUnpairDelay = 1;

    // Devices.
    std::vector<PairedWatchDevicePtr> allDevices() const;
    std::vector<PairedWatchDevicePtr> pairedDevices() const;
    PairedWatchDevicePtr deviceForPairingID(std::string_view) const;

    uint32_t status() const;
    uint16_t compatibilityState() const;
    void enterCompatibilityStateForDevice(uint16_t state, const PairedWatchDevicePtr& device);
    // The pairing compatibility version of this phone.
    uint32_t pairingCompatibilityVersion() const;

    // Out-of-band pairing with the watch advertising `name` whose magic code carried `outOfBandKey`. The
    // callback (on the link queue) tells whether the operation began; later progress comes as events.
    using OperationCallback = std::function<void(std::optional<Error>)>;
    void discoverAndPairWithOutOfBandName(std::string name, Data outOfBandKey, OperationCallback callback);
    // Go ahead after the watch's Bluetooth pairing request.
    void pairingShouldContinue();

    // Nearby watches for passkey pairing.
    void beginDiscovery();
    void endDiscovery();
    bool isDiscovering() const;
    std::vector<PairedWatchDevicePtr> discoveredDevices() const;

    // Passkey pairing: the watch shows six digits, the needs-passcode event follows, and the user's digits are
    // handed over as a number.
    void startPasscodePairingWithDevice(const PairedWatchDevicePtr& device, OperationCallback callback);
    void setPasscodeForDevice(int64_t passcode, const PairedWatchDevicePtr& device);
    // The same with the digits as typed, so leading zeros count; anything but six digits is a wrong passcode.
    void setPasscodeForDevice(const std::string& passcode, const PairedWatchDevicePtr& device);
    static bool isSixDigitPasscode(std::string_view text);

    void abortPairingWithReason(std::string reason);
    void unpairDeviceShouldObliterate(const PairedWatchDevicePtr& device, bool obliterate, OperationCallback began);
    void deviceDidCompleteSetupWithSuccess(const PairedWatchDevicePtr& device, bool success);
    void resumePairingClientCrashMonitoring();
    bool isPairingClientCrashMonitoringSuspended() const;
    // Shows the registry's unpair-information dialog again when one is pending (the registry's own dialog).
    void retriggerUnpairInfoDialog();

    // Helpers for event handlers.
    static PairedWatchDevicePtr deviceFromNotification(const Notification&);
    static std::optional<Error> errorFromNotification(const Notification&);
    static Value errorToValue(const Error&);
    static std::optional<Error> errorFromValue(const Value&);

    // Simulation controls (tests and the watch script).
    void setStatus(uint32_t status);
    void setPairingCompatibilityVersion(uint32_t version);
    std::optional<std::string> lastAbortReason() const;
    std::vector<std::pair<std::string, bool>> completedSetups() const;
    int unpairInfoDialogRetriggerCount() const;
    // Forget every device and pairing (a fresh phone).
    void resetForTesting();

    // The simulated watch behind a record.
    std::shared_ptr<SimulatedWatch> watchForDevice(const PairedWatchDevicePtr&) const;

    PairedWatchRegistry();
    ~PairedWatchRegistry() override;

private:
    enum class PairingStage { None, Discovering, AwaitingContinue, Handshake, AwaitingPasscode };
    struct Pairing {
        uint64_t id = 0;
        PairingStage stage = PairingStage::None;
        bool byPasskey = false;
        std::shared_ptr<SimulatedWatch> watch;
        PairedWatchDevicePtr device;
    };
    class WatchObserver;

    TaskQueuePtr queue() const;
    void post(const char* name, PairedWatchDevicePtr device, Dictionary details = {});
    PairedWatchDevicePtr recordForWatch(const std::shared_ptr<SimulatedWatch>&, const std::string& pairingID);
    void refreshRecord(const std::shared_ptr<SimulatedWatch>&);
    void startHandshake(uint64_t pairingId);
    // Why no pairing may begin now (the registry not ready, or a pairing already running); m_mutex held.
    std::optional<Error> pairingRefusalLocked() const;
    void finishHandshake(uint64_t pairingId);
    void failPairing(uint64_t pairingId, Error error);
    uint16_t compatibilityStateFor(const std::shared_ptr<SimulatedWatch>&) const;
    void enterCompatibilityState(uint16_t state, const PairedWatchDevicePtr& device);
    bool isCurrentPairing(uint64_t pairingId, PairingStage stage) const;
    void checkPasscodeForDevice(std::function<bool(const SimulatedWatch&)> matches, const PairedWatchDevicePtr& device);

    mutable std::mutex m_mutex;
    std::vector<PairedWatchDevicePtr> m_devices;
    mutable std::vector<std::pair<PairedWatchDevicePtr, std::shared_ptr<SimulatedWatch>>> m_discovered;
    uint32_t m_status = kStatusReady;
    uint16_t m_compatibilityState = kCompatibilityStateNone;
    uint32_t m_pairingCompatibilityVersion;
    Pairing m_pairing;
    uint64_t m_nextPairingId = 1;
    int m_discoveryCount = 0;
    bool m_crashMonitoringSuspended = false;
    std::optional<std::string> m_lastAbortReason;
    std::vector<std::pair<std::string, bool>> m_completedSetups;
    int m_unpairInfoDialogRetriggers = 0;
    std::shared_ptr<WatchObserver> m_watchObserver;
};

}
