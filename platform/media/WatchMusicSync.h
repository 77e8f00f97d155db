#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vyra {

// What music the paired watch keeps, and how its sync is doing.
//
// The sync defaults live in the watch's domain "com.quelm.vesk.music": the synced playlist, whether music sync
// is on, and the limit (megabytes for type 0, songs for type 1). Every change is written in one step, pushed as
// one key set and announced once ("WatchMusicSyncDefaultsChanged"), so the sync service never reads a limit of
// one type with the other type.
//
//   WatchMusicSyncDefaults::setLimit(50, WatchMusicSyncDefaults::kLimitTypeSongs);
//
// The sync manager is the phone's view of the running sync; it posts "WatchMusicSyncStateChanged" on its own
// serial queue whenever its state changes (observers hop to the main queue before touching pages).
class WatchMusicSyncDefaults {
public:
    static constexpr const char* kDomain = "com.quelm.vesk.music";
    static constexpr const char* kPlaylistIDKey = "SyncedPlaylistPersistentID";
    static constexpr const char* kPlaylistNameKey = "SyncedPlaylistName";
    static constexpr const char* kEnabledKey = "SyncEnabled";
    static constexpr const char* kLimitKey = "SyncLimit";
    static constexpr const char* kLimitTypeKey = "SyncLimitType";
    static constexpr const char* kChangedNotification = "WatchMusicSyncDefaultsChanged";
    static constexpr int64_t kLimitTypeStorage = 0;
    static constexpr int64_t kLimitTypeSongs = 1;
    // A fresh watch keeps up to 1024 MB.
    static constexpr uint64_t kDefaultStorageLimit = 1024;

    struct Playlist {
        uint64_t persistentID = 0;
        std::string name;
    };

    static std::optional<Playlist> syncedPlaylist();
    static bool syncEnabled();
    static uint64_t limit();
    static int64_t limitType();

    // Each is one write, one push and one announcement.
    static Status setSyncedPlaylist(const Playlist& playlist, bool enabled);
    static Status setSyncEnabled(bool enabled);
    static Status setLimit(uint64_t limit, int64_t type);
};

class WatchMusicSyncManager : public Object {
public:
    static constexpr const char* kStateChangedNotification = "WatchMusicSyncStateChanged";

    struct State {
        bool syncing = false;
        bool pending = false;
        // 0...1, or not a number while the total is not known yet.
        double estimatedProgress = 0;
        std::string activeSyncRunIdentifier;
        uint64_t playlistItemCount = 0;
        uint64_t playlistItemBytes = 0;
        bool hasPlaylistItemsPendingDownload = false;
        friend bool operator==(const State&, const State&) = default;
    };

    static std::shared_ptr<WatchMusicSyncManager> shared();
    std::string className() const override { return "WatchMusicSyncManager"; }

    State state() const;
    // The simulated sync service reports here; the event follows on the manager's queue when anything changed.
    void updateState(const State& state);

private:
    mutable std::mutex m_mutex;
    State m_state;
};

}
