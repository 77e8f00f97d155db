/*
 * Checks the photo library from both sides: what its queries and counts return, and what its
 * observers are told after an edit. Edits are made on the store directly, and their announcements
 * arrive once the environment has run its queues. Most change tests take a snapshot with albums(),
 * edit, and then ask a change for its details against that snapshot, because the details depend on
 * the list the caller holds and on the library at the time of asking. The last test compares
 * hand-made lists and needs no library content.
 */
#include "platform/media/library/PhotoAlbumStore.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Stores each change without asking for its details, so a test can ask later, when more edits have
// been made. The flag starts as true, so finding it false also proves that a callback came. The
// list has no lock; the tests read it after the environment is idle.
class Recorder : public PhotoLibraryChangeObserver {
public:
    void photoLibraryDidChange(const std::shared_ptr<PhotoLibraryChange>& change) override
    {
        onMainQueue = TaskQueues::isMainThread();
        changes.push_back(change);
    }
    std::vector<std::shared_ptr<PhotoLibraryChange>> changes;
    bool onMainQueue = true;
};

class PhotoAlbumStoreTest : public ::testing::Test {
protected:
    std::vector<PhotoAlbumStore::NewAsset> images(size_t count, bool favorite = false)
    {
        return std::vector<PhotoAlbumStore::NewAsset>(count, { PhotoAssetMediaType::Image, favorite });
    }
    // Each call fetches anew, and a result taken earlier keeps its old content, which lets the
    // tests use it as a held snapshot. A failed fetch is recorded as a test failure and gives an
    // empty list.
    PhotoCollectionFetchResult albums()
    {
        auto result = library->fetchAssetCollections(PhotoCollectionQuery::ofType(PhotoCollectionType::Album));
        EXPECT_TRUE(result.ok());
        return result.ok() ? result.value() : PhotoCollectionFetchResult {};
    }

    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    std::shared_ptr<PhotoAlbumStore> library = PhotoAlbumStore::sharedPhotoLibrary();
};

TEST_F(PhotoAlbumStoreTest, SmartAlbumsAndUserAlbumsCountTheirImagesByQuery)
{
    ASSERT_TRUE(library);
    auto made = library->createAlbums({ { "Trip", images(30) }, { "Pets", images(3, true) } });
    ASSERT_TRUE(made.ok());
    // The video is a favorite inside Trip, so it belongs to the album, to the favorites and to the
    // library. Were the image filter ignored, the counts would be 31, 4 and 34 instead of 30, 3
    // and 33.
    ASSERT_TRUE(library->addAssets({ { PhotoAssetMediaType::Video, true } }, made.value()[0]).ok());
    struct Case {
        const char* name;
        std::optional<PhotoCollection> collection;
        uint64_t images;
    };
    auto smart = [&](PhotoCollectionSubtype subtype) -> std::optional<PhotoCollection> {
        auto result = library->fetchAssetCollections(PhotoCollectionQuery::smartAlbum(subtype));
        return result.ok() && result.value().firstObject() ? std::optional(*result.value().firstObject())
                                                           : std::nullopt;
    };
    const Case cases[] = {
        { "a user album leaves its video out", library->collectionWithLocalIdentifier(made.value()[0]), 30 },
        { "favorites", smart(PhotoCollectionSubtype::SmartAlbumFavorites), 3 },
        { "the whole library", smart(PhotoCollectionSubtype::SmartAlbumUserLibrary), 33 },
        { "recently added", smart(PhotoCollectionSubtype::SmartAlbumRecentlyAdded), 33 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.collection);
        // The fallback of 99 matches none of the cases, so a failed count cannot pass for a right
        // one.
        EXPECT_EQ(library->countOfAssetsInCollection(*c.collection, PhotoAssetMediaType::Image).valueOr(99), c.images);
    }
    // Only the two user albums come back from this query, in the order they were created; the
    // smart albums are not among them.
    EXPECT_EQ(albums().count(), 2u);
    EXPECT_EQ(albums().objectAtIndex(1).localizedTitle, "Pets");
    EXPECT_FALSE(library->collectionWithLocalIdentifier("album/none"));
}

TEST_F(PhotoAlbumStoreTest, RecentlyAddedForgetsAssetsAfterThirtyDaysOfTheClock)
{
    auto made = library->createAlbums({ { "Old", images(4) } });
    ASSERT_TRUE(made.ok());
    // One second past the period puts the four old images outside it. The next image is added at
    // the new time with no album named, so it alone is still recent.
    environment.advance(PhotoAlbumStore::kRecentlyAddedSeconds + 1);
    ASSERT_TRUE(library->addAssets(images(1), "").ok());
    auto recents = library->fetchAssetCollections(
        PhotoCollectionQuery::smartAlbum(PhotoCollectionSubtype::SmartAlbumRecentlyAdded));
    ASSERT_TRUE(recents.ok() && recents.value().firstObject());
    EXPECT_EQ(
        library->countOfAssetsInCollection(*recents.value().firstObject(), PhotoAssetMediaType::Image).valueOr(0), 1u);
}

