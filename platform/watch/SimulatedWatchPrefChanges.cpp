/*
 * Carries one preference change made on the watch through a fixed order of steps: write the
 * watch-side store, deliver the key to the phone, then post a cross-process notification for the
 * two domains that have one. The first step that fails ends the call with its error.
 */
#include "platform/watch/SimulatedWatchPrefChanges.h"

#include "platform/prefs/WatchPrefsSync.h"
#include "platform/prefs/WatchSideStore.h"
#include "platform/runtime/CrossProcessNotify.h"

namespace vyra {

Status SimulatedWatchPrefChanges::setPref(const std::string& domain, const std::string& key, const Value& value)
{
    auto pairing = WatchPrefsSync::activeWatch();
    if (!pairing)
        return Error::withDescription(
            WatchPrefsSync::kErrorDomain, WatchPrefsSync::kErrorNoActiveWatch, "no active paired watch");
    Dictionary values;
    values.insert_or_assign(key, value);
    if (auto status = WatchSideStore::shared()->applyChanges(pairing->pairingID, domain, values, {}); !status)
        return status;
    // Takes the key but not the value, which the store already holds from the step above.
    if (auto status = WatchPrefsSync::deliverFromWatch(*pairing, domain, { key }); !status)
        return status;
    if (domain == kAccessibilityDomain)
        return CrossProcessNotify::post(kAccessibilityDefaultsChangedNotification);
    if (domain == kInterfaceDomain)
        return CrossProcessNotify::post(kContentSizeChangedNotification);
    return {};
}

}
