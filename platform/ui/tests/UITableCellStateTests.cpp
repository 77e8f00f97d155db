#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

using Log = std::vector<std::string>;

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
    RecordingCell(std::shared_ptr<Log> log)
        : TableViewCell(TableViewCellStyle::Default, "r")
        , m_log(std::move(log))
    {
    }
    void willTransitionToState(unsigned state) override
    {
        TableViewCell::willTransitionToState(state);
        m_log->push_back(textLabel()->text() + " will " + stateName(state));
    }
    void didTransitionToState(unsigned state) override
    {
        TableViewCell::didTransitionToState(state);
        m_log->push_back(textLabel()->text() + " did " + stateName(state));
    }

private:
    std::shared_ptr<Log> m_log;
};

class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::vector<std::string> titles;
    std::vector<IndexPath> committed;
    std::vector<IndexPath> selected;
    std::set<std::string> notEditable;
    std::set<std::string> insertStyle;

    long tableViewNumberOfRowsInSection(TableView&, long) override { return static_cast<long>(titles.size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& p) override
    {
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
        return insertStyle.count(titles[static_cast<size_t>(p.row)]) ? TableViewCellEditingStyle::Insert
                                                                     : TableViewCellEditingStyle::Delete;
    }
    std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
        TableView&, const IndexPath&) override
    {
        return "Remove";
    }
    void tableViewCommitEditingStyleForRowAtIndexPath(
        TableView& table, TableViewCellEditingStyle style, const IndexPath& p) override
    {
        if (style != TableViewCellEditingStyle::Delete)
            return;
        committed.push_back(p);
        titles.erase(titles.begin() + p.row);
        table.deleteRowsAtIndexPaths({ p }, TableViewRowAnimation::Automatic);
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& p) override { selected.push_back(p); }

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
        driver.settle();
        rows->take();
    }

    vyra::testing::TaskEnvironment environment;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect(0, 0, 320, 568), TableViewStyle::Plain);
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    vyra::testing::UIDriver driver { window, &environment };
};

}

TEST_F(CellStateTests, EditingTellsEveryVisibleCellBeforeAndAfterItsChange)
{
    table->setEditing(true, true);
    EXPECT_EQ(rows->take(), (Log { "Ann will edit", "Bob will edit", "Cy will edit" }));
    EXPECT_TRUE(table->cellForRowAtIndexPath({ 0, 0 })->isEditing());
    // Animated: the change completes on the clock.
    environment.advance(TableViewCell::kStateTransitionDuration);
    EXPECT_EQ(rows->take(), (Log { "Ann did edit", "Bob did edit", "Cy did edit" }));

    // Not animated: both at once. Setting the same state again tells nobody.
    table->setEditing(false, false);
    EXPECT_EQ(rows->take(),
        (Log { "Ann will default", "Ann did default", "Bob will default", "Bob did default", "Cy will default",
            "Cy did default" }));
    table->setEditing(false, false);
    EXPECT_TRUE(rows->take().empty());
}

TEST_F(CellStateTests, DeleteConfirmationShowsHidesAndCommitsTheRowItBelongsTo)
{
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 1 });
    EXPECT_EQ(rows->take(), Log { "Bob will delete" });
    environment.advance(TableViewCell::kStateTransitionDuration);
    EXPECT_EQ(rows->take(), Log { "Bob did delete" });
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), (IndexPath { 0, 1 }));
    EXPECT_TRUE(table->cellForRowAtIndexPath({ 0, 1 })->showingDeleteConfirmation());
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
    EXPECT_EQ(rows->take().front(), "Cy will default");
}

TEST_F(CellStateTests, OnlyEditableDeleteRowsShowAConfirmationAndOnlyOneAtATime)
{
    rows->notEditable = { "Ann" };
    rows->insertStyle = { "Cy" };
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 0 }, false);
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 2 }, false);
    EXPECT_TRUE(rows->take().empty());
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());

    rows->insertStyle.clear();
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 1 }, false);
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 1 }, false);
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 2 }, false);
    EXPECT_EQ(rows->take(),
        (Log { "Bob will delete", "Bob did delete", "Bob will default", "Bob did default", "Cy will delete",
            "Cy did delete" }));
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), (IndexPath { 0, 2 }));
}

TEST_F(CellStateTests, ANewTransitionCompletesTheRunningOneFirst)
{
    table->showDeleteConfirmationForRowAtIndexPath({ 0, 0 }, true);
    table->hideDeleteConfirmation(true);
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
    ASSERT_GE(log.size(), 4u);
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
    EXPECT_EQ(log[0], "Bob will default");
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
    for (auto& cell : table->visibleCells()) {
        EXPECT_FALSE(cell->showingDeleteConfirmation());
        EXPECT_EQ(cell->deleteConfirmationButton(), nullptr);
    }
}