TEST_F(PhotoAlbumStoreTest, ObserversHearOnceForEachEditOnTheLibraryQueue)
{
    auto recorder = std::make_shared<Recorder>();
    library->registerChangeObserver(recorder);
    // Two albums with two images each go into one call, so a store that announced every album or
    // image would be caught by the count of 1 below.
    ASSERT_TRUE(library->createAlbums({ { "A", images(2) }, { "B", images(2) } }).ok());
    environment.runUntilIdle();
    EXPECT_EQ(recorder->changes.size(), 1u) << "one transaction, one announcement";
    EXPECT_FALSE(recorder->onMainQueue);
    EXPECT_FALSE(library->renameAlbum("album/none", "X").ok());
    environment.runUntilIdle();
    EXPECT_EQ(recorder->changes.size(), 1u) << "a failed edit changes nothing and says nothing";
    // After this the recorder must stay at one change even though creating C succeeds.
    library->unregisterChangeObserver(recorder.get());
    ASSERT_TRUE(library->createAlbum("C").ok());
    environment.runUntilIdle();
    EXPECT_EQ(recorder->changes.size(), 1u);
}

TEST_F(PhotoAlbumStoreTest, ChangeDetailsAreComputedAgainstTheSnapshotTheCallerHolds)
{
    auto made = library->createAlbums({ { "A", images(1) }, { "B", images(1) }, { "C", images(1) } });
    ASSERT_TRUE(made.ok());
    const auto& ids = made.value();
    struct Case {
        const char* name;
        std::function<void()> edit;
        bool details;
        // Removed slots are numbered in the held list, inserted and changed slots in the list
        // after the edit.
        std::set<size_t> removed, inserted, changed;
        bool moves;
    };
    // The cases share one library and run in order, each starting from what the one before left. D
    // therefore lands in slot 3 behind A, B and C2, and deleting A then empties slot 0 of a list
    // of four. A new case in the middle would shift the slots of those after it.
    const Case cases[] = {
        { "a content edit changes one slot", [&] { ASSERT_TRUE(library->addAssets(images(2), ids[1]).ok()); }, true, {},
            {}, { 1 }, false },
        { "a rename changes one slot", [&] { ASSERT_TRUE(library->renameAlbum(ids[2], "C2").ok()); }, true, {}, {},
            { 2 }, false },
        { "a new album is inserted after the others", [&] { ASSERT_TRUE(library->createAlbum("D").ok()); }, true, {},
            { 3 }, {}, false },
        { "a deleted album is removed from the held slots", [&] { ASSERT_TRUE(library->deleteAlbum(ids[0]).ok()); },
            true, { 0 }, {}, {}, false },
        { "an edit of the smart albums only leaves the albums alone",
            [&] { ASSERT_TRUE(library->addAssets(images(1), "").ok()); }, false, {}, {}, {}, false },
    };
    auto recorder = std::make_shared<Recorder>();
    library->registerChangeObserver(recorder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshot must be taken before the edit and anew for each case; an older one would
        // show the earlier cases' edits as well.
        auto held = albums();
        c.edit();
        environment.runUntilIdle();
        ASSERT_FALSE(recorder->changes.empty());
        // What the change answers (reading only the edited albums where it can) is the whole comparison.
        auto details = recorder->changes.back()->changeDetailsForFetchResult(held);
        // Adding an image to no album alters no user album, so the last case must give no details
        // at all, not an empty set of them.
        ASSERT_EQ(details.has_value(), c.details);
        if (!details)
            continue;
        auto whole = PhotoFetchResultChangeDetails::between(held, albums());
        EXPECT_EQ(whole.changedIndexes, details->changedIndexes);
        EXPECT_EQ(whole.fetchResultAfterChanges.objects(), details->fetchResultAfterChanges.objects());
        EXPECT_TRUE(details->hasIncrementalChanges);
        EXPECT_EQ(details->removedIndexes, c.removed);
        EXPECT_EQ(details->insertedIndexes, c.inserted);
        EXPECT_EQ(details->changedIndexes, c.changed);
        EXPECT_EQ(details->hasMoves(), c.moves);
        EXPECT_EQ(details->fetchResultAfterChanges.objects(), albums().objects());
        for (size_t index : details->changedIndexes)
            EXPECT_LT(index, details->fetchResultAfterChanges.count()) << "a changed slot exists after the change";
    }
}

