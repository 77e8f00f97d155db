/*
 * Runs discovery, pairing and unpairing of simulated watches and keeps their device records. A
 * pairing starts either out of band, by name and key, or from a discovered record with a passcode;
 * both routes meet in startHandshake. The steps run as blocks on the watch center's queue, and
 * m_pairing holds the one pairing in progress with its id and stage, which delayed blocks check
 * before going on. m_mutex guards the shared members and is released before notifications are
 * posted. Operation callbacks report whether a request was accepted; the outcome arrives as a
 * notification.
 */
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatchOwnApps.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchListener.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace vyra {

// Forwards property changes of a paired watch to the registry's record. The registry owns this
// observer through m_watchObserver, so the way back is a weak pointer; a strong one would be a
// reference cycle.
class PairedWatchRegistry::WatchObserver final : public SimulatedWatchListener {
public:
    explicit WatchObserver(std::weak_ptr<PairedWatchRegistry> registry)
        : m_registry(std::move(registry))
    {
    }
    void watchPropertiesDidChange(SimulatedWatch& watch) override
    {
        // A change that arrives after the registry is gone is dropped.
        if (auto registry = m_registry.lock())
            registry->refreshRecord(watch.self());
    }

private:
    std::weak_ptr<PairedWatchRegistry> m_registry;
};

namespace {

// Builds a random identifier in the 8-4-4-4-12 layout of a UUID, in upper-case hex. All 16 bytes
// are random, with no version or variant bits set, so code that reads it must not expect a
// particular UUID version.
std::string newPairingID()
{
    std::random_device device;
    uint8_t bytes[16];
    // Each call to the random device gives a whole unsigned int, of which the cast keeps the low 8
    // bits.
    for (auto& byte : bytes)
        byte = static_cast<uint8_t>(device());
    // The text takes 32 hex digits, 4 dashes and the terminating zero, 37 characters in all, so 40
    // are enough.
    char text[40];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
        bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11],
        bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// Keys are compared without an early exit, as key material should be.
bool sameKey(const Data& a, const Data& b)
{
    // Different lengths are told apart at once; just the comparison of the contents takes the same
    // number of steps wherever the first difference lies.
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of all byte pairs. For example 0x41 against 0x43 gives 0x02, and
    // as bits are only ever added, later equal bytes cannot bring it back to zero. Two empty keys
    // count as equal, so a caller that must refuse them has to check first.
    uint8_t difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= a[i] ^ b[i];
    return difference == 0;
}

Error pairingError(int64_t code, std::string description)
{
    return Error::withDescription(PairedWatchRegistry::kPairingErrorDomain, code, std::move(description));
}

// Collects what the watch itself reports. The pairing ID, the store path and the paired flag are
// left out on purpose of the set, because refreshRecord writes all these values over an existing
// record and must not disturb its pairing state.
Dictionary identityProperties(const SimulatedWatch& watch)
{
    // Two properties are fed from one source: marketing and system version both come from
    // softwareVersion. The secure element ID is derived from the serial number, so serial "A12"
    // gives "SEA12".
    auto identity = watch.identity();
    return Dictionary {
        { PairedWatchDevice::kName, Value(identity.name) },
        { PairedWatchDevice::kAdvertisedName, Value(watch.advertisingName()) },
        { PairedWatchDevice::kPairingCompatibilityVersion,
            Value(static_cast<int64_t>(identity.pairingCompatibilityVersion)) },
        { PairedWatchDevice::kMarketingVersion, Value(identity.softwareVersion) },
        { PairedWatchDevice::kSystemVersion, Value(identity.softwareVersion) },
        { PairedWatchDevice::kSystemBuildVersion, Value(identity.buildVersion) },
        { PairedWatchDevice::kProductType, Value(identity.productType) },
        { PairedWatchDevice::kModelNumber, Value(identity.modelNumber) },
        { PairedWatchDevice::kSerialNumber, Value(identity.serialNumber) },
        { PairedWatchDevice::kRegionInfo, Value(identity.regionInfo) },
        { PairedWatchDevice::kTotalCapacity, Value(identity.totalCapacity) },
        { PairedWatchDevice::kWifiMacAddress, Value(identity.wifiAddress) },
        { PairedWatchDevice::kBluetoothMacAddress, Value(identity.bluetoothAddress) },
        { PairedWatchDevice::kSecureElementID, Value("SE" + identity.serialNumber) },
        { PairedWatchDevice::kHardwareAttributes,
            Value(Dictionary {
                { PairedWatchDevice::kHardwareEditionKey, Value(identity.edition) },
                { PairedWatchDevice::kHardwareMaterialKey, Value(identity.material) },
                { PairedWatchDevice::kHardwareSizeKey, Value(identity.size) },
            }) },
    };
}

}

// Creates the registry on the first call; the initialisation of a local static is thread-safe. The
// observer can be attached only after make_shared has returned, since it needs a weak pointer to
// the finished registry.
std::shared_ptr<PairedWatchRegistry> PairedWatchRegistry::sharedInstance()
{
    static auto* instance = [] {
        auto registry = std::make_shared<PairedWatchRegistry>();
        registry->m_watchObserver = std::make_shared<WatchObserver>(registry);
        // Accessors and pushes without an explicit pairing go to the first paired watch.
        std::weak_ptr<PairedWatchRegistry> weak = registry;
        // The provider looks at the list each time it is called, so it follows later pairings and
        // unpairings. "First" means the order of m_devices, which is the order in which the
        // pairings began.
        WatchPrefsSync::setDefaultActiveWatchProvider([weak]() -> std::optional<WatchPairing> {
            auto registry = weak.lock();
            if (!registry)
                return std::nullopt;
            auto paired = registry->pairedDevices();
            if (paired.empty())
                return std::nullopt;
            return WatchPairing { paired.front()->pairingID(),
                paired.front()->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).string() };
        });
        // The shared pointer lives on the heap and is not deleted, so the registry outlasts other
        // static objects that may still use it during exit.
        return new std::shared_ptr<PairedWatchRegistry>(registry);
    }();
    return *instance;
}

