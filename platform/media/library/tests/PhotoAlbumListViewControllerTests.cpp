/*
 * Checks the album list by asking its controller for cells while it is shown in a window over a
 * library of two albums, Trip with three images and Pets with two. SetUp() creates the albums,
 * hands the fetched list to the controller and runs the queues until the window has settled.
 * Building a cell also makes the controller keep that album's count, so the tests on stale and
 * fresh counts build a cell first and edit the library afterwards.
 */
#include "platform/media/library/PhotoAlbumListViewController.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/media/library/PhotoInterfaceTheme.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Members are built in the order they are declared, so the task environment and the scoped root
// exist before the library is opened, and they outlive it when the test ends.
class PhotoAlbumListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto made = library->createAlbums({ { "Trip", images(3) }, { "Pets", images(2) } });
        ASSERT_TRUE(made.ok());
        // The identifiers come in the order of the request: ids[0] is Trip and ids[1] is Pets.
        ids = made.value();
        auto albums = library->fetchAssetCollections(PhotoCollectionQuery::ofType(PhotoCollectionType::Album));
        ASSERT_TRUE(albums.ok());
        list->setCollectionList({ "Albums", albums.value() });
        window->setRootViewController(list);
        window->makeKeyAndVisible();
        environment.runUntilIdle();
    }
    static std::vector<PhotoAlbumStore::NewAsset> images(size_t count)
    {
        return std::vector<PhotoAlbumStore::NewAsset>(count, { PhotoAssetMediaType::Image, false });
    }
    // Asks the controller rather than the table for the cell, so every call shows the count the
    // controller would give at that moment.
    std::shared_ptr<TableViewCell> cell(long section, long row)
    {
        return list->tableViewCellForRowAtIndexPath(*list->tableView(), { section, row });
    }

    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    std::shared_ptr<PhotoAlbumStore> library = PhotoAlbumStore::sharedPhotoLibrary();
    std::shared_ptr<PhotoAlbumListViewController> list
        = std::make_shared<PhotoAlbumListViewController>(PhotoAlbumListLayoutSpec::phoneAlbumList(), false);
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect { { 0, 0 }, { 375, 667 } });
    std::vector<std::string> ids;
};

TEST_F(PhotoAlbumListTest, TheAggregateItemsComeFirstAndTheAlbumsInSectionOne)
{
    auto table = list->tableView();
    EXPECT_EQ(table->numberOfRowsInSection(PhotoAlbumListViewController::kAggregateSection), 3);
    EXPECT_EQ(table->numberOfRowsInSection(PhotoAlbumListViewController::kAlbumsSection), 2);
    EXPECT_EQ(cell(1, 0)->textLabel()->text(), "Trip");
    EXPECT_EQ(cell(1, 0)->detailTextLabel()->text(), "3");
    EXPECT_EQ(cell(1, 1)->textLabel()->text(), "Pets");
    // Row 2 is one past the two albums; the controller must answer null there instead of reading
    // beyond its list.
    EXPECT_EQ(list->collectionAtIndexPath({ 1, 2 }), nullptr) << "no slot past the list";
    EXPECT_EQ(list->collectionAtIndexPath({ 0, 0 }), nullptr) << "aggregate rows hold no collection";
}

TEST_F(PhotoAlbumListTest, CountsAreKeptUntilDropped)
{
    (void)cell(1, 0);
    ASSERT_TRUE(list->hasCachedAssetFetchResult(ids[0]));
    // The list is not registered as an observer here and the queues are not run after the edit, so
    // the kept 3 stays until it is dropped by hand. Only then does the cell count again and show 3
    // + 4 = 7.
    ASSERT_TRUE(library->addAssets(images(4), ids[0]).ok());
    EXPECT_EQ(cell(1, 0)->detailTextLabel()->text(), "3") << "the kept count";
    list->dropCachedAssetFetchResults({ ids[0] });
    EXPECT_FALSE(list->hasCachedAssetFetchResult(ids[0]));
    EXPECT_EQ(cell(1, 0)->detailTextLabel()->text(), "7");
}

TEST_F(PhotoAlbumListTest, TheDefaultChangeHandlingReloadsOnTheMainQueueWithFreshCounts)
{
    // Once registered, the list hears of the edit through the queues, which is why they must run
    // before the second cell is built. The first cell made it keep a count of 2, so a 3 proves
    // that count was dropped.
    library->registerChangeObserver(list);
    (void)cell(1, 1);
    ASSERT_TRUE(library->addAssets(images(1), ids[1]).ok());
    environment.runUntilIdle();
    EXPECT_EQ(cell(1, 1)->detailTextLabel()->text(), "3");
}

TEST_F(PhotoAlbumListTest, CellsTakeTheCurrentThemesLook)
{
    auto theme = PhotoInterfaceTheme::currentTheme();
    auto shown = cell(1, 0);
    // The expected colours come from bare labels dressed by the same theme, so the test names no
    // colour and holds for whichever theme is current.
    Label expectedTitle, expectedSubtitle;
    theme->configureAlbumListTitleLabelAsOpaque(expectedTitle, false);
    theme->configureAlbumListSubtitleLabelAsOpaque(expectedSubtitle, false);
    EXPECT_EQ(shown->textLabel()->textColor(), expectedTitle.textColor());
    EXPECT_EQ(shown->detailTextLabel()->textColor(), expectedSubtitle.textColor());
    EXPECT_EQ(list->tableView()->backgroundColor(), theme->albumListBackgroundColor());
}

}
