/*
 * Holds a simulated watch's state in one guarded record and turns changes to it into listener
 * calls and posted events. A change is made inside m_state.with and the notification follows once
 * that call has returned, so a listener reading the watch finds the new values. Passkey pairing
 * runs from beginPasskeyDisplay through passkeyMatches to completePairing, which starts the sync
 * ticks; detachPairing winds that back. Delayed ticks carry a generation number, and pairing or
 * detaching raises the counter, which is how a leftover tick can be told from a current one.
 */
#include "platform/watch/SimulatedWatch.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/SimulatedWatchListener.h"

#include "platform/runtime/EventCenter.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchPrefsStore.h"

#include <cstdio>
#include <random>

// The watch's identity, presence, pairing, setup channel, passcode and listeners; its initial sync and software
// update are in SimulatedWatchInitialSync.cpp and SimulatedWatchSoftwareUpdate.cpp.

namespace vyra {

TaskQueuePtr SimulatedWatch::linkQueue()
{
    return SimulatedWatchCenter::shared().queue();
}

void SimulatedWatch::postOnLink(const char* name)
{
    // The queued block outlives this call, so it captures its own copy of the name instead of the
    // pointer.
    std::string eventName(name);
    linkQueue()->async([eventName] { EventCenter::defaultCenter().post(eventName); });
}

void SimulatedWatch::scheduleTick(void (SimulatedWatch::*tick)(uint64_t), uint64_t generation)
{
    // A weak reference keeps a pending tick from holding the watch alive; if the watch is gone
    // when the delay ends, the tick is dropped.
    auto weak = std::weak_ptr<SimulatedWatch>(self());
    linkQueue()->asyncAfter(kSyncTick, [weak, tick, generation] {
        if (auto me = weak.lock())
            ((*me).*tick)(generation);
    });
}

SimulatedWatch::OfflineTerms SimulatedWatch::defaultOfflineTerms()
{
    static const std::string license
        = "<html><body><h1>Watch Software License</h1>"
          "<p>Please read this licence before using your watch. By using the watch you agree to be bound by it.</p>"
          "<p>The software on the watch is licensed, not sold, to you for use on this watch only.</p>"
          "</body></html>";
    // Only the licence has text; the multiterms and the warranty start out empty.
    return { Data(license.begin(), license.end()), {}, {} };
}

SimulatedWatch::SimulatedWatch(SimulatedWatchIdentity identity)
{
    m_state.set(&State::identity, std::move(identity));
}

// Returns the first problem found, or nullopt for a usable identity. The name and key are checked
// before the magic code is built from them.
std::optional<std::string> SimulatedWatch::identityProblem(const SimulatedWatchIdentity& identity)
{
    if (identity.advertisedName.empty())
        return "the advertised name is empty";
    // The dividers separate the fields of the joined codes, so a name containing one would split
    // into extra fields when the code is taken apart.
    for (const char* divider :
        { PairingSupportConstants::kMagicCodeDivider, PairingSupportConstants::kAdvertisingDivider }) {
        if (identity.advertisedName.find(divider) != std::string::npos)
            return std::string("the advertised name contains the divider \"") + divider + "\"";
    }
    if (identity.bluetoothData.empty())
        return "the Bluetooth data is empty";
    auto code = PairingSupportKit::magicCodeFromBluetoothDataAndName(identity.bluetoothData, identity.advertisedName,
        identity.pairingCompatibilityVersion, identity.material, identity.size);
    if (code.size() > PairingSupportConstants::kMagicCodeMaximumLength)
        return "the magic code is longer than the pairing-code payload";
    return std::nullopt;
}

void SimulatedWatch::setName(std::string name)
{
    // The name is stored before the block is queued, so listeners that read the identity get the
    // new one. They are told even when the name is the same as before.
    m_state.with([&](State& s) { s.identity.name = std::move(name); });
    auto me = self();
    linkQueue()->async(
        [me] { me->forEachListener([&](SimulatedWatchListener& l) { l.watchPropertiesDidChange(*me); }); });
}

void SimulatedWatch::setSoftwareVersion(std::string marketingVersion, std::string buildVersion)
{
    // Both versions change in one locked step, so no reader can see the new marketing version
    // paired with the old build.
    m_state.with([&](State& s) {
        s.identity.softwareVersion = std::move(marketingVersion);
        s.identity.buildVersion = std::move(buildVersion);
    });
    auto me = self();
    linkQueue()->async(
        [me] { me->forEachListener([&](SimulatedWatchListener& l) { l.watchPropertiesDidChange(*me); }); });
}

void SimulatedWatch::setPairingCompatibilityVersion(uint32_t version)
{
    m_state.with([&](State& s) { s.identity.pairingCompatibilityVersion = version; });
    auto me = self();
    linkQueue()->async(
        [me] { me->forEachListener([&](SimulatedWatchListener& l) { l.watchPropertiesDidChange(*me); }); });
}

namespace {

std::string magicCodeOf(const SimulatedWatchIdentity& identity)
{
    return PairingSupportKit::magicCodeFromBluetoothDataAndName(identity.bluetoothData, identity.advertisedName,
        identity.pairingCompatibilityVersion, identity.material, identity.size);
}

// The code's fields with the out-of-band key (the bluetooth data, fourth of six) left out.
std::string redactedMagicCodeOf(const SimulatedWatchIdentity& identity)
{
    constexpr size_t kKeyField = 3;
    auto fields = PairingSupportKit::magicCodeFields(magicCodeOf(identity));
    // With an unexpected number of fields the key's position is unknown, so the whole code is
    // hidden instead of risking part of the key in the text.
    if (fields.size() != PairingSupportConstants::kMagicCodeFieldCount)
        return "<redacted>";
    fields[kKeyField] = "<redacted>";
    std::string code;
    for (auto& field : fields)
        code += (code.empty() ? "" : PairingSupportConstants::kMagicCodeDivider) + field;
    return code;
}

}

std::string SimulatedWatch::magicCode() const
{
    return magicCodeOf(identity());
}

std::string SimulatedWatch::redactedMagicCode() const
{
    return redactedMagicCodeOf(identity());
}

// Built without the Bluetooth data, so the out-of-band key stays out of the advertised name.
std::string SimulatedWatch::advertisingName() const
{
    auto id = identity();
    return PairingSupportKit::advertisedNameFromInfo(
        id.advertisedName, id.pairingCompatibilityVersion, id.material, id.size);
}

std::string SimulatedWatch::screenText() const
{
    // The order of the checks decides what shows. The passkey comes first because the watch is
    // still unpaired while it waits for the digits, and the pairing code would otherwise hide
    // them. An install likewise takes precedence over an unfinished sync.
    return m_state.with([](const State& s) -> std::string {
        if (!s.passkey.empty())
            return "passkey " + s.passkey;
        if (!s.paired)
            return "pairing code " + redactedMagicCodeOf(s.identity);
        if (s.installing)
            return "installing " + (s.offeredUpdate ? s.offeredUpdate->productVersion : std::string());
        if (s.syncState != kInitialSyncComplete) {
            char text[64];
            // Progress is a fraction and is shown as a rounded whole percentage: 0.256 gives
            // "syncing 26%".
            std::snprintf(text, sizeof text, "syncing %.0f%%", s.syncProgress * 100);
            return text;
        }
        return "watch face";
    });
}

void SimulatedWatch::failNextUpdateStep(UpdateStep step, int64_t code)
{
    m_state.with([&](State& s) {
        // Dropping the earlier entry keeps at most one pending failure per step: a new code
        // replaces the old one, and code 0 just removes it.
        std::erase_if(s.updateFailures, [step](auto& f) { return f.first == step; });
        if (code != 0)
            s.updateFailures.emplace_back(step, code);
    });
}

void SimulatedWatch::setReachable(bool reachable)
{
    // The swap and the comparison share one locked step, so when two callers set the same new
    // value, just one of them sees a change and notifies.
    bool changed = m_state.with([&](State& state) { return std::exchange(state.reachable, reachable) != reachable; });
    if (changed)
        forEachListener([&](SimulatedWatchListener& listener) { listener.reachabilityDidChange(*this); });
}

// Pairing.

std::string SimulatedWatch::beginPasskeyDisplay()
{
    std::random_device device;
    std::uniform_int_distribution<int> digits(0, 999999);
    char text[8];
    // Padding keeps the passkey at six digits: 42 becomes "000042". With the terminator that is
    // seven characters, which fit the buffer.
    std::snprintf(text, sizeof text, "%06d", digits(device));
    return m_state.with([&](State& s) {
        // A preset passkey wins over the random one and is cleared at once, so the following
        // pairing draws at random again.
        s.passkey = s.nextPasskey.value_or(text);
        s.nextPasskey.reset();
        return s.passkey;
    });
}

bool SimulatedWatch::passkeyMatches(int64_t passkey) const
{
    auto shown = displayedPasskey();
    // An empty passkey means none is on display, so nothing matches; returning here also keeps
    // stoll from throwing on an empty string. When "004217" is shown, 4217 matches.
    if (shown.empty() || passkey < 0 || passkey > 999999)
        return false;
    // The phone hands the digits over as a number, so leading zeros are gone.
    return std::stoll(shown) == passkey;
}

void SimulatedWatch::completePairing()
{
    // Pairing, clearing the passkey and resetting the sync happen together, so the screen text
    // cannot catch a half-paired watch. The raised generation is returned for the first tick to
    // carry.
    uint64_t generation = m_state.with([](State& s) {
        s.paired = true;
        s.passkey.clear();
        s.syncState = kInitialSyncWaiting;
        s.syncProgress = 0;
        s.syncLabel.clear();
        return ++s.syncGeneration;
    });
    scheduleTick(&SimulatedWatch::syncTick, generation);
}

void SimulatedWatch::detachPairing(bool obliterate)
{
    // The old pairing ID is taken out while the record is cleared, because the preference store is
    // keyed by it and it is needed again below. Without obliterate, the passcode and the stored
    // preferences survive.
    std::string oldPairingID = m_state.with([&](State& s) {
        std::string old = std::exchange(s.pairingID, std::string());
        s.paired = false;
        s.passkey.clear();
        s.syncState = kInitialSyncUnknown;
        s.syncProgress = 0;
        s.syncLabel.clear();
        // Raising both counters leaves sync and update work that is already scheduled with
        // outdated numbers.
        ++s.syncGeneration;
        ++s.updateGeneration;
        s.download.reset();
        s.downloaded = false;
        s.installing = false;
        s.pageStack.clear();
        s.setupTransactionOpen = false;
        s.crownOnRight.reset();
        if (obliterate)
            s.passcode = {};
        return old;
    });
    if (obliterate && !oldPairingID.empty())
        SimulatedWatchPrefsStore::shared()->eraseAll(oldPairingID);
}

// Setup channel.

void SimulatedWatch::recordSetupMessage(std::string message)
{
    m_state.with([&](State& s) { s.setupMessages.push_back(std::move(message)); });
}

void SimulatedWatch::pushPage(int64_t code)
{
    m_state.with([&](State& s) { s.pageStack.push_back(code); });
}

void SimulatedWatch::popToPage(int64_t code)
{
    m_state.with([&](State& s) {
        // Searches from the top of the stack, so the most recent showing of a page counts. With
        // pages 1, 2, 1, 3, popping to 1 finds the second 1; base() points just past it, so only 3
        // is erased and 1, 2, 1 remain.
        auto it = std::find(s.pageStack.rbegin(), s.pageStack.rend(), code);
        if (it == s.pageStack.rend()) {
            // A page the watch never showed: it shows that page alone.
            s.pageStack.assign(1, code);
            return;
        }
        s.pageStack.erase(it.base(), s.pageStack.end());
    });
}

// Passcode.

void SimulatedWatch::setPasscodeState(PasscodeState state)
{
    // An unlock is a change from locked to unlocked; setting an unlocked state on a watch that was
    // already unlocked does not count as one.
    bool unlocked = m_state.with([&](State& s) {
        bool wasLocked = s.passcode.isLocked;
        s.passcode = state;
        return wasLocked && !state.isLocked;
    });
    auto me = self();
    // One block makes both calls, so each listener hears of the new passcode state before the
    // unlock.
    linkQueue()->async([me, unlocked] {
        me->forEachListener([&](SimulatedWatchListener& l) {
            l.passcodeStateDidChange(*me);
            if (unlocked)
                l.watchDidUnlock(*me);
        });
    });
}

void SimulatedWatch::unlockWatch()
{
    auto state = passcodeState();
    state.isLocked = false;
    state.inLockout = false;
    setPasscodeState(state);
}

void SimulatedWatch::finishPasscodeCreation(bool success)
{
    if (success) {
        auto state = passcodeState();
        state.hasPasscode = true;
        setPasscodeState(state);
    }
    // Queued after the state change, so the passcode is already recorded when the event goes out.
    // A failure leaves the state alone but is still announced.
    postOnLink(success ? PairingSupportConstants::kPasscodeCreationCompleteNotification
                       : PairingSupportConstants::kPasscodeCreationFailedNotification);
}

void SimulatedWatch::finishUnlockPairing()
{
    auto state = passcodeState();
    state.unlockWithPhone = true;
    setPasscodeState(state);
    postOnLink(PairingSupportConstants::kUnlockPairingCompleteNotification);
}

// Listeners.

void SimulatedWatch::addListener(const std::shared_ptr<SimulatedWatchListener>& listener)
{
    if (!listener)
        return;
    m_state.with([&](State& s) {
        // Adding the same listener twice keeps one entry, so it is not called twice per change. An
        // expired entry locks to null and cannot equal the listener, which is known to be non-null
        // here.
        for (auto& existing : s.listeners) {
            if (existing.lock() == listener)
                return;
        }
        s.listeners.push_back(listener);
    });
}

void SimulatedWatch::removeListener(const SimulatedWatchListener* listener)
{
    m_state.with([&](State& s) {
        // Expired entries go as well. This also covers a listener that removes itself in its
        // destructor, when its weak reference can no longer be locked.
        std::erase_if(s.listeners, [listener](auto& weak) {
            auto strong = weak.lock();
            return !strong || strong.get() == listener;
        });
    });
}

void SimulatedWatch::forEachListener(const std::function<void(SimulatedWatchListener&)>& body)
{
    // Collects strong references under the lock and calls the listeners after it is released. The
    // body may therefore read the watch or add and remove listeners, and each listener stays alive
    // for its call. One removed during the round can still be called in it.
    auto live = m_state.with([](State& s) {
        std::erase_if(s.listeners, [](auto& weak) { return weak.expired(); });
        std::vector<std::shared_ptr<SimulatedWatchListener>> strong;
        for (auto& weak : s.listeners) {
            if (auto listener = weak.lock())
                strong.push_back(std::move(listener));
        }
        return strong;
    });
    for (auto& listener : live)
        body(*listener);
}

// The watch's preference store.

Dictionary SimulatedWatch::preferenceDomain(std::string_view domain) const
{
    // Preferences are filed under the pairing ID, so an unattached watch reads as empty, even if a
    // detach without obliterate left its old values in the store.
    auto id = pairingID();
    if (id.empty())
        return {};
    return SimulatedWatchPrefsStore::shared()->domain(id, domain);
}

Value SimulatedWatch::preferenceValue(std::string_view domain, std::string_view key) const
{
    // A missing key, an unknown pairing and an empty domain all end in the same default Value, so
    // callers cannot tell them apart.
    auto values = preferenceDomain(domain);
    auto it = values.find(key);
    return it == values.end() ? Value() : it->second;
}

}