// The phone's version starts from the built-in constant and stays so until
// setPairingCompatibilityVersion replaces it.
PairedWatchRegistry::PairedWatchRegistry()
    : m_pairingCompatibilityVersion(PairingSupportConstants::kPairingVersionNumber)
{
}

PairedWatchRegistry::~PairedWatchRegistry() = default;

// The registry has no queue of its own but shares the one of the watch center.
TaskQueuePtr PairedWatchRegistry::queue() const
{
    return SimulatedWatchCenter::shared().queue();
}

// Adds the pairing ID to the details unless the caller has set one. Without a device no ID is
// added, so receivers must cope with the key being absent. Call it without holding m_mutex, as
// receivers may use the registry's accessors.
void PairedWatchRegistry::post(const char* name, PairedWatchDevicePtr device, Dictionary details)
{
    if (device && !details.contains(kPairingIDKey))
        details[kPairingIDKey] = Value(device->pairingID());
    EventCenter::defaultCenter().post(name, std::move(device), std::move(details));
}

// Returns a snapshot of the list: later additions and removals do not show in it, but the records
// themselves are shared, so their property changes do.
std::vector<PairedWatchDevicePtr> PairedWatchRegistry::allDevices() const
{
    std::lock_guard lock(m_mutex);
    return m_devices;
}

// Filters the snapshot outside the lock. Records join m_devices when a pairing begins, with the
// paired flag still false, so a watch in the middle of pairing is left out here.
std::vector<PairedWatchDevicePtr> PairedWatchRegistry::pairedDevices() const
{
    auto devices = allDevices();
    std::erase_if(devices, [](auto& device) { return !device->isPaired(); });
    return devices;
}

// Searches m_devices, which includes records still being paired. A record that has merely been
// discovered is not found, and the result is then null.
PairedWatchDevicePtr PairedWatchRegistry::deviceForPairingID(std::string_view pairingID) const
{
    std::lock_guard lock(m_mutex);
    for (auto& device : m_devices) {
        if (device->pairingID() == pairingID)
            return device;
    }
    return nullptr;
}

uint32_t PairedWatchRegistry::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

uint16_t PairedWatchRegistry::compatibilityState() const
{
    std::lock_guard lock(m_mutex);
    return m_compatibilityState;
}

uint32_t PairedWatchRegistry::pairingCompatibilityVersion() const
{
    std::lock_guard lock(m_mutex);
    return m_pairingCompatibilityVersion;
}

void PairedWatchRegistry::enterCompatibilityStateForDevice(uint16_t state, const PairedWatchDevicePtr& device)
{
    // The block holds a strong pointer so that the registry lives until the block has run.
    // shared_from_this requires that the registry is owned by a shared pointer, as sharedInstance
    // arranges.
    auto self = std::static_pointer_cast<PairedWatchRegistry>(shared_from_this());
    queue()->async([self, state, device] { self->enterCompatibilityState(state, device); });
}

