#pragma once

#include "platform/foundation/Result.h"
#include "platform/runtime/TaskQueues.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vyra {

class SqliteDatabase;

enum class PhotoAssetMediaType : int64_t { Unknown = 0, Image = 1, Video = 2, Audio = 3 };
enum class PhotoCollectionType : int64_t { Album = 1, SmartAlbum = 2 };
enum class PhotoCollectionSubtype : int64_t {
    AlbumRegular = 1,
    SmartAlbumFavorites = 10,
    SmartAlbumUserLibrary = 11,
    SmartAlbumRecentlyAdded = 12,
};

// One album as a fetch saw it. `contentVersion` moves on every edit of the album's title or contents, so two
// snapshots of the same album tell whether it changed in between.
struct PhotoCollection {
    std::string localIdentifier;
    std::string localizedTitle;
    PhotoCollectionType type = PhotoCollectionType::Album;
    PhotoCollectionSubtype subtype = PhotoCollectionSubtype::AlbumRegular;
    int64_t contentVersion = 0;
    int64_t rowID = 0;
    friend bool operator==(const PhotoCollection&, const PhotoCollection&) = default;
};

// What a collection fetch asks for: a type with any or one sub-type, or given local identifiers.
struct PhotoCollectionQuery {
    PhotoCollectionType type = PhotoCollectionType::Album;
    std::optional<PhotoCollectionSubtype> subtype;
    std::optional<std::vector<std::string>> localIdentifiers;
    // Without details a change answers "not incremental" for this fetch.
    bool wantsIncrementalChangeDetails = true;

    static PhotoCollectionQuery ofType(PhotoCollectionType type, std::optional<PhotoCollectionSubtype> subtype = {})
    {
        PhotoCollectionQuery query;
        query.type = type;
        query.subtype = subtype;
        return query;
    }
    static PhotoCollectionQuery smartAlbum(PhotoCollectionSubtype subtype)
    {
        return ofType(PhotoCollectionType::SmartAlbum, subtype);
    }
};

// The collections of one fetch, frozen at the moment of the fetch. Copies share one list, so a result is cheap
// to hand around. A transient result (a list made by the caller) has no query, and no change ever names it.
class PhotoCollectionFetchResult {
public:
    PhotoCollectionFetchResult()
        : m_objects(emptyList())
    {
    }
    PhotoCollectionFetchResult(
        std::optional<PhotoCollectionQuery> query, std::vector<PhotoCollection> objects, uint64_t libraryGeneration = 0)
        : m_query(std::move(query))
        , m_objects(std::make_shared<const std::vector<PhotoCollection>>(std::move(objects)))
        , m_libraryGeneration(libraryGeneration)
    {
    }
    static PhotoCollectionFetchResult transient(std::vector<PhotoCollection> objects)
    {
        return PhotoCollectionFetchResult(std::nullopt, std::move(objects));
    }

    const std::optional<PhotoCollectionQuery>& query() const { return m_query; }
    const std::vector<PhotoCollection>& objects() const { return *m_objects; }
    size_t count() const { return m_objects->size(); }
    const PhotoCollection* firstObject() const { return m_objects->empty() ? nullptr : &m_objects->front(); }
    const PhotoCollection& objectAtIndex(size_t index) const { return m_objects->at(index); }
    // The library's edit count the result reflects.
    uint64_t libraryGeneration() const { return m_libraryGeneration; }

private:
    static const std::shared_ptr<const std::vector<PhotoCollection>>& emptyList()
    {
        static const auto empty = std::make_shared<const std::vector<PhotoCollection>>();
        return empty;
    }

    std::optional<PhotoCollectionQuery> m_query;
    std::shared_ptr<const std::vector<PhotoCollection>> m_objects;
    uint64_t m_libraryGeneration = 0;
};

// A titled list of collections the caller made (the album list shows one).
struct PhotoTransientCollectionList {
    std::string title;
    PhotoCollectionFetchResult collections;
};

// How one fetch result differs from the library now. Every index names a slot the caller can reach: removed
// indexes are slots of the result the caller held; inserted and changed indexes are slots of `fetchResultAfterChanges`.
struct PhotoFetchResultChangeDetails {
    PhotoCollectionFetchResult fetchResultBeforeChanges;
    PhotoCollectionFetchResult fetchResultAfterChanges;
    bool hasIncrementalChanges = true;
    std::set<size_t> removedIndexes;
    std::set<size_t> insertedIndexes;
    std::set<size_t> changedIndexes;
    // (index before, index after) of the kept collections that changed their place.
    std::vector<std::pair<size_t, size_t>> moves;
    bool hasMoves() const { return !moves.empty(); }

    // Compares two snapshots of one fetch: kept collections are matched by local identifier, changed ones by
    // their content version.
    static PhotoFetchResultChangeDetails between(PhotoCollectionFetchResult before, PhotoCollectionFetchResult after);
};

class PhotoAlbumStore;

// What edits of the library touched: the collections whose title or contents changed, and the kinds of
// collection that were added or removed; `generation` is the last edit counted.
struct PhotoLibraryEdit {
    uint64_t generation = 0;
    std::set<int64_t> changedCollectionRowIDs;
    std::set<PhotoCollectionType> typesAddedOrRemoved;
};

