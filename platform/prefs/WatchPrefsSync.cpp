/*
 * Works out which watch is active and where its preference folders lie, and copies values from the
 * watch-side store into the phone's domain stores. The active watch comes from a provider function
 * that other code installs. Providers and the push log are process-wide and share one mutex, while
 * the end of the initial sync is a marker file, so it outlives the process. Pairing IDs become
 * folder names and are validated before a path is built from them.
 */
#include "platform/prefs/WatchPrefsSync.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchSideStore.h"
#include "platform/runtime/CrossProcessNotify.h"

#include <mutex>
#include <ostream>
#include <system_error>

namespace vyra {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInitialSyncMarker = "InitialSyncComplete";

// A provider in `provider` goes before the default one. The log grows with each recorded push
// until clearPushLog empties it.
struct SyncState {
    std::mutex mutex;
    WatchPrefsSync::ActiveWatchProvider defaultProvider;
    WatchPrefsSync::ActiveWatchProvider provider;
    std::vector<WatchPrefsPush> log;
};

SyncState& state()
{
    static SyncState s;
    return s;
}

// An empty path stands for a bad pairing ID; callers test for it or validate the ID first.
fs::path pairingFolder(std::string_view pairingID)
{
    if (!WatchPrefsSync::validatePairingID(pairingID))
        return {};
    return ContainerPaths::resolve("/var/watch") / std::string(pairingID);
}

}

std::ostream& operator<<(std::ostream& out, const WatchPrefsPush& push)
{
    out << "{" << push.domain << " [";
    // Empty before the first key only, so keys a and b of domain d for pairing P print as "{d [a,
    // b] -> P}".
    const char* separator = "";
    for (auto& key : push.keys) {
        out << separator << key;
        separator = ", ";
    }
    return out << "] -> " << push.pairingID << (push.fromPhoneDomain ? " (phone domain)" : "") << "}";
}

void WatchPrefsSync::setDefaultActiveWatchProvider(ActiveWatchProvider provider)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.defaultProvider = std::move(provider);
}

void WatchPrefsSync::setActiveWatchProvider(ActiveWatchProvider provider)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.provider = std::move(provider);
}

std::optional<WatchPairing> WatchPrefsSync::activeWatch()
{
    ActiveWatchProvider provider;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        // Copied under the lock, so a setter on another thread cannot destroy the function while
        // it runs. Setting an empty provider brings the default back.
        provider = s.provider ? s.provider : s.defaultProvider;
    }
    // Called outside the lock: the provider may ask its registry, which may take locks of its own.
    if (!provider)
        return std::nullopt;
    auto pairing = provider();
    // A pairing without an ID counts as no active watch, so callers never get an empty ID from
    // here.
    if (!pairing || pairing->pairingID.empty())
        return std::nullopt;
    return pairing;
}

Status WatchPrefsSync::validatePairingID(std::string_view pairingID)
{
    bool safe = !pairingID.empty() && pairingID.size() <= 255 && pairingID.find('/') == std::string_view::npos
        && pairingID.find('\0') == std::string_view::npos && pairingID.find("..") == std::string_view::npos;
    if (safe)
        return Status::success();
    return Error(kErrorDomain, kErrorBadPairingID,
        Dictionary { { Error::kDescriptionKey, "bad pairing ID" }, { "pairingID", std::string(pairingID) } });
}

fs::path WatchPrefsSync::phoneSideDirectory(std::string_view pairingDataStorePath)
{
    if (pairingDataStorePath.empty() || pairingDataStorePath.find('\0') != std::string_view::npos)
        return {};
    fs::path given = fs::path(std::string(pairingDataStorePath)).lexically_normal();
    fs::path root = ContainerPaths::root();
    if (given.is_absolute()) {
        // Tells a path already under the root from a device path. With root "/r", "/r/var/p" gives
        // "var/p" and is used as it is; "/var/p" gives "../var/p" and is resolved below. Whole
        // components are compared, so "/r2/p" is not taken for a path inside "/r".
        auto relative = given.lexically_relative(root);
        if (!relative.empty() && *relative.begin() != "..")
            return given / "Preferences";
    }
    return ContainerPaths::resolve(pairingDataStorePath) / "Preferences";
}