void PairedWatchRegistry::enterCompatibilityState(uint16_t state, const PairedWatchDevicePtr& device)
{
    {
        std::lock_guard lock(m_mutex);
        m_compatibilityState = state;
        // This state only switches the suspension on. Moving to another state later does not lift
        // it; that takes resumePairingClientCrashMonitoring.
        if (state == kCompatibilityStateUpdateRequired)
            m_crashMonitoringSuspended = true;
    }
    // Sent after the lock is released and the state stored, so a receiver that asks for
    // compatibilityState gets the new value without waiting on this thread.
    post(kDeviceDidEnterCompatibilityStateNotification, device,
        Dictionary { { kCompatibilityStateKey, Value(static_cast<int64_t>(state)) } });
}

// Picks the state that follows a pairing. A state forced by the watch wins; otherwise the versions
// decide. With the phone at 10, a watch at 12 gives CompanionTooOld, one at 8 gives UpdateRequired
// and one at 10 gives Configure.
uint16_t PairedWatchRegistry::compatibilityStateFor(const std::shared_ptr<SimulatedWatch>& watch) const
{
    if (auto forced = watch->compatibilityStateOnPair())
        return *forced;
    auto version = watch->identity().pairingCompatibilityVersion;
    auto phone = pairingCompatibilityVersion();
    if (version > phone)
        return kCompatibilityStateCompanionTooOld;
    if (version < phone)
        return kCompatibilityStateUpdateRequired;
    return kCompatibilityStateConfigure;
}

// The record stores the path in this form; code here that touches the disk passes it through
// ContainerPaths::resolve first.
std::string PairedWatchRegistry::pairingDataStorePath(const std::string& pairingID)
{
    return ContainerPaths::libraryPath(std::string(kPairingDataFolder) + "/" + pairingID);
}

// Makes the record for the out-of-band route, where none exists beforehand; the passcode route
// goes on with the discovered record. It starts unpaired, and finishHandshake sets the flag once
// the watch has gone through.
PairedWatchDevicePtr PairedWatchRegistry::recordForWatch(
    const std::shared_ptr<SimulatedWatch>& watch, const std::string& pairingID)
{
    auto properties = identityProperties(*watch);
    properties[PairedWatchDevice::kPairingID] = Value(pairingID);
    std::string storePath = pairingDataStorePath(pairingID);
    properties[PairedWatchDevice::kLocalPairingDataStorePath] = Value(storePath);
    properties[PairedWatchDevice::kIsPaired] = Value(false);
    ContainerPaths::ensureDirectory(ContainerPaths::resolve(storePath));
    return std::make_shared<PairedWatchDevice>(std::move(properties));
}

// Copies the watch's current identity into its record, found by pairing ID. If the registry holds
// no record with that ID, nothing happens.
void PairedWatchRegistry::refreshRecord(const std::shared_ptr<SimulatedWatch>& watch)
{
    auto device = deviceForPairingID(watch->pairingID());
    if (!device)
        return;
    // m_mutex is not held here, because setting a property calls its observers on this thread and
    // they may turn to the registry.
    for (auto& [key, value] : identityProperties(*watch))
        device->setValueForProperty(key, value);
}

// Finds the watch behind a record in three places: the pairing in progress, the discovered list,
// and finally the watch center by pairing ID. The first two compare the record's pointer, so a
// copy of a record with equal properties would not match there.
std::shared_ptr<SimulatedWatch> PairedWatchRegistry::watchForDevice(const PairedWatchDevicePtr& device) const
{
    if (!device)
        return nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_pairing.device == device)
            return m_pairing.watch;
        for (auto& [record, watch] : m_discovered) {
            if (record == device)
                return watch;
        }
    }
    return SimulatedWatchCenter::shared().watchForPairingID(device->pairingID());
}

// The id rules out a delayed step left over from an earlier pairing, and the stage rules out a
// step that comes at the wrong moment of the current one.
bool PairedWatchRegistry::isCurrentPairing(uint64_t pairingId, PairingStage stage) const
{
    std::lock_guard lock(m_mutex);
    return m_pairing.id == pairingId && m_pairing.stage == stage;
}

