/*
 * Keeps a photo library of assets and albums in an SQLite file and tells observers when it
 * changes. Once the file is open, writes go through edit, which runs them in one transaction under
 * m_mutex, notes the touched collections in m_edit, files that note in m_history under a new
 * generation and posts a PhotoLibraryChange. Fetches take the same mutex and stamp their result
 * with the current generation. The change object carries no details: when handed an old snapshot
 * it works them out from the history, or by fetching again and comparing if the history cannot
 * answer.
 */
#include "platform/media/library/PhotoAlbumStore.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/store/SqliteDatabase.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace vyra {

namespace {

// Runs at each open, hence IF NOT EXISTS throughout. The key of album_assets starts with album and
// media type, so counting an album's photos reads one range of the key. Smart albums have no rows
// there: their contents are worked out from assets.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS assets (id INTEGER PRIMARY KEY, local_id TEXT NOT NULL UNIQUE,
    media_type INTEGER NOT NULL, favorite INTEGER NOT NULL, added REAL NOT NULL);
CREATE INDEX IF NOT EXISTS assets_favorite ON assets (favorite, media_type);
CREATE INDEX IF NOT EXISTS assets_added ON assets (added, media_type);
CREATE INDEX IF NOT EXISTS assets_media_type ON assets (media_type);
CREATE TABLE IF NOT EXISTS collections (id INTEGER PRIMARY KEY, local_id TEXT NOT NULL UNIQUE,
    title TEXT NOT NULL, type INTEGER NOT NULL, subtype INTEGER NOT NULL, version INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS collections_type ON collections (type, subtype);
CREATE TABLE IF NOT EXISTS album_assets (album_id INTEGER NOT NULL, media_type INTEGER NOT NULL,
    asset_id INTEGER NOT NULL, PRIMARY KEY (album_id, media_type, asset_id)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS album_assets_asset ON album_assets (asset_id);
CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
)";

struct SmartAlbum {
    PhotoCollectionSubtype subtype;
    const char* identifier;
    const char* title;
};
// Seeded in this order, which gives them ids in this order, and fetches sort by id; so this is
// also the order in which they are listed.
const SmartAlbum kSmartAlbums[] = {
    { PhotoCollectionSubtype::SmartAlbumFavorites, "smart/favorites", "Favorites" },
    { PhotoCollectionSubtype::SmartAlbumUserLibrary, "smart/library", "All Photos" },
    { PhotoCollectionSubtype::SmartAlbumRecentlyAdded, "smart/recents", "Recently Added" },
};

Value integer(int64_t value)
{
    return Value(value);
}

template <typename E> Value enumValue(E value)
{
    return Value(static_cast<int64_t>(value));
}

// A row of "SELECT id, local_id, title, type, subtype, version FROM collections".
PhotoCollection readCollection(const SqliteStatement& statement)
{
    PhotoCollection collection;
    collection.rowID = statement.columnInteger(0);
    collection.localIdentifier = statement.column(1).toString();
    collection.localizedTitle = statement.column(2).toString();
    // The casts do not check the numbers; they rely on the rows having been written through
    // enumValue.
    collection.type = static_cast<PhotoCollectionType>(statement.columnInteger(3));
    collection.subtype = static_cast<PhotoCollectionSubtype>(statement.columnInteger(4));
    collection.contentVersion = statement.columnInteger(5);
    return collection;
}

}

