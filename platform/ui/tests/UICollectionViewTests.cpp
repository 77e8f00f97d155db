/*
 * Checks a collection view with a flow layout: where items are placed, which cells exist while
 * scrolling, and which taps select. The fixture fills a 360 by 400 grid with 30 items in ten lines
 * of three, and one object serves as both data source and delegate. A counter in the cell factory
 * tells newly made cells from reused ones.
 */
#include "UIToolkitTestSupport.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

#include <set>

using namespace vyra;

namespace {

struct Grid : CollectionViewDataSource, CollectionViewDelegate {
    size_t collectionViewNumberOfItemsInSection(CollectionView&, size_t) override { return count; }
    CollectionViewCellPtr collectionViewCellForItemAtIndexPath(CollectionView& view, const IndexPath& path) override
    {
        auto cell = view.dequeueReusableCellWithReuseIdentifier("cell", path);
        // Set on each request, since a reused cell still carries the label of the item it showed
        // before.
        cell->setAccessibilityLabel("item " + std::to_string(path.item()));
        return cell;
    }
    void collectionViewDidSelectItemAtIndexPath(CollectionView&, const IndexPath& path) override
    {
        selected.push_back(path.item());
    }
    size_t count = 30;
    std::vector<long> selected;
};

class UICollectionView : public vyra::testing::UIToolkitTest {
protected:
    void SetUp() override
    {
        UIToolkitTest::SetUp();
        auto layout = std::make_shared<CollectionViewFlowLayout>();
        layout->setItemSize({ 100, 100 });
        layout->setMinimumInteritemSpacing(10);
        layout->setMinimumLineSpacing(8);
        layout->setSectionInset({ 12, 20, 12, 20 });
        grid = std::make_shared<CollectionView>(Rect { 0, 0, 360, 400 }, layout);
        // Must be registered before the reload below, because the data source dequeues its cells
        // under this identifier.
        grid->registerCellFactory("cell", [this] {
            ++made;
            return std::make_shared<CollectionViewCell>();
        });
        grid->setDataSource(source);
        grid->setDelegate(source);
        window->addSubview(grid);
        window->makeKeyAndVisible();
        grid->reloadData();
        // Lays the grid out at once, so each test starts with its first cells in place.
        grid->layoutIfNeeded();
    }
    // Returns a set, so the comparison does not depend on the order in which the view lists its
    // cells.
    std::set<long> shownItems() const
    {
        std::set<long> items;
        for (auto& cell : grid->visibleCells())
            items.insert(grid->indexPathForCell(*cell)->item());
        return items;
    }

    std::shared_ptr<Grid> source = std::make_shared<Grid>();
    std::shared_ptr<CollectionView> grid;
    int made = 0;
};

}

TEST_F(UICollectionView, FlowLayoutSpreadsThreeColumnsBetweenTheInsets)
{
    // 320 points between the insets hold three 100-point items 10 apart.
    auto frames = grid->collectionViewLayout()->itemFramesForWidth(360, 5);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0], (Rect { 20, 12, 100, 100 }));
    EXPECT_EQ(frames[2], (Rect { 240, 12, 100, 100 }));
    // The fourth item finds the first line full and starts the next, at 12 + 100 + 8 = 120.
    EXPECT_EQ(frames[3], (Rect { 20, 120, 100, 100 }));
    EXPECT_DOUBLE_EQ(grid->collectionViewLayout()->contentHeightForWidth(360, 5), 12 + 100 + 8 + 100 + 12);
    EXPECT_DOUBLE_EQ(grid->contentSize().height, 12 + 10 * 100 + 9 * 8 + 12);
}

TEST_F(UICollectionView, OnlyCellsInViewExistAndLeavingCellsAreReused)
{
    // Lines at 12, 120, 228, 336 start inside the first 400 points.
    EXPECT_EQ(shownItems(), (std::set<long> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    int before = made;
    grid->setContentOffset({ 0, 440 });
    EXPECT_EQ(*shownItems().begin(), 12);
    EXPECT_EQ(made, before + 0) << "cells that left were handed out again";
    EXPECT_EQ(grid->cellForItemAtIndexPath({ 0, 0 }), nullptr);
    EXPECT_NE(grid->cellForItemAtIndexPath({ 0, 12 }), nullptr);
}

TEST_F(UICollectionView, ScrollingAnItemToTheCentreStopsAtTheContentsEnds)
{
    struct Case {
        long item;
        // Centring item 0 would need 62 - 200 = -138, which is held at 0. Item 29 has its centre
        // at 1034 and would need 834, but the content is 1096 high and the offset stops at 1096 -
        // 400 = 696.
        double offset;
    };
    // Item 13 (line 4, centre 12 + 4 * 108 + 50 = 494) centres at 294; the first and last lines cannot.
    const Case cases[] = { { 13, 294 }, { 0, 0 }, { 29, 12 + 1000 + 72 + 12 - 400 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        grid->scrollToItemAtIndexPath({ 0, c.item }, CollectionViewScrollPosition::CenteredVertically, false);
        EXPECT_DOUBLE_EQ(grid->contentOffset().y, c.offset);
        EXPECT_NE(grid->cellForItemAtIndexPath({ 0, c.item }), nullptr);
    }
}

TEST_F(UICollectionView, TapsSelectItemsUnlessTouchesAreOff)
{
    vyra::testing::UIDriver driver(window, &env);
    // x 250 falls in the third column (240 to 340) and y 150 in the second line (120 to 220),
    // which makes item 5.
    driver.tapAt({ 250, 150 });
    EXPECT_EQ(source->selected, (std::vector<long> { 5 }));
    driver.tapAt({ 125, 150 }); // between two items
    EXPECT_EQ(source->selected.size(), 1u);
    grid->setUserInteractionEnabled(false);
    // This point lies inside item 0, so only the disabled interaction keeps it from being
    // selected.
    driver.tapAt({ 50, 50 });
    EXPECT_EQ(source->selected.size(), 1u);
}
