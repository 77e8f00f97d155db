/*
 * Plays a script's two steps on a table row, a swipe to uncover its action and a tap to run it.
 * One object serves the table as data source and delegate, and notes which rows were stopped or
 * selected. The test runs the lines through the command runner and then reads those notes and what
 * the driver sees on screen.
 */
#include "LauncherFixture.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

using namespace vyra;
using namespace vyra::launcher;

namespace {

// Two rows; "Bob" has a swipe action "Stop".
class StopRows : public TableViewDataSource, public TableViewDelegate {
public:
    long tableViewNumberOfRowsInSection(TableView&, long) override { return 2; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        auto cell = std::make_shared<TableViewCell>();
        cell->textLabel()->setText(path.row == 0 ? "Ann" : "Bob");
        return cell;
    }
    std::vector<TableViewRowActionPtr> tableViewEditActionsForRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        // "Ann" in row 0 gets an empty list, so the action can only come from "Bob".
        if (path.row != 1)
            return {};
        // The handler keeps a plain pointer to this object, so the rows must outlive the action;
        // the test holds them to its end.
        return { TableViewRowAction::create(TableViewRowActionStyle::Normal, "Stop",
            [this](TableViewRowAction&, const IndexPath& row) { stopped.push_back(row.row); }) };
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& path) override { selected.push_back(path.row); }
    std::vector<long> stopped;
    std::vector<long> selected;
};

}

// What a script does with a row's swipe actions: "swipe left "ROW TEXT"", then "tap "ACTION"".
TEST(SwipeActionScript, ASwipedRowShowsItsActionAndATapRunsIt)
{
    vyra::testing::TaskEnvironment environment;
    auto window = std::make_shared<Window>(Rect(0, 0, 375, 667));
    auto table = std::make_shared<TableView>(Rect(0, 0, 375, 667), TableViewStyle::Plain);
    auto rows = std::make_shared<StopRows>();
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    window->makeKeyAndVisible();
    vyra::testing::UIDriver driver(window, &environment);
    driver.settle();
    vyra::launcher::testing::CommandRunner runner(driver, environment);
    ASSERT_TRUE(runner.run("swipe left \"Bob\"").ok());
    EXPECT_TRUE(driver.isShowing("Stop"));
    // The swipe must not count as a tap on the row.
    EXPECT_TRUE(rows->selected.empty());
    ASSERT_TRUE(runner.run("tap \"Stop\"").ok());
    // One entry, for row 1: the handler ran once and was given the swiped row.
    EXPECT_EQ(rows->stopped, (std::vector<long> { 1 }));
    // Running the action also puts its button away.
    EXPECT_FALSE(driver.isShowing("Stop"));
}
