/*
 * Stores items, playlists and the ordered membership between them in SQLite, and posts an event
 * after a change while somebody has asked for it. openAt() opens the file and creates the tables,
 * and defaultLibrary() caches one such instance per root. Reads and writes share the single
 * m_database connection and take m_mutex around it. A write holds the mutex only for its own block
 * and then calls changed(), which takes it again to read the request count and posts after letting
 * go. A failed query or insert comes back as an error, except in hasMusic(), which answers false.
 */
#include "platform/store/MusicLibrary.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/EventCenter.h"
#include "platform/store/SqliteDatabase.h"

#include <map>

namespace vyra {

namespace {

// Each statement says IF NOT EXISTS because openAt() runs the script on every open, including on a
// file that already has its tables. playlist_items has no unique key, so one item may stand in a
// playlist several times at different positions.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS items (id INTEGER PRIMARY KEY, title TEXT NOT NULL, media_kind INTEGER NOT NULL,
    bytes INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS items_kind ON items (media_kind);
CREATE TABLE IF NOT EXISTS playlists (persistent_id INTEGER PRIMARY KEY, name TEXT NOT NULL,
    is_folder INTEGER NOT NULL, is_generated_mix INTEGER NOT NULL, is_generated INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS playlist_items (playlist_id INTEGER NOT NULL, item_id INTEGER NOT NULL,
    position INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS playlist_items_playlist ON playlist_items (playlist_id);
)";

}

// The cache is keyed by the root path, so a changed root gets its own library while the earlier
// one stays open in the map. The lock is held across the open, so two first callers cannot both
// open the file. A failed open leaves a null entry, and the next call tries again.
std::shared_ptr<MusicLibrary> MusicLibrary::defaultLibrary()
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<MusicLibrary>> libraries;
    std::lock_guard lock(mutex);
    auto& library = libraries[ContainerPaths::root().string()];
    if (!library)
        library = openAt(kDatabasePath);
    return library;
}

std::shared_ptr<MusicLibrary> MusicLibrary::openAt(const std::string& devicePath)
{
    auto database = SqliteDatabase::open(ContainerPaths::resolve(devicePath));
    if (!database.ok())
        return nullptr;
    if (!(*database)->execute(kSchema).ok())
        return nullptr;
    // make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<MusicLibrary>(new MusicLibrary(std::move(*database)));
}

MusicLibrary::MusicLibrary(std::unique_ptr<SqliteDatabase> database)
    : m_database(std::move(database))
{
}

// Defined here because the header only forward-declares SqliteDatabase, and unique_ptr needs the
// complete type to delete it.
MusicLibrary::~MusicLibrary() = default;

Result<int64_t> MusicLibrary::addItem(const std::string& title, MediaKind kind, uint64_t bytes)
{
    int64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        if (auto status = m_database->run("INSERT INTO items (title, media_kind, bytes) VALUES (?, ?, ?)",
                { Value(title), Value(int64_t(kind)), Value(int64_t(bytes)) });
            !status)
            return status.error();
        // Read under the same lock as the insert, since another insert on this connection would
        // replace the value.
        id = m_database->lastInsertRowID();
    }
    // Called after the block has released m_mutex: changed() locks it again, and one thread cannot
    // lock a std::mutex twice.
    changed();
    return id;
}

Result<std::vector<int64_t>> MusicLibrary::addItems(const std::vector<Item>& items)
{
    std::vector<int64_t> ids;
    {
        std::lock_guard lock(m_mutex);
        auto status = m_database->transaction([&]() -> Status {
            // One statement serves the whole batch. It is reset before each round of binds because
            // SQLite refuses to bind to a statement that has been stepped and not reset.
            auto insert = m_database->prepare("INSERT INTO items (title, media_kind, bytes) VALUES (?, ?, ?)");
            if (!insert.ok())
                return insert.error();
            for (const auto& item : items) {
                (void)insert->reset();
                (void)insert->bind(1, Value(item.title));
                (void)insert->bind(2, Value(int64_t(item.kind)));
                (void)insert->bind(3, Value(int64_t(item.bytes)));
                if (auto s = insert->run(); !s)
                    return s;
                ids.push_back(m_database->lastInsertRowID());
            }
            return {};
        });
        if (!status)
            return status.error();
    }
    // An empty list also gets this far and is announced.
    changed();
    return ids;
}

Status MusicLibrary::addPlaylist(const Playlist& playlist, const std::vector<int64_t>& itemIDs)
{
    return addPlaylists({ { playlist, itemIDs } });
}