// Starts a pairing with a nearby watch known by name and key. After acceptance the work goes on in
// a delayed block, which creates the record and then waits for pairingShouldContinue.
void PairedWatchRegistry::discoverAndPairWithOutOfBandName(
    std::string name, Data outOfBandKey, OperationCallback callback)
{
    auto self = std::static_pointer_cast<PairedWatchRegistry>(shared_from_this());
    queue()->async([self, name = std::move(name), key = std::move(outOfBandKey), callback = std::move(callback)] {
        auto finish = [&](std::optional<Error> error) {
            if (error)
                PAIRING_LOG_ERROR(
                    "Out-of-band pairing with \"%s\" refused: %s", name.c_str(), error->description().c_str());
            if (callback)
                callback(std::move(error));
        };
        std::shared_ptr<SimulatedWatch> watch;
        for (auto& candidate : SimulatedWatchCenter::shared().advertisingWatches()) {
            if (candidate->identity().advertisedName == name)
                watch = candidate;
        }
        uint64_t pairingId;
        {
            // The checks and the claim of m_pairing share one lock, so two requests cannot both
            // find the registry free.
            std::lock_guard lock(self->m_mutex);
            if (auto refusal = self->pairingRefusalLocked())
                return finish(std::move(*refusal));
            // An empty key has to be refused before sameKey, which would accept it against a watch
            // whose own key is empty.
            if (name.empty() || key.empty())
                return finish(pairingError(kPairingErrorInvalidArgument, "the name or the out-of-band key is empty"));
            if (!watch)
                return finish(pairingError(kPairingErrorDeviceNotFound, "no nearby watch advertises this name"));
            if (!sameKey(watch->identity().bluetoothData, key))
                return finish(
                    pairingError(kPairingErrorOutOfBandKeyMismatch, "the out-of-band key does not match the watch"));
            // Each pairing takes a fresh id, and clearing m_pairing does not turn the counter
            // back, so blocks of an ended pairing do not match a later one.
            pairingId = self->m_nextPairingId++;
            // The record is still null at this stage. A pairing that fails before the discovery
            // delay is over is therefore reported without a device.
            self->m_pairing = Pairing { pairingId, PairingStage::Discovering, false, watch, nullptr };
        }
        finish(std::nullopt);
        self->queue()->asyncAfter(kDiscoveryDelay, [self, pairingId] {
            PairedWatchDevicePtr device;
            std::shared_ptr<SimulatedWatch> watch;
            {
                std::lock_guard lock(self->m_mutex);
                // The pairing may have been aborted during the delay; then neither an ID nor a
                // record is made.
                if (self->m_pairing.id != pairingId || self->m_pairing.stage != PairingStage::Discovering)
                    return;
                watch = self->m_pairing.watch;
            }
            auto pairingID = newPairingID();
            watch->attachPairing(pairingID);
            device = self->recordForWatch(watch, pairingID);
            {
                // The lock was free while the watch was attached and the record built, so the id
                // is checked once more before the record is published.
                std::lock_guard lock(self->m_mutex);
                if (self->m_pairing.id != pairingId)
                    return;
                self->m_pairing.device = device;
                self->m_pairing.stage = PairingStage::AwaitingContinue;
                self->m_devices.push_back(device);
            }
            // The record is already in m_devices and the stage already AwaitingContinue, so a
            // receiver can look the device up or call pairingShouldContinue straight away.
            self->post(kDevicesDidUpdateNotification, nullptr);
            self->post(kDeviceDidBeginPairingNotification, device);
            self->post(kPairingRequestAttemptedNotification, device);
        });
    });
}

void PairedWatchRegistry::pairingShouldContinue()
{
    auto self = std::static_pointer_cast<PairedWatchRegistry>(shared_from_this());
    queue()->async([self] {
        uint64_t pairingId;
        {
            std::lock_guard lock(self->m_mutex);
            // Has an effect only for an out-of-band pairing that waits for it. A second call finds
            // the stage at Handshake and does nothing, so the handshake is not started twice.
            if (self->m_pairing.stage != PairingStage::AwaitingContinue)
                return;
            pairingId = self->m_pairing.id;
        }
        self->startHandshake(pairingId);
    });
}

// The caller must hold m_mutex, and must keep it until it has claimed m_pairing, or the answer may
// be out of date.
std::optional<Error> PairedWatchRegistry::pairingRefusalLocked() const
{
    if (m_status != kStatusReady)
        return pairingError(kPairingErrorNotReady, "the registry is not ready");
    if (m_pairing.stage != PairingStage::None)
        return pairingError(kPairingErrorAlreadyPairing, "a pairing is already in progress");
    return std::nullopt;
}

// Common entry of both routes, after the go-ahead or the right passcode. Moving the stage on under
// the lock keeps a repeated go-ahead or passcode from being accepted.
void PairedWatchRegistry::startHandshake(uint64_t pairingId)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_pairing.id != pairingId)
            return;
        m_pairing.stage = PairingStage::Handshake;
    }
    auto self = std::static_pointer_cast<PairedWatchRegistry>(shared_from_this());
    queue()->asyncAfter(kHandshakeDelay, [self, pairingId] { self->finishHandshake(pairingId); });
}

