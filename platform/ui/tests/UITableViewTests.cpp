/*
 * Checks that a table view keeps its cells, selection, scroll position and row heights in step
 * with its data source. The source is a plain list of sections that counts how often it is asked
 * for a cell, which shows how much work an update or a scroll causes. In the update tests the list
 * is changed first and the table told afterwards, because the table holds the announced change
 * against the new counts. Titles are then read back from the visible cells, so the comparison is
 * with what is shown and not with the list itself.
 */
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class ListSource : public TableViewDataSource {
public:
    std::vector<std::vector<std::string>> sections;
    // Counts requests, not new objects: it goes up before the reuse queue is tried, so a reused
    // cell counts as well.
    int cellsMade = 0;
    long numberOfSectionsInTableView(TableView&) override { return static_cast<long>(sections.size()); }
    long tableViewNumberOfRowsInSection(TableView&, long s) override
    {
        return static_cast<long>(sections[static_cast<size_t>(s)].size());
    }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& p) override
    {
        ++cellsMade;
        auto cell = table.dequeueReusableCellWithIdentifier("c");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "c");
        cell->textLabel()->setText(sections[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)]);
        return cell;
    }
};

std::vector<std::string> visibleTitles(const TableView& table)
{
    std::vector<std::string> out;
    // Relies on the table having a cell for the index paths it reports as visible, since the cell
    // is used without a null check.
    for (auto& p : table.indexPathsForVisibleRows())
        out.push_back(table.cellForRowAtIndexPath(p)->textLabel()->text());
    return out;
}

}

TEST(UITableView, BatchUpdatesKeepCellsOfUnchangedRowsAndAskOnlyForNewOnes)
{
    vyra::testing::TaskEnvironment env;
    auto source = std::make_shared<ListSource>();
    source->sections = { { "a", "b", "c" }, { "x" } };
    auto table = std::make_shared<TableView>(Rect(0, 0, 320, 480), TableViewStyle::Plain);
    table->setDataSource(source);
    table->reloadData();
    // Three rows and one row; at 44 points apiece they need 176 of the 480 points, so the whole
    // list is visible and has cells.
    EXPECT_EQ(source->cellsMade, 4);
    // Kept to compare by pointer later: an equal title would not prove that the cell itself
    // survived.
    auto cellB = table->cellForRowAtIndexPath({ 0, 1 });
    table->selectRowAtIndexPath(IndexPath { 0, 2 }, false, TableViewScrollPosition::None);

    // Delete "a", insert "n" at the end of section 0, reload "x".
    source->sections = { { "b", "c", "n" }, { "X" } };
    // The changes are judged together at the end of the batch. Alone, the deletion would leave two
    // rows in section 0 where the source already has three; with the insertion it is 3 - 1 + 1 =
    // 3.
    table->beginUpdates();
    table->deleteRowsAtIndexPaths({ { 0, 0 } }, TableViewRowAnimation::Fade);
    // Row 2 is a position in the list after the update, where "n" follows "b" and "c".
    table->insertRowsAtIndexPaths({ { 0, 2 } }, TableViewRowAnimation::Fade);
    table->reloadRowsAtIndexPaths({ { 1, 0 } }, TableViewRowAnimation::Fade);
    table->endUpdates();
    // Four requests from the first load and two more, for "n" and for the reloaded "X". Rows "b"
    // and "c" keep their cells.
    EXPECT_EQ(source->cellsMade, 6);
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 0 }), cellB);
    EXPECT_EQ(visibleTitles(*table), (std::vector<std::string> { "b", "c", "n", "X" }));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 1 })); // "c" stays selected
    EXPECT_EQ(table->inconsistentUpdateCount(), 0u);

    // Sections: insert one at the front.
    source->sections.insert(source->sections.begin(), { "new" });
    table->insertSections({ 0 }, TableViewRowAnimation::Automatic);
    EXPECT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(visibleTitles(*table), (std::vector<std::string> { "new", "b", "c", "n", "X" }));
}

