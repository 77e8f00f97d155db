/*
 * Sends a chosen set of preference keys from the phone to the active watch. Both entry points look
 * up the watch, refresh a source dictionary and hand it to push(). That method sorts the keys into
 * values and removals, applies them to the watch's store in one call and then logs the push. Each
 * failure returns before the log is touched.
 */
#include "platform/prefs/WatchPrefsSyncManager.h"

#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchSideStore.h"

namespace vyra {

namespace {

Error noActiveWatch()
{
    return Error::withDescription(WatchPrefsSync::kErrorDomain, WatchPrefsSync::kErrorNoActiveWatch, "no paired watch");
}

}

Status WatchPrefsSyncManager::synchronizeVeskDomain(std::string_view domain, const std::set<std::string>& keys)
{
    // The pairing is fetched once, so the copy read and the store written belong to the same watch
    // even if the active one changes meanwhile.
    auto pairing = WatchPrefsSync::activeWatch();
    if (!pairing)
        return noActiveWatch();
    WatchPrefsDomainAccessor accessor(std::string(domain), pairing->pairingID, pairing->pairingDataStorePath);
    if (!accessor.isBound())
        return Error::withDescription(WatchPrefsSync::kErrorDomain, WatchPrefsSync::kErrorBadPairingID,
            "bad domain, pairing ID or pairing-data store path");
    // What another process of the phone wrote to the copy goes out too.
    (void)accessor.synchronize();
    return push(*pairing, domain, keys, accessor.dictionaryRepresentation(), false);
}

Status WatchPrefsSyncManager::synchronizePhoneDomain(std::string_view domain, const std::set<std::string>& keys)
{
    auto pairing = WatchPrefsSync::activeWatch();
    if (!pairing)
        return noActiveWatch();
    auto store = PrefsDomainStore::forDomain(domain);
    if (!store->valid())
        return PrefsDomainStore::validateDomainName(domain);
    (void)store->synchronize();
    // persistentDomain() leaves out registered defaults, so a key that has nothing but a default
    // is removed on the watch.
    return push(*pairing, domain, keys, store->persistentDomain(), true);
}

Status WatchPrefsSyncManager::push(const WatchPairing& pairing, std::string_view domain,
    const std::set<std::string>& keys, const Dictionary& source, bool fromPhoneDomain)
{
    Dictionary values;
    std::vector<std::string> removed;
    // With keys {a, b} and a source holding just a = 1, values becomes {a: 1} and removed becomes
    // [b].
    for (auto& key : keys) {
        if (auto it = source.find(key); it != source.end())
            values.insert_or_assign(key, it->second);
        else
            removed.push_back(key);
    }
    auto status = WatchSideStore::shared()->applyChanges(pairing.pairingID, domain, values, removed);
    if (!status)
        return status;
    WatchPrefsSync::recordPush({ std::string(domain), keys, pairing.pairingID, fromPhoneDomain });
    return Status::success();
}

}