// Compares two snapshots by local identifier. Removed indexes are slots in the old list, inserted
// and changed ones are slots in the new list, and a move pairs an old slot with a new one. From A
// B C D to D A C E: slot 1 is removed, slot 3 is inserted, and the kept pairs are (0,1), (2,2) and
// (3,0). A and C keep their order, so the one move is D, (3,0).
PhotoFetchResultChangeDetails PhotoFetchResultChangeDetails::between(
    PhotoCollectionFetchResult before, PhotoCollectionFetchResult after)
{
    PhotoFetchResultChangeDetails details;
    std::unordered_map<std::string, size_t> afterIndex;
    afterIndex.reserve(after.count());
    for (size_t i = 0; i < after.count(); ++i)
        afterIndex.emplace(after.objectAtIndex(i).localIdentifier, i);
    std::unordered_map<std::string, size_t> beforeIndex;
    beforeIndex.reserve(before.count());
    // Kept collections in their old order, with their new slots.
    std::vector<std::pair<size_t, size_t>> kept;
    for (size_t i = 0; i < before.count(); ++i) {
        const auto& old = before.objectAtIndex(i);
        beforeIndex.emplace(old.localIdentifier, i);
        auto found = afterIndex.find(old.localIdentifier);
        if (found == afterIndex.end()) {
            details.removedIndexes.insert(i);
            continue;
        }
        kept.emplace_back(i, found->second);
        // Photos added to an album leave its title alone but raise its version, so the version is
        // what reveals them.
        if (after.objectAtIndex(found->second).contentVersion != old.contentVersion
            || after.objectAtIndex(found->second).localizedTitle != old.localizedTitle)
            details.changedIndexes.insert(found->second);
    }
    for (size_t i = 0; i < after.count(); ++i) {
        if (!beforeIndex.count(after.objectAtIndex(i).localIdentifier))
            details.insertedIndexes.insert(i);
    }
    // The kept collections outside the longest run that keeps its order are the ones that moved.
    std::vector<size_t> tails, previous(kept.size(), SIZE_MAX);
    // Finds the longest rising run of new slots. tails[n] is the kept entry that ends a run of n +
    // 1 entries with the lowest new slot so far. For new slots 1, 2, 0 the tails go from [0] to
    // [0, 1], then to [2, 1], as slot 0 makes a better start for a run of one.
    for (size_t k = 0; k < kept.size(); ++k) {
        auto at = std::lower_bound(tails.begin(), tails.end(), kept[k].second,
            [&](size_t index, size_t value) { return kept[index].second < value; });
        size_t position = size_t(at - tails.begin());
        // Links the entry to the end of the run it extends, because tails is overwritten later and
        // does not itself spell out a run.
        if (position > 0)
            previous[k] = tails[position - 1];
        if (at == tails.end())
            tails.push_back(k);
        else
            *at = k;
    }
    std::vector<bool> inOrder(kept.size(), false);
    // Walks the links back from the end of the longest run; SIZE_MAX marks its start, and also
    // stands for no kept entries at all. In the example above it visits entries 1 and 0, leaving
    // entry 2 as the move.
    for (size_t k = tails.empty() ? SIZE_MAX : tails.back(); k != SIZE_MAX; k = previous[k])
        inOrder[k] = true;
    for (size_t k = 0; k < kept.size(); ++k) {
        if (!inOrder[k])
            details.moves.push_back(kept[k]);
    }
    // A snapshot without a query counts as wanting incremental changes. This has to be read before
    // the next line moves the snapshot away.
    details.hasIncrementalChanges = !before.query() || before.query()->wantsIncrementalChangeDetails;
    details.fetchResultBeforeChanges = std::move(before);
    details.fetchResultAfterChanges = std::move(after);
    return details;
}

// Returns nothing when the snapshot is still right, but also when the store is gone, the snapshot
// has no query or the new fetch fails. It first tries to patch only the edited slots, and fetches
// the whole query again if that is not possible.
std::optional<PhotoFetchResultChangeDetails> PhotoLibraryChange::changeDetailsForFetchResult(
    const PhotoCollectionFetchResult& fetchResult) const
{
    auto store = m_store.lock();
    if (!store || !fetchResult.query())
        return std::nullopt;
    // Which rows a query matches depends on type, subtype and identifier, and no edit changes
    // those on an existing row. So without additions or removals of this type the slots stay put
    // and only their contents can differ.
    if (auto since = store->editsSince(fetchResult.libraryGeneration(), fetchResult.query()->type)) {
        // Nothing of this kind came or went since the snapshot: only its edited slots can differ.
        std::set<int64_t> touched;
        for (const auto& collection : fetchResult.objects()) {
            if (since->changedCollectionRowIDs.count(collection.rowID))
                touched.insert(collection.rowID);
        }
        // The edits were to collections this snapshot does not hold, such as a renamed album
        // outside the query.
        if (touched.empty())
            return std::nullopt;
        auto now = store->collectionsWithRowIDs(touched);
        // The store is unlocked between the two calls, so a touched row may have been deleted
        // meanwhile. Fewer rows than asked for sends the work to the full fetch below.
        if (now.ok() && now.value().size() == touched.size()) {
            std::map<int64_t, const PhotoCollection*> byRow;
            for (const auto& collection : now.value())
                byRow.emplace(collection.rowID, &collection);
            PhotoFetchResultChangeDetails details;
            std::vector<PhotoCollection> objects = fetchResult.objects();
            for (size_t i = 0; i < objects.size(); ++i) {
                auto found = byRow.find(objects[i].rowID);
                if (found == byRow.end() || *found->second == objects[i])
                    continue;
                objects[i] = *found->second;
                details.changedIndexes.insert(i);
            }
            if (details.changedIndexes.empty())
                return std::nullopt;
            details.hasIncrementalChanges = fetchResult.query()->wantsIncrementalChangeDetails;
            details.fetchResultBeforeChanges = fetchResult;
            // Stamped with the generation from before the rows were read. If another edit slipped
            // in between, its rows are looked at again next time instead of being skipped.
            details.fetchResultAfterChanges
                = PhotoCollectionFetchResult(fetchResult.query(), std::move(objects), since->generation);
            return details;
        }
    }
    auto after = store->fetchAssetCollections(*fetchResult.query());
    // Equal contents give no details, even though the generation has moved on.
    if (!after.ok() || after.value().objects() == fetchResult.objects())
        return std::nullopt;
    return PhotoFetchResultChangeDetails::between(fetchResult, std::move(after.value()));
}

