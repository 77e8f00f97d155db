/*
 * Plays the watch's part in passcode changes: each setter changes the simulated watch, and those
 * for lockout and passcode type then update the phone's copy and post a cross-process
 * notification. The post comes last, so a listener that reads the phone's copy in response finds
 * it already written.
 */
#include "platform/watch/WatchPasscodeService.h"

#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchPrefsStore.h"

namespace vyra {

void WatchPasscodeService::setLockout(SimulatedWatch& watch, bool inLockout)
{
    // The state is read, changed in one field and set again, which keeps its other fields.
    auto state = watch.passcodeState();
    state.inLockout = inLockout;
    watch.setPasscodeState(state);
    auto phoneCopy = PrefsDomainStore::forDomain(kLockoutDomain);
    (void)phoneCopy->setBoolForKey(inLockout, kInLockoutKey);
    (void)phoneCopy->synchronize();
    (void)CrossProcessNotify::post(kLockoutStateDidChangeNotification);
}

void WatchPasscodeService::setUnlockOnly(SimulatedWatch& watch, bool unlockOnly)
{
    auto state = watch.passcodeState();
    state.isUnlockOnly = unlockOnly;
    watch.setPasscodeState(state);
}

void WatchPasscodeService::setSimplePasscode(SimulatedWatch& watch, bool simple)
{
    // Without a pairing ID there is no watch domain to write; the phone's copy and the post follow
    // regardless.
    if (auto pairing = watch.pairingID(); !pairing.empty()) {
        auto store = SimulatedWatchPrefsStore::shared();
        // replaceDomain takes the whole domain, so the other values are read first and carried
        // over.
        auto values = store->domain(pairing, kSystemSettingsDomain);
        values[kSimplePasscodeKey] = Value(simple);
        store->replaceDomain(pairing, kSystemSettingsDomain, values);
    }
    auto phoneCopy = WatchPrefsDomainAccessor::createForActiveWatch(kSystemSettingsDomain);
    (void)phoneCopy->setBoolForKey(simple, kSimplePasscodeKey);
    (void)phoneCopy->synchronize();
    (void)CrossProcessNotify::post(kSimplePasscodeChangedNotification);
}

}
