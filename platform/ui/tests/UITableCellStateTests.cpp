/*
 * Checks how a table's cells pass through the edit and delete confirmation states, and what taps,
 * swipes and row actions do on the way. The cells write their will and did notices into one log
 * shared with the data source, so the order across rows can be compared as plain text. The fixture
 * puts three rows in a window, settles it and empties the log before a test begins. Taking the log
 * empties it, so an expectation covers what happened since the previous take. Animated changes
 * finish when the environment's clock moves on, which is why many steps advance or settle before
 * looking again.
 */
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

#include <map>

using namespace vyra;

namespace {

using Log = std::vector<std::string>;

// The default state is matched as a whole value, then the two flags are tested one by one. Both
// flags give "edit+delete", the delete flag alone gives "delete", and a mask with neither flag
// that is not the default gives an empty string.
std::string stateName(unsigned state)
{
    if (state == TableViewCellStateMask::kDefault)
        return "default";
    std::string name;
    if (state & TableViewCellStateMask::kShowingEditControl)
        name += "edit";
    if (state & TableViewCellStateMask::kShowingDeleteConfirmation)
        name += name.empty() ? "delete" : "+delete";
    return name;
}

// Records its transitions as "<row title> will|did <state>".
class RecordingCell : public TableViewCell {
public:
    // The identifier "r" must match the one Rows dequeues with, or a cell put aside for reuse
    // would not be found again.
    RecordingCell(std::shared_ptr<Log> log)
        : TableViewCell(TableViewCellStyle::Default, "r")
        , m_log(std::move(log))
    {
    }
    void willTransitionToState(unsigned state) override
    {
        // The base class runs before the entry is written. The title is read at the moment of the
        // call, so an entry names the row the cell shows then, not the row it was first made for.
        TableViewCell::willTransitionToState(state);
        m_log->push_back(textLabel()->text() + " will " + stateName(state));
    }
    void didTransitionToState(unsigned state) override
    {
        TableViewCell::didTransitionToState(state);
        m_log->push_back(textLabel()->text() + " did " + stateName(state));
    }

private:
    // Shared with Rows, so entries of different cells land in one sequence and the log lives as
    // long as a cell that writes to it.
    std::shared_ptr<Log> m_log;
};

// Data source and delegate in one. Its settings are keyed by row title instead of index, so they
// stay with their row when rows above it are removed.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::vector<std::string> titles;
    std::vector<IndexPath> committed;
    std::vector<IndexPath> selected;
    // Titles that may not be edited; with the set empty, the editable check passes for all rows.
    std::set<std::string> notEditable;
    std::set<std::string> insertStyle;
    std::set<std::string> noStyle;
    // Swipe actions by row title; a row without any shows the delete confirmation.
    std::map<std::string, std::vector<std::pair<TableViewRowActionStyle, std::string>>> actions;
    std::vector<std::string> acted;