// One store for each container root, kept by the map until the process ends. The lock is held
// while opening, so two callers cannot open the same file twice. A failed open leaves a null
// entry, and the next call tries again.
std::shared_ptr<PhotoAlbumStore> PhotoAlbumStore::sharedPhotoLibrary()
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<PhotoAlbumStore>> libraries;
    std::lock_guard lock(mutex);
    auto& library = libraries[ContainerPaths::root().string()];
    if (!library)
        library = openAt(kDatabasePath);
    return library;
}

// Gives null if the file, the schema or the seeding fails. The store must live in a shared_ptr,
// because edit hands out weak_from_this.
std::shared_ptr<PhotoAlbumStore> PhotoAlbumStore::openAt(const std::string& devicePath)
{
    auto database = SqliteDatabase::open(ContainerPaths::resolve(devicePath));
    if (!database.ok() || !(*database)->execute(kSchema).ok())
        return nullptr;
    auto store = std::shared_ptr<PhotoAlbumStore>(new PhotoAlbumStore(std::move(*database)));
    if (!store->seedSmartAlbums())
        return nullptr;
    return store;
}

PhotoAlbumStore::PhotoAlbumStore(std::unique_ptr<SqliteDatabase> database)
    : m_database(std::move(database))
    , m_changeQueue(TaskQueues::createSerial("com.vyra.photolibrary.changes"))
{
}

PhotoAlbumStore::~PhotoAlbumStore() = default;

Status PhotoAlbumStore::seedSmartAlbums()
{
    std::lock_guard lock(m_mutex);
    return m_database->transaction([&]() -> Status {
        // Once per file: a smart album the library removed stays removed.
        if (auto s = m_database->run("INSERT OR IGNORE INTO counters (name, value) VALUES ('seeded', 0)", {}); !s)
            return s;
        // Reads the row count of the insert just above, so no statement may come between them. A
        // row added means a new file, whereas an ignored insert changes 0 rows and ends the
        // seeding here. The marker shares the transaction with the albums, so a failure among them
        // does not leave the file marked as seeded.
        if (m_database->changes() == 0)
            return {};
        for (const auto& smart : kSmartAlbums) {
            if (auto s = m_database->run("INSERT OR IGNORE INTO collections (local_id, title, type, subtype, version) "
                                         "VALUES (?, ?, ?, ?, 0)",
                    { Value(smart.identifier), Value(smart.title), enumValue(PhotoCollectionType::SmartAlbum),
                        enumValue(smart.subtype) });
                !s)
                return s;
        }
        return {};
    });
}

// Numbers each kind separately: the first two albums are album/1 and album/2, and the first asset
// is asset/1. The counter only rises, so the identifier of a deleted album is not given out again.
// Call it inside edit, whose lock keeps the update and the read together.
std::string PhotoAlbumStore::nextIdentifier(const char* kind)
{
    (void)m_database->run("INSERT INTO counters (name, value) VALUES (?, 1) "
                          "ON CONFLICT (name) DO UPDATE SET value = value + 1",
        { Value(kind) });
    auto query = m_database->prepare("SELECT value FROM counters WHERE name = ?", { Value(kind) });
    int64_t value = 0;
    if (query.ok() && query->step().valueOr(false))
        value = query->columnInteger(0);
    return std::string(kind) + "/" + std::to_string(value);
}