TEST(UITableView, AnUpdateThatDisagreesWithTheDataSourceReloadsInsteadOfCorrupting)
{
    vyra::testing::TaskEnvironment env;
    SystemConsoleLog::clearRecentLines();
    auto source = std::make_shared<ListSource>();
    source->sections = { { "a", "b" } };
    auto table = std::make_shared<TableView>(Rect(0, 0, 320, 480), TableViewStyle::Plain);
    table->setDataSource(source);
    table->reloadData();
    // The data source gained two rows but only one insertion is announced.
    source->sections = { { "a", "b", "c", "d" } };
    table->insertRowsAtIndexPaths({ { 0, 2 } }, TableViewRowAnimation::Automatic);
    // The table expects 2 + 1 = 3 rows and finds 4. It counts the mismatch and reloads, so the
    // four titles below are right in spite of the wrong announcement.
    EXPECT_EQ(table->inconsistentUpdateCount(), 1u);
    EXPECT_EQ(visibleTitles(*table), (std::vector<std::string> { "a", "b", "c", "d" }));
    // Deleting a row that does not exist is caught the same way.
    table->deleteRowsAtIndexPaths({ { 0, 9 } }, TableViewRowAnimation::Automatic);
    // The source did not change this time; row 9 simply lies outside the four rows, which stay as
    // they were.
    EXPECT_EQ(table->inconsistentUpdateCount(), 2u);
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
}

TEST(UITableView, OnlyVisibleRowsHaveCellsAndScrollingReusesThem)
{
    vyra::testing::TaskEnvironment env;
    auto source = std::make_shared<ListSource>();
    source->sections.resize(1);
    for (int i = 0; i < 50; ++i)
        source->sections[0].push_back("row " + std::to_string(i));
    auto table = std::make_shared<TableView>(Rect(0, 0, 320, 440), TableViewStyle::Plain);
    table->setDataSource(source);
    table->reloadData();
    // The table is 440 points high and a row 44, so exactly ten rows fit.
    EXPECT_EQ(table->visibleCells().size(), 10u);
    EXPECT_EQ(table->contentSize().height, 50 * 44);
    // Moves by one full screen, which brings rows 10 to 19 into view.
    table->dragBy(0, 440);
    EXPECT_EQ(visibleTitles(*table).front(), "row 10");
    EXPECT_EQ(table->visibleCells().size(), 10u);
    // Far more than the content allows: the offset stops at 2200 - 440 = 1760, where the last row
    // touches the bottom edge.
    table->dragBy(0, 100000);
    EXPECT_EQ(table->contentOffset().y, 50 * 44 - 440);
    EXPECT_EQ(visibleTitles(*table).back(), "row 49");
    // Three screens of ten rows. The long drag must not ask for cells of the rows it jumps over.
    EXPECT_LE(source->cellsMade, 30);
}

// Rows of automatic height are drawn at the estimate, or at the standard height without one; a fixed height wins.
TEST(UITableView, AutomaticRowHeightTakesTheEstimate)
{
    vyra::testing::TaskEnvironment env;
    // An estimate of 0 stands for no estimate, and the expected height is then the standard 44.
    struct Case {
        const char* name;
        double rowHeight;
        double estimate;
        double drawn;
    };
    const Case cases[] = {
        { "estimate", kTableViewAutomaticDimension, 80, 80 },
        { "no estimate", kTableViewAutomaticDimension, 0, 44 },
        { "fixed", 60, 80, 60 },
    };
    for (auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto source = std::make_shared<ListSource>();
        source->sections = { { "a", "b" } };
        auto table = std::make_shared<TableView>(Rect(0, 0, 320, 480), TableViewStyle::Plain);
        table->setRowHeight(item.rowHeight);
        table->setEstimatedRowHeight(item.estimate);
        table->setDataSource(source);
        table->reloadData();
        table->layoutIfNeeded();
        EXPECT_EQ(table->rectForRowAtIndexPath({ 0, 1 }).height(), item.drawn);
        EXPECT_EQ(visibleTitles(*table), (std::vector<std::string> { "a", "b" }));
    }
}