    long tableViewNumberOfRowsInSection(TableView&, long) override { return static_cast<long>(titles.size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& p) override
    {
        // A reused cell is already a recording one with the same log, so it needs a new title and
        // nothing else.
        auto cell = table.dequeueReusableCellWithIdentifier("r");
        if (!cell)
            cell = std::make_shared<RecordingCell>(log);
        cell->textLabel()->setText(titles[static_cast<size_t>(p.row)]);
        return cell;
    }
    bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath& p) override
    {
        return !notEditable.count(titles[static_cast<size_t>(p.row)]);
    }
    TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView&, const IndexPath& p) override
    {
        const auto& title = titles[static_cast<size_t>(p.row)];
        // This set is looked at first, so a title in both sets gets None. A title in neither gets
        // Delete, which is what the confirmation tests rely on.
        if (noStyle.count(title))
            return TableViewCellEditingStyle::None;
        return insertStyle.count(title) ? TableViewCellEditingStyle::Insert : TableViewCellEditingStyle::Delete;
    }
    std::vector<TableViewRowActionPtr> tableViewEditActionsForRowAtIndexPath(TableView&, const IndexPath& p) override
    {
        std::vector<TableViewRowActionPtr> made;
        // Looked up with find because indexing the map would add an empty entry for a row that was
        // merely asked about.
        auto it = actions.find(titles[static_cast<size_t>(p.row)]);
        if (it == actions.end())
            return made;
        for (const auto& [style, title] : it->second) {
            // The handler turns the index path it is given into a title when it runs, not when the
            // action is made. It holds a plain pointer to this object, which therefore has to
            // outlive the actions.
            made.push_back(
                TableViewRowAction::create(style, title, [this](TableViewRowAction& action, const IndexPath& row) {
                    acted.push_back(action.title() + " " + titles[static_cast<size_t>(row.row)]);
                }));
        }
        return made;
    }
    std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
        TableView&, const IndexPath&) override
    {
        return "Remove";
    }
    void tableViewCommitEditingStyleForRowAtIndexPath(
        TableView& table, TableViewCellEditingStyle style, const IndexPath& p) override
    {
        // Other styles leave the titles and the table as they are.
        if (style != TableViewCellEditingStyle::Delete)
            return;
        committed.push_back(p);
        // The title goes before the table is told, because the table compares the announced change
        // with the data source. Committing row 2 of three leaves two titles, which agrees with
        // three rows less one deletion.
        titles.erase(titles.begin() + p.row);
        table.deleteRowsAtIndexPaths({ p }, TableViewRowAnimation::Automatic);
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& p) override { selected.push_back(p); }

    // Clears the shared vector in place. Putting a new vector in its stead would leave existing
    // cells writing to the old one.
    Log take()
    {
        Log out = *log;
        log->clear();
        return out;
    }
};

class CellStateTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        rows->titles = { "Ann", "Bob", "Cy" };
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        window->makeKeyAndVisible();
        // Settling gets the cells on screen; the take that follows drops whatever they logged
        // meanwhile, so a test starts from an empty log.
        driver.settle();
        rows->take();
    }

    // Declared ahead of the driver, which is built from its address and the window. Members are
    // built in order of declaration and destroyed in reverse.
    vyra::testing::TaskEnvironment environment;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect(0, 0, 320, 568), TableViewStyle::Plain);
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    vyra::testing::UIDriver driver { window, &environment };

    // What a script's "swipe left "TEXT"" does: a third of a second's flick over two thirds of the width.
    Status swipeLeft(long row, double distance = 320.0 * 2 / 3)
    {
        Rect r = table->rectForRowAtIndexPath({ 0, row });
        // Speed times duration gives the distance: by default 640 points a second for a third of a
        // second, about 213 points to the left. The status returned is the fling's own, taken
        // before settling.
        auto status = driver.fling({ r.midX(), r.midY() }, { -distance * 3, 0 }, 1.0 / 3);
        driver.settle();
        return status;
    }
};

}

TEST_F(CellStateTests, EditingTellsEveryVisibleCellBeforeAndAfterItsChange)
{
    table->setEditing(true, true);
    // The three will entries stand together because the animated change leaves the second half
    // pending. The cell already answers that it is editing at this stage, before its did notice.
    EXPECT_EQ(rows->take(), (Log { "Ann will edit", "Bob will edit", "Cy will edit" }));
    EXPECT_TRUE(table->cellForRowAtIndexPath({ 0, 0 })->isEditing());
    // Animated: the change completes on the clock.
    environment.advance(TableViewCell::kStateTransitionDuration);
    EXPECT_EQ(rows->take(), (Log { "Ann did edit", "Bob did edit", "Cy did edit" }));

    // Not animated: both at once. Setting the same state again tells nobody.
    table->setEditing(false, false);
    // Without animation a cell goes through both halves before the next one starts, so the entries
    // come in pairs by row.
    EXPECT_EQ(rows->take(),
        (Log { "Ann will default", "Ann did default", "Bob will default", "Bob did default", "Cy will default",
            "Cy did default" }));
    table->setEditing(false, false);
    EXPECT_TRUE(rows->take().empty());
}