// The itemCount of a passed playlist is not stored, since playlists() counts the membership rows
// instead. The first failing insert, such as a repeated persistent ID, ends the transaction with
// its error and nothing is announced.
Status MusicLibrary::addPlaylists(const std::vector<std::pair<Playlist, std::vector<int64_t>>>& playlists)
{
    {
        std::lock_guard lock(m_mutex);
        auto status = m_database->transaction([&]() -> Status {
            auto list = m_database->prepare("INSERT INTO playlists (persistent_id, name, is_folder, is_generated_mix, "
                                            "is_generated) VALUES (?, ?, ?, ?, ?)");
            auto member
                = m_database->prepare("INSERT INTO playlist_items (playlist_id, item_id, position) VALUES (?, ?, ?)");
            if (!list.ok())
                return list.error();
            if (!member.ok())
                return member.error();
            // SQLite integers are signed, so a persistent ID of 2^63 or more is stored as a
            // negative number: 18446744073709551615 goes in as -1. playlists() casts it back to
            // the same 64 bits.
            for (const auto& [playlist, itemIDs] : playlists) {
                (void)list->reset();
                (void)list->bind(1, Value(int64_t(playlist.persistentID)));
                (void)list->bind(2, Value(playlist.name));
                (void)list->bind(3, Value(playlist.isFolder));
                (void)list->bind(4, Value(playlist.isGeneratedMix));
                (void)list->bind(5, Value(playlist.isGenerated));
                if (auto s = list->run(); !s)
                    return s;
                // The index becomes the position that itemsOfPlaylist() sorts by, so the order of
                // itemIDs is the playlist's order, starting at 0.
                for (size_t i = 0; i < itemIDs.size(); ++i) {
                    (void)member->reset();
                    (void)member->bind(1, Value(int64_t(playlist.persistentID)));
                    (void)member->bind(2, Value(itemIDs[i]));
                    (void)member->bind(3, Value(int64_t(i)));
                    if (auto s = member->run(); !s)
                        return s;
                }
            }
            return {};
        });
        if (!status)
            return status;
    }
    changed();
    return {};
}

// EXISTS stops at the first matching row, so the cost does not grow with the number of songs. A
// library with only podcasts gives 0 and so false.
bool MusicLibrary::hasMusic()
{
    std::lock_guard lock(m_mutex);
    auto query = m_database->prepare("SELECT EXISTS (SELECT 1 FROM items WHERE media_kind IN (?, ?))",
        { Value(int64_t(kMediaKindMusic)), Value(int64_t(kMediaKindMusicVideo)) });
    if (!query.ok())
        return false;
    auto row = query->step();
    return row.ok() && row.value() && query->columnInteger(0) != 0;
}

Result<std::vector<MusicLibrary::Playlist>> MusicLibrary::playlists(const PlaylistFilter& filter)
{
    std::lock_guard lock(m_mutex);
    // One query: the flags as bound parameters (0 keeps every playlist, 1 keeps only those without the flag).
    auto query
        = m_database->prepare("SELECT p.persistent_id, p.name, p.is_folder, p.is_generated_mix, p.is_generated, "
                              "(SELECT COUNT(*) FROM playlist_items i WHERE i.playlist_id = p.persistent_id) "
                              "FROM playlists p WHERE (? = 0 OR p.is_folder = 0) AND (? = 0 OR p.is_generated_mix = 0) "
                              "AND (? = 0 OR p.is_generated = 0) ORDER BY p.name COLLATE NOCASE, p.persistent_id",
            { Value(filter.excludeFolders), Value(filter.excludeGeneratedMixes), Value(filter.excludeGenerated) });
    if (!query.ok())
        return query.error();
    std::vector<Playlist> result;
    // Columns are read by their place in the SELECT list, so a change to that list must be matched
    // here.
    auto read = query->forEachRow([&](const SqliteStatement& row) {
        Playlist playlist;
        playlist.persistentID = static_cast<uint64_t>(row.columnInteger(0));
        playlist.name = row.column(1).toString();
        playlist.isFolder = row.columnInteger(2) != 0;
        playlist.isGeneratedMix = row.columnInteger(3) != 0;
        playlist.isGenerated = row.columnInteger(4) != 0;
        playlist.itemCount = static_cast<uint64_t>(row.columnInteger(5));
        result.push_back(std::move(playlist));
    });
    if (!read.ok())
        return read.error();
    return result;
}

Result<std::vector<MusicLibrary::Item>> MusicLibrary::itemsOfPlaylist(uint64_t persistentID)
{
    std::lock_guard lock(m_mutex);
    auto query = m_database->prepare("SELECT i.title, i.media_kind, i.bytes FROM playlist_items p JOIN items i ON "
                                     "i.id = p.item_id WHERE p.playlist_id = ? ORDER BY p.position",
        { Value(int64_t(persistentID)) });
    if (!query.ok())
        return query.error();
    std::vector<Item> items;
    auto read = query->forEachRow([&](const SqliteStatement& row) {
        items.push_back({ row.column(0).toString(), static_cast<MediaKind>(row.columnInteger(1)),
            static_cast<uint64_t>(row.columnInteger(2)) });
    });
    if (!read.ok())
        return read.error();
    return items;
}

// Requests are counted, so callers can overlap: after two begins and one end the count is 1 and
// changes are still posted.
void MusicLibrary::beginGeneratingChangeNotifications()
{
    std::lock_guard lock(m_mutex);
    ++m_notificationRequests;
}

void MusicLibrary::endGeneratingChangeNotifications()
{
    std::lock_guard lock(m_mutex);
    // A surplus end is ignored. A count of -1 would swallow the next begin.
    if (m_notificationRequests > 0)
        --m_notificationRequests;
}

// Must be called without m_mutex held. The post happens after the lock is released because
// observers run on this thread and may call back into the library.
void MusicLibrary::changed()
{
    bool announce = false;
    {
        std::lock_guard lock(m_mutex);
        announce = m_notificationRequests > 0;
    }
    if (announce)
        EventCenter::defaultCenter().post(kDidChangeNotification);
}

}
