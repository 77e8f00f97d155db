#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vyra {

class SqliteDatabase;

// The phone's music library: items with their media kind and size, and playlists with 64-bit persistent
// identifiers, on one SQLite file under the root. While a caller asks for them, every change is announced as
// "MusicLibraryDidChange" (in-process, on the posting thread).
//
//   auto library = MusicLibrary::defaultLibrary();
//   auto playlists = library->playlists({ .excludeFolders = true, .excludeGeneratedMixes = true });
class MusicLibrary {
public:
    static constexpr const char* kDatabasePath = "/var/user/Media/iTunes_Control/MusicLibrary.sqlitedb";
    static constexpr const char* kDidChangeNotification = "MusicLibraryDidChange";

    enum MediaKind : int64_t { kMediaKindMusic = 1, kMediaKindPodcast = 2, kMediaKindMusicVideo = 1024 };

    struct Playlist {
        uint64_t persistentID = 0;
        std::string name;
        bool isFolder = false;
        bool isGeneratedMix = false;
        bool isGenerated = false;
        uint64_t itemCount = 0;
    };
    struct PlaylistFilter {
        bool excludeFolders = false;
        bool excludeGeneratedMixes = false;
        bool excludeGenerated = false;
    };

    // The library of the current root, opened on first use (null when the file cannot be opened).
    static std::shared_ptr<MusicLibrary> defaultLibrary();
    static std::shared_ptr<MusicLibrary> openAt(const std::string& devicePath);
    ~MusicLibrary();

    struct Item {
        std::string title;
        MediaKind kind = kMediaKindMusic;
        uint64_t bytes = 0;
    };
    Result<int64_t> addItem(const std::string& title, MediaKind kind, uint64_t bytes);
    // Many items in one transaction, announced once; their identifiers in order.
    Result<std::vector<int64_t>> addItems(const std::vector<Item>& items);
    Status addPlaylist(const Playlist& playlist, const std::vector<int64_t>& itemIDs);
    // Many playlists with their items in one transaction, announced once.
    Status addPlaylists(const std::vector<std::pair<Playlist, std::vector<int64_t>>>& playlists);
    // Whether any item is music or a music video (a count query, not a fetch).
    bool hasMusic();
    Result<std::vector<Playlist>> playlists(const PlaylistFilter& filter);
    // The items of a playlist in its order (none for a playlist the library lacks).
    Result<std::vector<Item>> itemsOfPlaylist(uint64_t persistentID);

    void beginGeneratingChangeNotifications();
    void endGeneratingChangeNotifications();

private:
    explicit MusicLibrary(std::unique_ptr<SqliteDatabase> database);
    void changed();

    std::mutex m_mutex;
    std::unique_ptr<SqliteDatabase> m_database;
    int m_notificationRequests = 0;
};

}