// Completes the pairing, or hands it to failPairing when the watch reports a failure or has gone
// out of reach during the delay.
void PairedWatchRegistry::finishHandshake(uint64_t pairingId)
{
    if (!isCurrentPairing(pairingId, PairingStage::Handshake))
        return;
    std::shared_ptr<SimulatedWatch> watch;
    PairedWatchDevicePtr device;
    {
        std::lock_guard lock(m_mutex);
        watch = m_pairing.watch;
        device = m_pairing.device;
    }
    if (auto code = watch->takePairingFailure())
        return failPairing(pairingId, pairingError(*code, "the watch failed the pairing"));
    if (!watch->isReachable() || !watch->isNearby())
        return failPairing(pairingId, pairingError(kPairingErrorUnreachable, "the watch went out of reach"));

    {
        // From here on the pairing is no longer in progress: an abort finds nothing to stop, and a
        // new pairing may begin.
        std::lock_guard lock(m_mutex);
        m_pairing = {};
    }
    // Set before the notifications below, so that a receiver of them already finds the device in
    // pairedDevices.
    device->setValueForProperty(PairedWatchDevice::kIsPaired, Value(true));
    watch->completePairing();
    // A new watch comes with its apps' icons, its glances and its home screen arranged.
    WatchPairing pairing { device->pairingID(),
        device->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).string() };
    // A failure here is logged and does not undo the pairing.
    if (auto sent = SimulatedWatchOwnApps::sendToPhone(pairing); !sent.ok())
        PAIRING_LOG_ERROR("The watch could not send its own apps: %s", sent.error().description().c_str());
    // From now on changes of the watch's properties reach the record; unpairing removes the
    // listener again.
    watch->addListener(m_watchObserver);
    post(kDeviceDidPairNotification, device);
    post(kDevicesDidUpdateNotification, nullptr);
    enterCompatibilityState(kCompatibilityStatePaired, device);

    auto self = std::static_pointer_cast<PairedWatchRegistry>(shared_from_this());
    // The paired state stands for a short while before the version check replaces it. If the
    // device is unpaired in the meantime, the check is dropped and the state set by the unpairing
    // remains.
    queue()->asyncAfter(kCompatibilityCheckDelay, [self, watch, device] {
        if (!device->isPaired())
            return;
        self->enterCompatibilityState(self->compatibilityStateFor(watch), device);
    });
}

// Ends the pairing with the given id and undoes its traces: m_pairing is cleared, the record
// leaves the list and the watch is detached. An id that is no longer current is ignored, so a
// pairing is not failed twice.
void PairedWatchRegistry::failPairing(uint64_t pairingId, Error error)
{
    std::shared_ptr<SimulatedWatch> watch;
    PairedWatchDevicePtr device;
    {
        std::lock_guard lock(m_mutex);
        if (m_pairing.id != pairingId)
            return;
        watch = m_pairing.watch;
        device = m_pairing.device;
        m_pairing = {};
        if (device)
            std::erase(m_devices, device);
    }
    PAIRING_LOG_ERROR("Pairing failed: %s", error.description().c_str());
    // The argument is the obliterate flag that unpairing passes on; a failed pairing does not ask
    // for it.
    if (watch)
        watch->detachPairing(false);
    post(kDeviceDidFailToPairNotification, device, Dictionary { { kErrorKey, errorToValue(error) } });
    // Without a record the list has not changed, so there is no update to announce.
    if (device)
        post(kDevicesDidUpdateNotification, nullptr);
}

// Discovery is counted, so several clients can overlap: after two begins and one end the count is
// 1 and discovery goes on.
void PairedWatchRegistry::beginDiscovery()
{
    std::lock_guard lock(m_mutex);
    ++m_discoveryCount;
}

void PairedWatchRegistry::endDiscovery()
{
    // A surplus end is ignored; a count below zero would swallow the next begin.
    std::lock_guard lock(m_mutex);
    if (m_discoveryCount > 0)
        --m_discoveryCount;
}

bool PairedWatchRegistry::isDiscovering() const
{
    std::lock_guard lock(m_mutex);
    return m_discoveryCount > 0;
}

