/*
 * Checks how icons loaded on demand reach table cells when several cells show the same row. The
 * fixture makes a row marked for lazy loading, cells that show it, and a load function that counts
 * its runs. Tests request loads, drain the task environment, then compare the count and the icon
 * each cell shows.
 */
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LazyIconLoader.h"
#include "platform/ui/ListTableCell.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vyra;

namespace {

class LazyIconLoaderTest : public ::testing::Test {
protected:
    SpecifierPtr lazyRow()
    {
        auto row = Specifier::create("Row", nullptr, {}, {}, {}, CellType::Link);
        row->setProperty(SpecifierKey::kLazyIconLoading, true);
        return row;
    }
    std::shared_ptr<ListTableCell> cellShowing(const SpecifierPtr& row)
    {
        auto cell = std::make_shared<ListTableCell>();
        // Ties the cell to the row, so it counts as showing that row when the icon arrives.
        cell->refreshCellContentsWithSpecifier(row, Value());
        return cell;
    }
    // The returned function holds the icon by value but points at the fixture for its counter,
    // which is atomic so the count holds on whichever thread a load runs.
    LazyIconLoader::Load countedLoad(ImagePtr icon)
    {
        return [this, icon] {
            ++m_loads;
            return icon;
        };
    }
    static ImagePtr shownIcon(const std::shared_ptr<ListTableCell>& cell)
    {
        // The cell may have no image view yet; that counts as showing no icon.
        auto view = cell->imageViewIfCreated();
        return view ? view->image() : nullptr;
    }

    vyra::testing::TaskEnvironment environment;
    std::atomic<int> m_loads { 0 };
    ImagePtr m_icon = Image::solid(Color::whiteColor(), Size { 4, 4 }, 1);
};

// A list that reloads while an icon loads shows the row in a new cell: the icon goes there, and the row is
// loaded once.
TEST_F(LazyIconLoaderTest, ALoadInFlightEndsInTheCellThatShowsTheRowLast)
{
    struct Case {
        const char* name;
        bool firstCellKept;
    };
    const Case cases[] = {
        { "the first cell still exists, showing the same row", true },
        { "the first cell is gone", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_loads = 0;
        auto row = lazyRow();
        auto first = cellShowing(row);
        LazyIconLoader::loadIconForCell(first, row, countedLoad(m_icon));
        // The environment has not run since the first request, so that load is still pending when
        // the second cell asks for the same row.
        auto second = cellShowing(row);
        LazyIconLoader::loadIconForCell(second, row, countedLoad(m_icon));
        if (!c.firstCellKept)
            first.reset();
        environment.runUntilIdle();

        // The second request joined the pending load instead of starting its own.
        EXPECT_EQ(m_loads, 1);
        EXPECT_EQ(shownIcon(second), m_icon);
        if (first) {
            EXPECT_EQ(shownIcon(first), nullptr);
        }
    }
}

TEST_F(LazyIconLoaderTest, ALoadWithoutAnIconLetsTheNextCellTryAgain)
{
    auto row = lazyRow();
    auto cell = cellShowing(row);
    // This load succeeds in running but yields no icon.
    LazyIconLoader::loadIconForCell(cell, row, countedLoad(nullptr));
    environment.runUntilIdle();
    EXPECT_EQ(shownIcon(cell), nullptr);

    auto again = cellShowing(row);
    LazyIconLoader::loadIconForCell(again, row, countedLoad(m_icon));
    environment.runUntilIdle();
    // Two runs show that an empty result does not mark the row as loaded.
    EXPECT_EQ(m_loads, 2);
    EXPECT_EQ(shownIcon(again), m_icon);
}

}
