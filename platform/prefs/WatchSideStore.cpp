/*
 * Reads and writes the watch's copies of domains through PrefsDomainStore, pointed at the watch's
 * folder. storeFor() turns a pairing ID and domain into a store or nullptr; domain() answers
 * nullptr with an empty dictionary, applyChanges() and replaceDomain() with badName(). The class
 * has no fields, so the shared instance carries no state between calls.
 */
#include "platform/prefs/WatchSideStore.h"

#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsSync.h"

#include <algorithm>
#include <system_error>

namespace vyra {

namespace fs = std::filesystem;

namespace {

// The store of one watch domain, refreshed from its file; nullptr for a bad pairing ID or domain.
PrefsDomainStorePtr storeFor(std::string_view pairingID, std::string_view domain)
{
    fs::path folder = WatchPrefsSync::watchSideDirectory(pairingID);
    if (folder.empty())
        return nullptr;
    auto store = PrefsDomainStore::forDomainInDirectory(domain, folder);
    if (!store->valid())
        return nullptr;
    return store;
}

Error badName()
{
    return Error::withDescription(
        WatchPrefsSync::kErrorDomain, WatchPrefsSync::kErrorBadPairingID, "bad pairing ID or domain name");
}

}

std::shared_ptr<WatchSideStore> WatchSideStore::shared()
{
    static auto store = std::make_shared<WatchSideStore>();
    return store;
}

Dictionary WatchSideStore::domain(std::string_view pairingID, std::string_view domainName) const
{
    auto store = storeFor(pairingID, domainName);
    if (!store)
        return {};
    (void)store->synchronize();
    return store->persistentDomain();
}

Value WatchSideStore::valueForKey(std::string_view pairingID, std::string_view domainName, std::string_view key) const
{
    auto values = domain(pairingID, domainName);
    auto it = values.find(key);
    // An absent key gives a null Value; a found one is copied out, since the dictionary is a
    // local.
    return it == values.end() ? Value() : it->second;
}

std::vector<std::string> WatchSideStore::domainNames(std::string_view pairingID) const
{
    std::vector<std::string> names;
    fs::path folder = WatchPrefsSync::watchSideDirectory(pairingID);
    if (folder.empty())
        return names;
    std::error_code ec;
    // Errors land in ec instead of being thrown, so a pairing whose folder does not exist yields
    // no names.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        auto name = it->path().filename().string();
        // The suffix is 6 characters: "com.x.plist" gives "com.x", and a file named just ".plist"
        // is skipped.
        if (name.size() > 6 && name.ends_with(".plist"))
            names.push_back(name.substr(0, name.size() - 6));
    }
    // Directory order is unspecified, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

Status WatchSideStore::applyChanges(std::string_view pairingID, std::string_view domainName, const Dictionary& values,
    const std::vector<std::string>& removedKeys)
{
    auto store = storeFor(pairingID, domainName);
    if (!store)
        return badName();
    return store->setObjectsForKeys(values, removedKeys);
}

Status WatchSideStore::replaceDomain(std::string_view pairingID, std::string_view domainName, const Dictionary& values)
{
    auto store = storeFor(pairingID, domainName);
    if (!store)
        return badName();
    return store->setPersistentDomain(values);
}

Status WatchSideStore::eraseAll(std::string_view pairingID)
{
    // The names are gathered before the first removal, so the folder is not being walked while its
    // files go. A failed removal ends the loop with earlier domains already erased.
    for (auto& name : domainNames(pairingID)) {
        auto store = storeFor(pairingID, name);
        if (!store)
            continue;
        if (auto status = store->removePersistentDomain(); !status)
            return status;
    }
    return Status::success();
}

}