// Returns a record for each advertising watch, or an empty list while nobody discovers. A watch
// keeps the same record from call to call, which startPasscodePairingWithDevice relies on when it
// compares pointers. Watches that stop advertising are left out of the result, but their entry
// stays in m_discovered.
std::vector<PairedWatchDevicePtr> PairedWatchRegistry::discoveredDevices() const
{
    if (!isDiscovering())
        return {};
    auto advertising = SimulatedWatchCenter::shared().advertisingWatches();
    std::lock_guard lock(m_mutex);
    auto& discovered = m_discovered;
    std::vector<PairedWatchDevicePtr> list;
    for (auto& watch : advertising) {
        auto it
            = std::find_if(discovered.begin(), discovered.end(), [&](auto& entry) { return entry.second == watch; });
        if (it == discovered.end()) {
            auto properties = identityProperties(*watch);
            properties[PairedWatchDevice::kIsPaired] = Value(false);
            discovered.emplace_back(std::make_shared<PairedWatchDevice>(std::move(properties)), watch);
            // emplace_back may move the storage and make the old iterator invalid, so it is taken
            // anew.
            it = discovered.end() - 1;
        }
        list.push_back(it->first);
    }
    return list;
}

// Starts a pairing with a record obtained from discoveredDevices; another record is answered with
// DeviceNotFound. The passcode is asked for after a delay, and checkPasscodeForDevice carries on
// from there.
void PairedWatchRegistry::startPasscodePairingWithDevice(const PairedWatchDevicePtr& device, OperationCallback callback)
{
    auto self = std::static_pointer_cast<PairedWatchRegistry>(shared_from_this());
    queue()->async([self, device, callback = std::move(callback)] {
        auto finish = [&](std::optional<Error> error) {
            if (callback)
                callback(std::move(error));
        };
        std::shared_ptr<SimulatedWatch> watch;
        {
            std::lock_guard lock(self->m_mutex);
            for (auto& [record, candidate] : self->m_discovered) {
                if (record == device)
                    watch = candidate;
            }
        }
        uint64_t pairingId;
        {
            std::lock_guard lock(self->m_mutex);
            if (auto refusal = self->pairingRefusalLocked())
                return finish(std::move(*refusal));
            if (!watch || watch->isPaired() || !watch->isNearby() || !watch->isReachable())
                return finish(pairingError(kPairingErrorDeviceNotFound, "the watch is not nearby"));
            pairingId = self->m_nextPairingId++;
            // Unlike the out-of-band route, the record is known from the start, so even an early
            // failure is reported with its device.
            self->m_pairing = Pairing { pairingId, PairingStage::Discovering, true, watch, device };
        }
        auto pairingID = newPairingID();
        watch->attachPairing(pairingID);
        std::string storePath = pairingDataStorePath(pairingID);
        ContainerPaths::ensureDirectory(ContainerPaths::resolve(storePath));
        // The ID and the path are filled in before the record joins m_devices, so that a lookup by
        // pairing ID can find it from the first moment.
        device->setValueForProperty(PairedWatchDevice::kPairingID, Value(pairingID));
        device->setValueForProperty(PairedWatchDevice::kLocalPairingDataStorePath, Value(storePath));
        {
            std::lock_guard lock(self->m_mutex);
            // The record moves from one list to the other; left in both, it would be offered for
            // pairing again.
            std::erase_if(self->m_discovered, [&](auto& entry) { return entry.first == device; });
            self->m_devices.push_back(device);
        }
        finish(std::nullopt);
        self->post(kDevicesDidUpdateNotification, nullptr);
        self->post(kDeviceDidBeginPairingNotification, device);
        self->queue()->asyncAfter(kDiscoveryDelay, [self, pairingId, watch, device] {
            {
                std::lock_guard lock(self->m_mutex);
                if (self->m_pairing.id != pairingId || self->m_pairing.stage != PairingStage::Discovering)
                    return;
                // The stage changes before the notification goes out, so a passcode handed over in
                // direct response to it is accepted.
                self->m_pairing.stage = PairingStage::AwaitingPasscode;
            }
            auto passkey = watch->beginPasskeyDisplay();
            self->post(kDeviceNeedsPasscodeNotification, device, Dictionary { { kPasscodeKey, Value(passkey) } });
        });
    });
}

void PairedWatchRegistry::setPasscodeForDevice(int64_t passcode, const PairedWatchDevicePtr& device)
{
    checkPasscodeForDevice([passcode](const SimulatedWatch& watch) { return watch.passkeyMatches(passcode); }, device);
}