fs::path WatchPrefsSync::watchSideDirectory(std::string_view pairingID)
{
    fs::path folder = pairingFolder(pairingID);
    // An empty folder is passed on as it is; appending to it would give the relative path
    // "Preferences".
    return folder.empty() ? folder : folder / "Preferences";
}

Value WatchPrefsSync::watchSideValue(std::string_view pairingID, std::string_view domain, std::string_view key)
{
    return WatchSideStore::shared()->valueForKey(pairingID, domain, key);
}

Status WatchPrefsSync::deliverFromWatch(
    const WatchPairing& pairing, std::string_view domain, const std::set<std::string>& keys)
{
    if (auto status = validatePairingID(pairing.pairingID); !status)
        return status;
    auto store = PrefsDomainStore::forDomainInDirectory(domain, phoneSideDirectory(pairing.pairingDataStorePath));
    // An invalid store does not say why, so the domain name is checked again: if it is good, the
    // pairing-data path was the cause.
    if (!store->valid())
        return PrefsDomainStore::validateDomainName(domain).ok()
            ? Status(Error::withDescription(kErrorDomain, kErrorBadPairingID, "bad pairing-data store path"))
            : PrefsDomainStore::validateDomainName(domain);
    Dictionary watchValues = WatchSideStore::shared()->domain(pairing.pairingID, domain);
    Dictionary values;
    std::vector<std::string> removed;
    // Only the named keys are touched. One that the watch side no longer holds is removed from the
    // phone's copy as well.
    for (auto& key : keys) {
        if (auto it = watchValues.find(key); it != watchValues.end())
            values.insert_or_assign(key, it->second);
        else
            removed.push_back(key);
    }
    // All keys go in one write. If it fails, the store keeps them pending for its next write or
    // synchronize().
    return store->setObjectsForKeys(values, removed);
}

std::vector<WatchPrefsPush> WatchPrefsSync::pushLog()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.log;
}

void WatchPrefsSync::clearPushLog()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.log.clear();
}

void WatchPrefsSync::recordPush(WatchPrefsPush push)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.log.push_back(std::move(push));
}

bool WatchPrefsSync::isInitialSyncComplete()
{
    auto pairing = activeWatch();
    return pairing && isInitialSyncCompleteForPairing(pairing->pairingID);
}

bool WatchPrefsSync::isInitialSyncCompleteForPairing(std::string_view pairingID)
{
    fs::path folder = pairingFolder(pairingID);
    std::error_code ec;
    // The test for an empty folder comes first, since the bare marker name would be looked up in
    // the current directory.
    return !folder.empty() && fs::exists(folder / kInitialSyncMarker, ec);
}

Status WatchPrefsSync::setInitialSyncCompleteForPairing(std::string_view pairingID, bool complete)
{
    if (auto status = validatePairingID(pairingID); !status)
        return status;
    fs::path marker = pairingFolder(pairingID) / kInitialSyncMarker;
    if (!complete) {
        std::error_code ec;
        // Removing a marker that does not exist sets no error, so clearing it twice succeeds.
        fs::remove(marker, ec);
        if (ec)
            return Error(kPlatformErrorDomain, kErrorIO,
                Dictionary { { Error::kDescriptionKey, ec.message() }, { Error::kPathKey, marker.string() } });
        return Status::success();
    }
    // Already complete: the marker stays as it is and nothing is announced again.
    if (isInitialSyncCompleteForPairing(pairingID))
        return Status::success();
    // Written before the notification is posted, so a process that wakes on it already finds the
    // marker.
    if (auto status = FileUtilities::writeFileAtomically(marker, std::string_view("1")); !status)
        return status;
    return CrossProcessNotify::post(kInitialSyncCompleteNotification);
}

}