// Runs the body as one transaction and, if it succeeds, announces it as one change. The helpers a
// body calls, such as bump and insertAsset, take no lock of their own and rely on this one.
Status PhotoAlbumStore::edit(const std::function<Status()>& body)
{
    std::vector<std::shared_ptr<PhotoLibraryChangeObserver>> observers;
    {
        std::lock_guard lock(m_mutex);
        m_edit = {};
        auto status = m_database->transaction(body);
        // Taken out and reset before the status is looked at, so a failed body leaves no notes for
        // the next edit.
        PhotoLibraryEdit edit = std::move(m_edit);
        m_edit = {};
        // A failed edit gets no generation and no place in the history, and observers hear
        // nothing.
        if (!status)
            return status;
        // Each committed edit takes the next number, so the history has no gaps; editsSince relies
        // on that when it looks only at the oldest entry.
        edit.generation = ++m_generation;
        m_history.push_back(std::move(edit));
        // Snapshots older than the history are still served, by a full fetch.
        if (m_history.size() > kHistoryLength)
            m_history.pop_front();
        // Observers are collected under the lock but notified after it, so they may call back into
        // the store.
        std::erase_if(m_observers, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : m_observers) {
            if (auto observer = weak.lock())
                observers.push_back(std::move(observer));
        }
    }
    auto change = std::make_shared<PhotoLibraryChange>(weak_from_this());
    // The task holds the observer strongly until it has run, so one that unregisters in the
    // meantime can still receive this change.
    for (auto& observer : observers)
        m_changeQueue->async([observer, change] { observer->photoLibraryDidChange(change); });
    return {};
}

// Merges the edits made after a generation, or returns nothing if they cannot be told as edited
// rows alone. For a snapshot at 5 and a store at 8, edits 6, 7 and 8 are needed, so an oldest
// entry of 6 will do and one of 7 will not. A snapshot at the current generation gives an empty
// set, and one ahead of it gives nothing.
std::optional<PhotoLibraryEdit> PhotoAlbumStore::editsSince(uint64_t generation, PhotoCollectionType type)
{
    std::lock_guard lock(m_mutex);
    // The history must reach back to the edit right after the snapshot.
    if (generation > m_generation
        || (generation < m_generation && (m_history.empty() || m_history.front().generation > generation + 1)))
        return std::nullopt;
    PhotoLibraryEdit since;
    since.generation = m_generation;
    for (const auto& edit : m_history) {
        if (edit.generation <= generation)
            continue;
        // An added or removed collection shifts slots, which row ids cannot express, so the caller
        // has to fetch again.
        if (edit.typesAddedOrRemoved.count(type))
            return std::nullopt;
        // These ids are of all types; the caller picks out the ones its snapshot holds.
        since.changedCollectionRowIDs.insert(edit.changedCollectionRowIDs.begin(), edit.changedCollectionRowIDs.end());
    }
    return since;
}

uint64_t PhotoAlbumStore::generation()
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

// The statement must return the collection id as its first column. Those ids go into m_edit, which
// is how a later changeDetailsForFetchResult learns of the rows, so call this only from within
// edit.
Status PhotoAlbumStore::bump(std::string_view sql, const std::vector<Value>& parameters)
{
    auto statement = m_database->prepare(sql, parameters);
    if (!statement.ok())
        return statement.error();
    return statement->forEachRow(
        [this](const SqliteStatement& row) { m_edit.changedCollectionRowIDs.insert(row.columnInteger(0)); });
}

Status PhotoAlbumStore::bumpCollection(int64_t rowID)
{
    return bump("UPDATE collections SET version = version + 1 WHERE id = ? RETURNING id", { integer(rowID) });
}

// New assets always alter All Photos and Recently Added, but Favorites only if one of them is a
// favorite. The bound flag switches that last condition on or off.
Status PhotoAlbumStore::bumpSmartAlbums(bool favorite)
{
    return bump("UPDATE collections SET version = version + 1 WHERE type = ? AND (subtype IN (?, ?) "
                "OR (? AND subtype = ?)) RETURNING id",
        { enumValue(PhotoCollectionType::SmartAlbum), enumValue(PhotoCollectionSubtype::SmartAlbumUserLibrary),
            enumValue(PhotoCollectionSubtype::SmartAlbumRecentlyAdded), Value(favorite),
            enumValue(PhotoCollectionSubtype::SmartAlbumFavorites) });
}