// Accepts exactly six ASCII digits: "012345" passes, while "12345" and "12345a" do not.
bool PairedWatchRegistry::isSixDigitPasscode(std::string_view text)
{
    return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Compares the passcode as text, so leading zeros count: if the watch shows "012345", the text
// "12345" is refused for its length.
void PairedWatchRegistry::setPasscodeForDevice(const std::string& passcode, const PairedWatchDevicePtr& device)
{
    checkPasscodeForDevice(
        [passcode](const SimulatedWatch& watch) {
            auto shown = watch.displayedPasskey();
            return isSixDigitPasscode(passcode)
                && sameKey(Data(shown.begin(), shown.end()), Data(passcode.begin(), passcode.end()));
        },
        device);
}

// Shared by both setPasscodeForDevice overloads, which differ just in the comparison they hand
// over. The comparison runs later on the queue, so it must own what it captures.
void PairedWatchRegistry::checkPasscodeForDevice(
    std::function<bool(const SimulatedWatch&)> matches, const PairedWatchDevicePtr& device)
{
    auto self = std::static_pointer_cast<PairedWatchRegistry>(shared_from_this());
    queue()->async([self, matches = std::move(matches), device] {
        uint64_t pairingId;
        std::shared_ptr<SimulatedWatch> watch;
        {
            std::lock_guard lock(self->m_mutex);
            // A passcode at the wrong stage or for another record is logged and leaves the current
            // pairing as it is.
            if (self->m_pairing.stage != PairingStage::AwaitingPasscode || self->m_pairing.device != device) {
                PAIRING_LOG_WARNING("Passcode handed over while no passkey pairing waits for it");
                return;
            }
            pairingId = self->m_pairing.id;
            watch = self->m_pairing.watch;
        }
        // There is no second try: one wrong passcode ends the pairing, and the client has to start
        // a new one.
        if (!matches(*watch))
            return self->failPairing(pairingId, pairingError(kPairingErrorWrongPasscode, "the passcode is wrong"));
        self->startHandshake(pairingId);
    });
}

void PairedWatchRegistry::abortPairingWithReason(std::string reason)
{
    auto self = std::static_pointer_cast<PairedWatchRegistry>(shared_from_this());
    queue()->async([self, reason = std::move(reason)] {
        uint64_t pairingId;
        {
            std::lock_guard lock(self->m_mutex);
            // Noted even when no pairing is in progress, so lastAbortReason tells the latest
            // request, not necessarily one that stopped something.
            self->m_lastAbortReason = reason;
            if (self->m_pairing.stage == PairingStage::None)
                return;
            pairingId = self->m_pairing.id;
        }
        self->failPairing(pairingId, pairingError(kPairingErrorAborted, reason));
    });
}

// Removes a device in two steps: the request is accepted or refused at once, and the removal
// follows after kUnpairDelay, announced by notifications. A device that is still being paired may
// be given too, since it is already in m_devices.
void PairedWatchRegistry::unpairDeviceShouldObliterate(
    const PairedWatchDevicePtr& device, bool obliterate, OperationCallback began)
{
    auto self = std::static_pointer_cast<PairedWatchRegistry>(shared_from_this());
    queue()->async([self, device, obliterate, began = std::move(began)] {
        bool known;
        {
            std::lock_guard lock(self->m_mutex);
            known
                = device && std::find(self->m_devices.begin(), self->m_devices.end(), device) != self->m_devices.end();
        }
        if (!known) {
            if (began)
                began(pairingError(kPairingErrorNotPaired, "the device is not in the registry"));
            return;
        }
        if (began)
            began(std::nullopt);
        self->queue()->asyncAfter(kUnpairDelay, [self, device, obliterate] {
            // Has to come before the erasing below, because watchForDevice may find the watch
            // through m_pairing, which is cleared there.
            auto watch = self->watchForDevice(device);
            {
                std::lock_guard lock(self->m_mutex);
                auto it = std::find(self->m_devices.begin(), self->m_devices.end(), device);
                // Two requests may both be accepted within the delay; the second finds the record
                // gone and stops, so the unpairing is announced once.
                if (it == self->m_devices.end())
                    return;
                self->m_devices.erase(it);
                // Clearing the pairing makes the delayed steps of a handshake still under way find
                // another id and give up.
                if (self->m_pairing.device == device)
                    self->m_pairing = {};
                self->m_compatibilityState = kCompatibilityStateNone;
            }
            device->setValueForProperty(PairedWatchDevice::kIsPaired, Value(false));
            if (watch) {
                watch->removeListener(self->m_watchObserver.get());
                watch->detachPairing(obliterate);
            }
            self->post(kDeviceDidUnpairNotification, device);
            self->post(kDevicesDidUpdateNotification, nullptr);
        });
    });
}

// Appends to a log of results in call order, duplicates included; a null device is noted under an
// empty ID.
void PairedWatchRegistry::deviceDidCompleteSetupWithSuccess(const PairedWatchDevicePtr& device, bool success)
{
    std::lock_guard lock(m_mutex);
    m_completedSetups.emplace_back(device ? device->pairingID() : std::string(), success);
}

void PairedWatchRegistry::resumePairingClientCrashMonitoring()
{
    std::lock_guard lock(m_mutex);
    m_crashMonitoringSuspended = false;
}

bool PairedWatchRegistry::isPairingClientCrashMonitoringSuspended() const
{
    std::lock_guard lock(m_mutex);
    return m_crashMonitoringSuspended;
}

// Gives null when the notification carries no object, as with the list updates, or an object of
// another type.
PairedWatchDevicePtr PairedWatchRegistry::deviceFromNotification(const Notification& notification)
{
    return std::dynamic_pointer_cast<PairedWatchDevice>(notification.object);
}

std::optional<Error> PairedWatchRegistry::errorFromNotification(const Notification& notification)
{
    auto it = notification.userInfo.find(kErrorKey);
    if (it == notification.userInfo.end())
        return std::nullopt;
    return errorFromValue(it->second);
}

// Packs an error into plain values so that it can travel in a notification's details.
// errorFromValue reads the same three keys, so the two must be changed together.
Value PairedWatchRegistry::errorToValue(const Error& error)
{
    return Value(Dictionary {
        { "domain", Value(error.domain) },
        { "code", Value(error.code) },
        { "details", Value(error.details) },
    });
}

std::optional<Error> PairedWatchRegistry::errorFromValue(const Value& value)
{
    auto* dictionary = value.ifDictionary();
    if (!dictionary)
        return std::nullopt;
    auto& domain = value["domain"];
    auto& code = value["code"];
    // A domain that is not a string or a code that is not an integer makes the value count as no
    // error at all.
    if (!domain.isString() || !code.isInteger())
        return std::nullopt;
    return Error(domain.string(), *code.ifInteger(), value["details"].dictionary());
}

// The change is queued, so status may still give the old value right after this call. A
// notification is sent even if the status stays the same. Leaving the ready status refuses new
// pairings but does not stop one in progress.
void PairedWatchRegistry::setStatus(uint32_t status)
{
    auto self = std::static_pointer_cast<PairedWatchRegistry>(shared_from_this());
    queue()->async([self, status] {
        {
            std::lock_guard lock(self->m_mutex);
            self->m_status = status;
        }
        self->post(
            kStatusDidChangeNotification, nullptr, Dictionary { { kStatusKey, Value(static_cast<int64_t>(status)) } });
    });
}

// Takes effect at the next version check; devices already paired are not checked again.
void PairedWatchRegistry::setPairingCompatibilityVersion(uint32_t version)
{
    std::lock_guard lock(m_mutex);
    m_pairingCompatibilityVersion = version;
}

std::optional<std::string> PairedWatchRegistry::lastAbortReason() const
{
    std::lock_guard lock(m_mutex);
    return m_lastAbortReason;
}

std::vector<std::pair<std::string, bool>> PairedWatchRegistry::completedSetups() const
{
    std::lock_guard lock(m_mutex);
    return m_completedSetups;
}

// Puts the registry's state back to its starting values without posting notifications. The pairing
// counter is deliberately absent from the list: blocks still queued from before keep ids that no
// new pairing will get.
void PairedWatchRegistry::resetForTesting()
{
    std::lock_guard lock(m_mutex);
    m_devices.clear();
    m_discovered.clear();
    m_status = kStatusReady;
    m_compatibilityState = kCompatibilityStateNone;
    m_pairingCompatibilityVersion = PairingSupportConstants::kPairingVersionNumber;
    m_pairing = {};
    m_discoveryCount = 0;
    m_crashMonitoringSuspended = false;
    m_lastAbortReason.reset();
    m_completedSetups.clear();
    m_unpairInfoDialogRetriggers = 0;
}

void PairedWatchRegistry::retriggerUnpairInfoDialog()
{
    // The simulated registry never has a dialog pending; it only counts the requests.
    std::lock_guard lock(m_mutex);
    ++m_unpairInfoDialogRetriggers;
}

int PairedWatchRegistry::unpairInfoDialogRetriggerCount() const
{
    std::lock_guard lock(m_mutex);
    return m_unpairInfoDialogRetriggers;
}

}