// One change of the library, handed to the observers. It answers for any fetch result the observer holds,
// computed from that snapshot and the library at the time of the question, however many edits came between:
// when the library remembers every edit since the snapshot and none of them added or removed a collection of
// the fetch's kind, only the collections they edited are read again; otherwise the fetch runs again and is
// compared whole.
class PhotoLibraryChange {
public:
    explicit PhotoLibraryChange(std::weak_ptr<PhotoAlbumStore> store)
        : m_store(std::move(store))
    {
    }
    // None when the result has no query, the library is gone, or the fetch finds exactly what it held.
    std::optional<PhotoFetchResultChangeDetails> changeDetailsForFetchResult(
        const PhotoCollectionFetchResult& fetchResult) const;

private:
    std::weak_ptr<PhotoAlbumStore> m_store;
};

class PhotoLibraryChangeObserver {
public:
    virtual ~PhotoLibraryChangeObserver() = default;
    // Called on the library's own serial queue, never the main queue.
    virtual void photoLibraryDidChange(const std::shared_ptr<PhotoLibraryChange>& change) = 0;
};

// The phone's photo library: assets (images, videos) with local identifiers, user albums, and the favorites,
// user-library and recently-added smart albums, on one SQLite file under the root.
//
//   auto library = PhotoAlbumStore::sharedPhotoLibrary();
//   auto albums = library->fetchAssetCollections(PhotoCollectionQuery::ofType(PhotoCollectionType::Album));
//   library->registerChangeObserver(observer);   // told on the library's queue after every edit
//
// Edits are transactions: each is whole or absent, and each is announced once to every observer.
class PhotoAlbumStore : public std::enable_shared_from_this<PhotoAlbumStore> {
public:
    static constexpr const char* kDatabasePath = "/var/user/Media/PhotoData/Photos.sqlite";
    // Assets added within this many seconds of the platform clock's date are "recently added".
    static constexpr double kRecentlyAddedSeconds = 30 * 24 * 3600;

    // The library of the current root, opened on first use (null when the file cannot be opened).
    static std::shared_ptr<PhotoAlbumStore> sharedPhotoLibrary();
    static std::shared_ptr<PhotoAlbumStore> openAt(const std::string& devicePath);
    ~PhotoAlbumStore();

    struct NewAsset {
        PhotoAssetMediaType mediaType = PhotoAssetMediaType::Image;
        bool favorite = false;
    };
    // A user album with the title; its local identifier.
    Result<std::string> createAlbum(const std::string& title);
    // Many albums, each with `assets` new assets, in one transaction; their local identifiers in order.
    Result<std::vector<std::string>> createAlbums(
        const std::vector<std::pair<std::string, std::vector<NewAsset>>>& albums);
    // New assets, added to the album when one is named; their local identifiers.
    Result<std::vector<std::string>> addAssets(const std::vector<NewAsset>& assets, const std::string& albumIdentifier);
    Status renameAlbum(const std::string& albumIdentifier, const std::string& title);
    Status deleteAlbum(const std::string& albumIdentifier);
    Status setFavorite(const std::string& assetIdentifier, bool favorite);
    // A library without that smart album (its assets stay); it is never made again.
    Status removeSmartAlbum(PhotoCollectionSubtype subtype);

    Result<PhotoCollectionFetchResult> fetchAssetCollections(const PhotoCollectionQuery& query);
    // The first collection with the local identifier (none when no collection has it).
    std::optional<PhotoCollection> collectionWithLocalIdentifier(const std::string& identifier);
    // Assets of a collection of one media type, counted by the database (no asset is fetched).
    Result<uint64_t> countOfAssetsInCollection(const PhotoCollection& collection, PhotoAssetMediaType mediaType);

    void registerChangeObserver(std::weak_ptr<PhotoLibraryChangeObserver> observer);
    void unregisterChangeObserver(const PhotoLibraryChangeObserver* observer);
    // The queue the observers are called on.
    const TaskQueuePtr& changeQueue() const { return m_changeQueue; }
    // Edits made since the library was opened.
    uint64_t generation();
    // What the edits after `generation` touched, merged; none when the library no longer remembers them all or
    // one of them added or removed a collection of the type.
    std::optional<PhotoLibraryEdit> editsSince(uint64_t generation, PhotoCollectionType type);
    // The collections of these rows as they are now (rows that are gone are left out).
    Result<std::vector<PhotoCollection>> collectionsWithRowIDs(const std::set<int64_t>& rowIDs);

private:
    explicit PhotoAlbumStore(std::unique_ptr<SqliteDatabase> database);
    Status seedSmartAlbums();
    // Runs `body` in one transaction, then tells every observer once when it succeeded.
    Status edit(const std::function<Status()>& body);
    Status bumpSmartAlbums(bool favorite);
    // Moves the version of the rows a statement returns (UPDATE ... RETURNING id), noting them for the change.
    Status bump(std::string_view sql, const std::vector<Value>& parameters);
    Status bumpCollection(int64_t rowID);
    Result<std::string> insertAsset(const NewAsset& asset, int64_t albumRowID);
    Result<int64_t> rowIDOfAlbum(const std::string& identifier);
    std::string nextIdentifier(const char* kind);

    std::mutex m_mutex;
    std::unique_ptr<SqliteDatabase> m_database;
    TaskQueuePtr m_changeQueue;
    std::vector<std::weak_ptr<PhotoLibraryChangeObserver>> m_observers;
    uint64_t m_generation = 0;
    // What the edit in progress touched, and the last edits made.
    PhotoLibraryEdit m_edit;
    static constexpr size_t kHistoryLength = 256;
    std::deque<PhotoLibraryEdit> m_history;
};

}