TEST_F(CellStateTests, DeleteConfirmationShowsHidesAndCommitsTheRowItBelongsTo)
{
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 1 });
    // Showing without the second argument is animated, so the did entry is absent until the clock
    // has advanced.
    EXPECT_EQ(rows->take(), Log { "Bob will delete" });
    environment.advance(TableViewCell::kStateTransitionDuration);
    EXPECT_EQ(rows->take(), Log { "Bob did delete" });
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), (IndexPath { 0, 1 }));
    EXPECT_TRUE(table->cellForRowAtIndexPath({ 0, 1 })->showingDeleteConfirmation());
    // The pattern holds the row and the button beneath it, so a "Remove" shown under a different
    // row would not match.
    EXPECT_NE(driver.screenText().find("Row \"Bob\"\n    Button \"Remove\""), std::string::npos) << driver.screenText();

    // A tap on another row only puts the confirmation away.
    EXPECT_TRUE(driver.tap("Ann").ok());
    EXPECT_TRUE(rows->selected.empty());
    EXPECT_EQ(rows->take(), Log { "Bob will default" });
    driver.settle();
    EXPECT_EQ(rows->take(), Log { "Bob did default" });
    EXPECT_FALSE(driver.isShowing("Remove"));

    // Confirming deletes the row through the data source.
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 2 }, false);
    EXPECT_EQ(rows->take(), (Log { "Cy will delete", "Cy did delete" }));
    EXPECT_TRUE(driver.tap("Remove").ok());
    EXPECT_EQ(rows->committed, (std::vector<IndexPath> { { 0, 2 } }));
    EXPECT_EQ(rows->titles, (std::vector<std::string> { "Ann", "Bob" }));
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
    // Looks at the first entry alone: the cell leaves the confirmation state before anything else
    // is reported for the deletion.
    EXPECT_EQ(rows->take().front(), "Cy will default");
}

TEST_F(CellStateTests, OnlyEditableDeleteRowsShowAConfirmationAndOnlyOneAtATime)
{
    rows->notEditable = { "Ann" };
    rows->insertStyle = { "Cy" };
    // Ann is refused because she is not editable, Cy because his style is Insert. Neither call
    // logs anything or sets the confirmation's index path.
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 0 }, false);
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 2 }, false);
    EXPECT_TRUE(rows->take().empty());
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());

    rows->insertStyle.clear();
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 1 }, false);
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 1 }, false);
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 2 }, false);
    // Three calls give six entries: the second call for Bob adds nothing, and the call for Cy
    // first takes Bob back to default, both halves, before Cy starts.
    EXPECT_EQ(rows->take(),
        (Log { "Bob will delete", "Bob did delete", "Bob will default", "Bob did default", "Cy will delete",
            "Cy did delete" }));
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), (IndexPath { 0, 2 }));
}

TEST_F(CellStateTests, ANewTransitionCompletesTheRunningOneFirst)
{
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 0 }, true);
    table->hideDeleteConfirmation(true);
    // The clock has not moved between the two calls, yet "did delete" is there: starting the
    // second transition finishes the first, so a will is followed by its did before the next will
    // of that cell.
    EXPECT_EQ(rows->take(), (Log { "Ann will delete", "Ann did delete", "Ann will default" }));
    environment.advance(TableViewCell::kStateTransitionDuration);
    EXPECT_EQ(rows->take(), Log { "Ann did default" });
    // The first transition's timer, firing late, does not report again.
    environment.advance(1);
    EXPECT_TRUE(rows->take().empty());
}

TEST_F(CellStateTests, ConfirmationWhileEditingAddsToTheEditStateAndEndsWithEditing)
{
    table->setEditing(true, false);
    rows->take();
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 0 }, false);
    EXPECT_EQ(rows->take(), (Log { "Ann will edit+delete", "Ann did edit+delete" }));
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 0 })->stateMask(),
        TableViewCellStateMask::kShowingEditControl | TableViewCellStateMask::kShowingDeleteConfirmation);

    table->setEditing(false, false);
    auto log = rows->take();
    // Guards the four reads below; entries for the other rows may follow and are not compared.
    ASSERT_GE(log.size(), 4u);
    // The flags are dropped in two steps. Ann goes from edit+delete back to edit, completes that,
    // and then goes from edit to default.
    EXPECT_EQ((Log { log[0], log[1], log[2], log[3] }),
        (Log { "Ann will edit", "Ann did edit", "Ann will default", "Ann did default" }));
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
}