// Finds ordinary albums only. The identifier of a smart album gives the same error as an unknown
// one, so smart albums cannot be renamed, deleted or filled by hand.
Result<int64_t> PhotoAlbumStore::rowIDOfAlbum(const std::string& identifier)
{
    auto query = m_database->prepare("SELECT id FROM collections WHERE local_id = ? AND type = ?",
        { Value(identifier), enumValue(PhotoCollectionType::Album) });
    if (!query.ok())
        return query.error();
    auto row = query->step();
    if (!row.ok())
        return row.error();
    if (!row.value())
        return Error::withDescription(SqliteDatabase::kErrorDomain, 12, "no album " + identifier);
    return query->columnInteger(0);
}

Result<std::string> PhotoAlbumStore::insertAsset(const NewAsset& asset, int64_t albumRowID)
{
    std::string identifier = nextIdentifier("asset");
    if (auto s = m_database->run("INSERT INTO assets (local_id, media_type, favorite, added) VALUES (?, ?, ?, ?)",
            { Value(identifier), enumValue(asset.mediaType), Value(asset.favorite),
                Value(Clock::currentDate().seconds) });
        !s)
        return s.error();
    // Row ids start at 1 here, so 0 is free to mean an asset in no album.
    if (albumRowID != 0) {
        // lastInsertRowID is still the asset's id at this point; another insert before this one
        // would link the wrong row.
        if (auto s = m_database->run("INSERT INTO album_assets (album_id, media_type, asset_id) VALUES (?, ?, ?)",
                { integer(albumRowID), enumValue(asset.mediaType), integer(m_database->lastInsertRowID()) });
            !s)
            return s.error();
    }
    return identifier;
}

Result<std::string> PhotoAlbumStore::createAlbum(const std::string& title)
{
    auto created = createAlbums({ { title, {} } });
    if (!created.ok())
        return created.error();
    // One album in gives one identifier out, so a successful result has a front.
    return created.value().front();
}

// All the albums and their assets form one edit: observers get one change, and a failure anywhere
// fails the whole call.
Result<std::vector<std::string>> PhotoAlbumStore::createAlbums(
    const std::vector<std::pair<std::string, std::vector<NewAsset>>>& albums)
{
    std::vector<std::string> identifiers;
    auto status = edit([&]() -> Status {
        bool anyAsset = false, anyFavorite = false;
        for (const auto& [title, assets] : albums) {
            std::string identifier = nextIdentifier("album");
            if (auto s = m_database->run("INSERT INTO collections (local_id, title, type, subtype, version) "
                                         "VALUES (?, ?, ?, ?, 0)",
                    { Value(identifier), Value(title), enumValue(PhotoCollectionType::Album),
                        enumValue(PhotoCollectionSubtype::AlbumRegular) });
                !s)
                return s;
            // Kept now, because each insertAsset below replaces the last inserted row id.
            int64_t rowID = m_database->lastInsertRowID();
            m_edit.typesAddedOrRemoved.insert(PhotoCollectionType::Album);
            for (const auto& asset : assets) {
                if (auto added = insertAsset(asset, rowID); !added.ok())
                    return added.error();
                anyAsset = true;
                anyFavorite = anyFavorite || asset.favorite;
            }
            identifiers.push_back(std::move(identifier));
        }
        // Smart albums are bumped once for the whole batch, and not at all if the new albums are
        // empty.
        return anyAsset ? bumpSmartAlbums(anyFavorite) : Status {};
    });
    if (!status)
        return status.error();
    return identifiers;
}

Result<std::vector<std::string>> PhotoAlbumStore::addAssets(
    const std::vector<NewAsset>& assets, const std::string& albumIdentifier)
{
    std::vector<std::string> identifiers;
    auto status = edit([&]() -> Status {
        int64_t albumRowID = 0;
        // An empty identifier adds the assets to the library alone. Otherwise the album is looked
        // up first, so an unknown one fails before any asset is inserted.
        if (!albumIdentifier.empty()) {
            auto row = rowIDOfAlbum(albumIdentifier);
            if (!row.ok())
                return row.error();
            albumRowID = row.value();
            if (auto s = bumpCollection(albumRowID); !s)
                return s;
        }
        bool anyFavorite = false;
        for (const auto& asset : assets) {
            auto added = insertAsset(asset, albumRowID);
            if (!added.ok())
                return added.error();
            identifiers.push_back(std::move(added.value()));
            anyFavorite = anyFavorite || asset.favorite;
        }
        return bumpSmartAlbums(anyFavorite);
    });
    if (!status)
        return status.error();
    // The identifiers gathered by the body are handed out only once the edit has committed.
    return identifiers;
}

