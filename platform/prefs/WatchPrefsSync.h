#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// The pairing a per-watch domain belongs to.
struct WatchPairing {
    std::string pairingID;
    // Device path of the watch's local pairing-data store on the phone.
    std::string pairingDataStorePath;
};

// One push of keys to a watch, as recorded for tests.
struct WatchPrefsPush {
    std::string domain;
    std::set<std::string> keys;
    std::string pairingID;
    // The phone's own domain of that name was pushed, not the per-watch copy.
    bool fromPhoneDomain = false;

    friend bool operator==(const WatchPrefsPush&, const WatchPrefsPush&) = default;
};

std::ostream& operator<<(std::ostream&, const WatchPrefsPush&);

// Per-watch preference domains. The phone keeps its copy of a watch's domain under that watch's pairing-data
// store (<store>/Preferences/<domain>.plist); WatchPrefsDomainAccessor reads and writes it, and
// WatchPrefsSyncManager pushes chosen keys to the watch's own store (WatchSideStore). This class holds what is
// shared: which watch is active, the push log and the initial-sync state.
class WatchPrefsSync {
public:
    // Posted (CrossProcessNotify) when a watch's first synchronisation has completed.
    static constexpr const char* kInitialSyncCompleteNotification = "com.quelm.vesk.prefsync.initialsynccomplete";

    static constexpr const char* kErrorDomain = "WatchPrefsSync";
    enum ErrorCode : int64_t {
        kErrorNoActiveWatch = 1,
        kErrorBadPairingID = 2,
    };

    // The paired watch that accessors and pushes without an explicit pairing bind to. The watch registry
    // installs the default provider; a provider set over it (a test's fixed watch, or none) answers instead
    // until it is cleared with nullptr, which gives the default back. Without either there is no active watch.
    using ActiveWatchProvider = std::function<std::optional<WatchPairing>()>;
    static void setDefaultActiveWatchProvider(ActiveWatchProvider provider);
    static void setActiveWatchProvider(ActiveWatchProvider provider);
    static std::optional<WatchPairing> activeWatch();

    // A pairing ID becomes a folder name: empty, "/", ".." and NUL are refused.
    static Status validatePairingID(std::string_view pairingID);
    // Host folder of the phone's copies of a watch's domains; empty for an empty or bad store path. The store
    // path is a device path (a host path already under the root is accepted as it is).
    static std::filesystem::path phoneSideDirectory(std::string_view pairingDataStorePath);
    // Host folder of the watch's own copies (<root>/var/watch/<pairing ID>/Preferences); empty for a bad ID.
    static std::filesystem::path watchSideDirectory(std::string_view pairingID);

    // What the watch holds for a key (null when nothing).
    static Value watchSideValue(std::string_view pairingID, std::string_view domain, std::string_view key);

    // Copies keys of a domain from the watch's store into the phone's copy (a change made on the watch).
    static Status deliverFromWatch(
        const WatchPairing& pairing, std::string_view domain, const std::set<std::string>& keys);

    // Every push since the last clear, in order.
    static std::vector<WatchPrefsPush> pushLog();
    static void clearPushLog();
    static void recordPush(WatchPrefsPush push);

    // Initial synchronisation of the active watch (or of one pairing).
    static bool isInitialSyncComplete();
    static bool isInitialSyncCompleteForPairing(std::string_view pairingID);
    // Kept beside the watch's store; turning it on posts kInitialSyncCompleteNotification.
    static Status setInitialSyncCompleteForPairing(std::string_view pairingID, bool complete);
};

}