TEST_F(CellStateTests, AReloadPutsTheConfirmationAwayBeforeTheCellIsReused)
{
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 1 }, false);
    rows->take();
    table->reloadData();
    auto log = rows->take();
    ASSERT_FALSE(log.empty());
    // The entry still carries Bob's title, which shows that the cell was reset before a reload
    // could give it another row's text.
    EXPECT_EQ(log[0], "Bob will default");
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
    // Goes through the visible cells instead of asking for row 1, since after a reload Bob's old
    // cell may be showing a different row.
    for (auto& cell : table->visibleCells()) {
        EXPECT_FALSE(cell->showingDeleteConfirmation());
        EXPECT_EQ(cell->deleteConfirmationButton(), nullptr);
    }
}

TEST_F(CellStateTests, ASwipeToTheLeftShowsTheConfirmationAndSelectsNothing)
{
    ASSERT_TRUE(swipeLeft(1).ok());
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), (IndexPath { 0, 1 }));
    EXPECT_TRUE(rows->selected.empty());
    EXPECT_TRUE(driver.isShowing("Remove"));
    // A short sideways move is a tap, as before.
    table->hideDeleteConfirmation(false);
    // Half the swipe distance is too short to count as a swipe, so the same gesture selects row 2
    // and shows no confirmation.
    ASSERT_TRUE(swipeLeft(2, TableView::kSwipeDistance / 2).ok());
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
    EXPECT_EQ(rows->selected, (std::vector<IndexPath> { { 0, 2 } }));
}

TEST_F(CellStateTests, SwipeActionsShowInOrderAndTheTappedOneActsOnItsRow)
{
    // A row whose editing style is none still shows its actions (an outbox's "Stop").
    rows->noStyle = { "Bob" };
    rows->actions["Bob"]
        = { { TableViewRowActionStyle::Normal, "Stop" }, { TableViewRowActionStyle::Destructive, "Drop" } };
    ASSERT_TRUE(swipeLeft(1).ok());
    auto cell = table->cellForRowAtIndexPath({ 0, 1 });
    ASSERT_EQ(cell->swipeButtons().size(), 2u);
    // The first action stands at the right end.
    EXPECT_GT(cell->swipeButtons()[0]->frame().origin.x, cell->swipeButtons()[1]->frame().origin.x);
    // The colour follows the action's style: the Normal one is grey and the Destructive one red.
    EXPECT_EQ(cell->swipeButtons()[0]->backgroundColor(), Color::rgb255(199, 199, 204));
    EXPECT_EQ(cell->swipeButtons()[1]->backgroundColor(), Color::rgb255(255, 59, 48));
    EXPECT_FALSE(driver.isShowing("Remove"));

    // Rows above it going away leave the action on the row the cell shows now.
    rows->titles.erase(rows->titles.begin());
    // The title has already been erased, so the table and the data source agree on two rows. Bob
    // moves from row 1 to row 0 while his buttons are showing.
    table->deleteRowsAtIndexPaths({ { 0, 0 } }, TableViewRowAnimation::None);
    driver.settle();
    ASSERT_TRUE(driver.tap("Stop").ok());
    // The handler has to be given row 0 by now. With the index from the time of the swipe, 1, it
    // would have recorded "Stop Cy".
    EXPECT_EQ(rows->acted, (std::vector<std::string> { "Stop Bob" }));
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
    EXPECT_FALSE(driver.isShowing("Drop"));
    EXPECT_TRUE(rows->committed.empty());

    // No actions and no delete style: a swipe shows nothing.
    rows->actions.clear();
    ASSERT_TRUE(swipeLeft(0).ok());
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
    // While editing a swipe does nothing either.
    table->setEditing(true, false);
    // Row 1 is Cy, whose style is Delete and who could be swiped otherwise, so it is the editing
    // mode that stops the gesture here.
    ASSERT_TRUE(swipeLeft(1).ok());
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
}