Status PhotoAlbumStore::renameAlbum(const std::string& albumIdentifier, const std::string& title)
{
    return edit([&]() -> Status {
        auto row = rowIDOfAlbum(albumIdentifier);
        if (!row.ok())
            return row.error();
        if (auto s = m_database->run("UPDATE collections SET title = ? WHERE id = ?", { Value(title), integer(*row) });
            !s)
            return s;
        // The bump also records the row in m_edit; the new title alone would not reach observers
        // that patch their snapshot from the history.
        return bumpCollection(*row);
    });
}

// The assets stay in the library, so the smart albums keep their counts and are not bumped.
Status PhotoAlbumStore::deleteAlbum(const std::string& albumIdentifier)
{
    return edit([&]() -> Status {
        auto row = rowIDOfAlbum(albumIdentifier);
        if (!row.ok())
            return row.error();
        // The links must go along with the album. SQLite may give a deleted row's id to a later
        // album, which would then inherit whatever links were left.
        if (auto s = m_database->run("DELETE FROM album_assets WHERE album_id = ?", { integer(*row) }); !s)
            return s;
        m_edit.typesAddedOrRemoved.insert(PhotoCollectionType::Album);
        return m_database->run("DELETE FROM collections WHERE id = ?", { integer(*row) });
    });
}

Status PhotoAlbumStore::setFavorite(const std::string& assetIdentifier, bool favorite)
{
    return edit([&]() -> Status {
        if (auto s = m_database->run(
                "UPDATE assets SET favorite = ? WHERE local_id = ?", { Value(favorite), Value(assetIdentifier) });
            !s)
            return s;
        // SQLite counts matched rows, even if the value was the same already, so 0 means there is
        // no such asset.
        if (m_database->changes() == 0)
            return Error::withDescription(SqliteDatabase::kErrorDomain, 12, "no asset " + assetIdentifier);
        // The favorites album and every album holding the asset show it differently now.
        if (auto s = bump("UPDATE collections SET version = version + 1 WHERE (type = ? AND subtype = ?) "
                          "OR id IN (SELECT album_id FROM album_assets WHERE asset_id = "
                          "(SELECT id FROM assets WHERE local_id = ?)) RETURNING id",
                { enumValue(PhotoCollectionType::SmartAlbum), enumValue(PhotoCollectionSubtype::SmartAlbumFavorites),
                    Value(assetIdentifier) });
            !s)
            return s;
        return {};
    });
}

Status PhotoAlbumStore::removeSmartAlbum(PhotoCollectionSubtype subtype)
{
    return edit([&]() -> Status {
        // Marks the type as changed in membership, so snapshots of smart albums are fetched again
        // instead of patched.
        m_edit.typesAddedOrRemoved.insert(PhotoCollectionType::SmartAlbum);
        return m_database->run("DELETE FROM collections WHERE type = ? AND subtype = ?",
            { enumValue(PhotoCollectionType::SmartAlbum), enumValue(subtype) });
    });
}

// Collections come in order of row id, not in the order of the identifiers asked for.
Result<PhotoCollectionFetchResult> PhotoAlbumStore::fetchAssetCollections(const PhotoCollectionQuery& query)
{
    std::lock_guard lock(m_mutex);
    // The subtype is bound twice: without one, both are NULL and the IS NULL test lets every
    // subtype through.
    auto statement = m_database->prepare("SELECT id, local_id, title, type, subtype, version FROM collections "
                                         "WHERE type = ? AND (? IS NULL OR subtype = ?) ORDER BY id",
        { enumValue(query.type), query.subtype ? enumValue(*query.subtype) : Value(),
            query.subtype ? enumValue(*query.subtype) : Value() });
    if (!statement.ok())
        return statement.error();
    std::vector<PhotoCollection> objects;
    std::set<std::string> wanted;
    // Identifiers are matched while reading the rows. No list means no filter, whereas an empty
    // list matches nothing.
    if (query.localIdentifiers)
        wanted.insert(query.localIdentifiers->begin(), query.localIdentifiers->end());
    auto read = statement->forEachRow([&](const SqliteStatement& row) {
        if (!query.localIdentifiers || wanted.count(row.column(1).toString()))
            objects.push_back(readCollection(row));
    });
    if (!read.ok())
        return read.error();
    // The generation is read under the same lock as the rows, so no edit can fall between the two
    // and be missed later.
    return PhotoCollectionFetchResult(query, std::move(objects), m_generation);
}