TEST_F(PhotoAlbumStoreTest, TwoEditsBeforeTheObserverAsksAreOneDifferenceFromWhatItHolds)
{
    auto made = library->createAlbums({ { "A", images(1) }, { "B", images(1) } });
    ASSERT_TRUE(made.ok());
    auto held = albums();
    auto recorder = std::make_shared<Recorder>();
    library->registerChangeObserver(recorder);
    // Both edits are made before the queues run, so the observer receives two changes while the
    // library already stands at the second.
    ASSERT_TRUE(library->addAssets(images(1), made.value()[1]).ok());
    ASSERT_TRUE(library->deleteAlbum(made.value()[0]).ok());
    environment.runUntilIdle();
    ASSERT_EQ(recorder->changes.size(), 2u);
    // The first change only edited B, but A is gone by the time the observer asks.
    auto details = recorder->changes.front()->changeDetailsForFetchResult(held);
    ASSERT_TRUE(details);
    // The two zeros mean different albums: A held slot 0 before, and B moved from slot 1 to slot 0
    // once A was gone.
    EXPECT_EQ(details->removedIndexes, std::set<size_t> { 0 });
    EXPECT_EQ(details->changedIndexes, std::set<size_t> { 0 }) << "B's slot after the change, not the one it held";
}

TEST_F(PhotoAlbumStoreTest, ASnapshotOlderThanTheChangeBeforeIsComparedWhole)
{
    auto made = library->createAlbums({ { "A", images(1) }, { "B", images(1) } });
    ASSERT_TRUE(made.ok());
    auto held = albums();
    auto recorder = std::make_shared<Recorder>();
    library->registerChangeObserver(recorder);
    ASSERT_TRUE(library->createAlbum("C").ok());
    // C takes slot 2 and the renamed B keeps slot 1. Reading only the album named by the latest
    // change would find the rename but miss C.
    ASSERT_TRUE(library->renameAlbum(made.value()[1], "B2").ok());
    environment.runUntilIdle();
    ASSERT_EQ(recorder->changes.size(), 2u);
    // The latest change only renamed B, but the held list never saw C arrive.
    auto details = recorder->changes.back()->changeDetailsForFetchResult(held);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->insertedIndexes, std::set<size_t> { 2 });
    EXPECT_EQ(details->changedIndexes, std::set<size_t> { 1 });
}

TEST_F(PhotoAlbumStoreTest, EditsTheObserverSkippedStillShowInTheDetails)
{
    auto made = library->createAlbums({ { "A", images(1) }, { "B", images(1) } });
    ASSERT_TRUE(made.ok());
    auto held = albums();
    ASSERT_TRUE(library->renameAlbum(made.value()[0], "A2").ok());
    ASSERT_TRUE(library->renameAlbum(made.value()[1], "B2").ok());
    // The change is built by hand, with no observer registered, and still finds both renames by
    // comparing the held list with the library.
    auto details = PhotoLibraryChange(library).changeDetailsForFetchResult(held);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->changedIndexes, (std::set<size_t> { 0, 1 })) << "both renames, not only the last";
    EXPECT_EQ(details->fetchResultAfterChanges.objects(), albums().objects());
    // Feeding the result back in gives no details, so a caller that adopts it as its new snapshot
    // is up to date.
    EXPECT_FALSE(PhotoLibraryChange(library).changeDetailsForFetchResult(details->fetchResultAfterChanges))
        << "the result after the changes is the library now";
}

TEST_F(PhotoAlbumStoreTest, MovesAreTheKeptCollectionsOutsideTheLongestOrderedRun)
{
    // Only the identifiers are filled in, so the comparison sees pure differences of order and no
    // changed content.
    auto make = [](std::vector<std::string> ids) {
        std::vector<PhotoCollection> objects;
        for (auto& id : ids) {
            PhotoCollection collection;
            collection.localIdentifier = id;
            objects.push_back(collection);
        }
        return PhotoCollectionFetchResult(PhotoCollectionQuery {}, objects);
    };
    // The longest run that keeps its order is b, c, d. Only a lies outside it, and it moves from
    // slot 0 to slot 2; counting every shifted slot would have reported b and c too.
    auto details = PhotoFetchResultChangeDetails::between(make({ "a", "b", "c", "d" }), make({ "b", "c", "a", "d" }));
    ASSERT_EQ(details.moves.size(), 1u);
    EXPECT_EQ(details.moves[0], std::make_pair(size_t(0), size_t(2)));
    PhotoCollectionQuery quiet;
    // The earlier fetch carries the flag, while the later one has the default query, so this
    // checks that the held list's wish is enough to turn the details off.
    quiet.wantsIncrementalChangeDetails = false;
    auto plain = PhotoFetchResultChangeDetails::between(PhotoCollectionFetchResult(quiet, {}), make({ "a" }));
    EXPECT_FALSE(plain.hasIncrementalChanges) << "a fetch that asked for no details gets none";
}

}