// Ids that no longer exist are simply absent from the result, so the caller compares the counts.
Result<std::vector<PhotoCollection>> PhotoAlbumStore::collectionsWithRowIDs(const std::set<int64_t>& rowIDs)
{
    std::lock_guard lock(m_mutex);
    // One placeholder per row: the identifiers are bound, never written into the statement.
    std::string sql = "SELECT id, local_id, title, type, subtype, version FROM collections WHERE id IN (";
    std::vector<Value> parameters;
    for (int64_t rowID : rowIDs) {
        // For the ids 3 and 7 the list becomes (?, ?), bound in that order.
        sql += parameters.empty() ? "?" : ", ?";
        parameters.push_back(integer(rowID));
    }
    sql += ") ORDER BY id";
    auto statement = m_database->prepare(sql, parameters);
    if (!statement.ok())
        return statement.error();
    std::vector<PhotoCollection> objects;
    auto read = statement->forEachRow([&](const SqliteStatement& row) { objects.push_back(readCollection(row)); });
    if (!read.ok())
        return read.error();
    return objects;
}

// Identifiers are unique across both types, so trying smart albums first does not affect which one
// is found. A failed fetch counts as not found.
std::optional<PhotoCollection> PhotoAlbumStore::collectionWithLocalIdentifier(const std::string& identifier)
{
    for (auto type : { PhotoCollectionType::SmartAlbum, PhotoCollectionType::Album }) {
        auto query = PhotoCollectionQuery::ofType(type);
        query.localIdentifiers = std::vector { identifier };
        auto found = fetchAssetCollections(query);
        if (found.ok() && found.value().firstObject())
            return *found.value().firstObject();
    }
    return std::nullopt;
}

// Albums are counted through their links, smart albums by a condition on assets. The collection is
// not looked up again, so an album deleted since the fetch counts 0.
Result<uint64_t> PhotoAlbumStore::countOfAssetsInCollection(
    const PhotoCollection& collection, PhotoAssetMediaType mediaType)
{
    std::lock_guard lock(m_mutex);
    Result<SqliteStatement> statement = Error::withDescription(SqliteDatabase::kErrorDomain, 1, "no query");
    if (collection.type == PhotoCollectionType::Album) {
        statement = m_database->prepare("SELECT COUNT(*) FROM album_assets WHERE album_id = ? AND media_type = ?",
            { integer(collection.rowID), enumValue(mediaType) });
    } else if (collection.subtype == PhotoCollectionSubtype::SmartAlbumFavorites) {
        statement = m_database->prepare(
            "SELECT COUNT(*) FROM assets WHERE favorite = 1 AND media_type = ?", { enumValue(mediaType) });
    } else if (collection.subtype == PhotoCollectionSubtype::SmartAlbumRecentlyAdded) {
        // The window moves with the clock: an asset added at 1000 counts up to and including 1000
        // + kRecentlyAddedSeconds.
        statement = m_database->prepare("SELECT COUNT(*) FROM assets WHERE added >= ? AND media_type = ?",
            { Value(Clock::currentDate().seconds - kRecentlyAddedSeconds), enumValue(mediaType) });
    } else {
        // Reached by every remaining subtype, All Photos among them, and counts the whole library.
        statement = m_database->prepare("SELECT COUNT(*) FROM assets WHERE media_type = ?", { enumValue(mediaType) });
    }
    if (!statement.ok())
        return statement.error();
    auto row = statement->step();
    if (!row.ok())
        return row.error();
    return row.value() ? static_cast<uint64_t>(statement->columnInteger(0)) : 0;
}

// Held weakly, so registering does not keep an observer alive. One registered twice is told twice.
void PhotoAlbumStore::registerChangeObserver(std::weak_ptr<PhotoLibraryChangeObserver> observer)
{
    std::lock_guard lock(m_mutex);
    m_observers.push_back(std::move(observer));
}

// Removes every registration of this observer, and sweeps out those whose observer is gone.
void PhotoAlbumStore::unregisterChangeObserver(const PhotoLibraryChangeObserver* observer)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [observer](const auto& weak) {
        auto locked = weak.lock();
        return !locked || locked.get() == observer;
    });
}

}
