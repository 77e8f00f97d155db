// The mailbox list on a store filled from portal fixtures: rows of each mailbox, deferred reloads, deleting by
// swipe and by multiple selection, the detail column, and announcements read.
#include "feedback/core/net/PLXNetworkActivityIndicator.h"
#include "feedback/ui/PLXEmptyViewController.h"
#include "feedback/ui/PLXProjectListViewController.h"
#include "feedback/ui/mailbox/PLXInboxItemsViewController.h"
#include "feedback/ui/mailbox/PLXOutboxItemCell.h"
#include "feedback/ui/summary/uPLXSummaryViewController.h"
#include "feedback/ui/tests/MailboxFixture.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewRenderer.h"

namespace {

// Tests append the response's id and ".json" to get the full path of a delete.
constexpr const char* kDeletePath = "/sp/feedback/form_responses/";

class MailboxListTest : public MailboxTest {
protected:
    // Opens the mailbox at that row of the project list, as a tap on the row does (two columns).
    std::shared_ptr<PLXInboxItemsViewController> openMailbox(long row)
    {
        // The tablet layout keeps the project list's column and the detail column side by side.
        // Every call builds a new root, so a test looping over mailboxes starts each case with a
        // fresh list, and m_list refers to the latest one.
        showRoot(true);
        auto projects
            = std::dynamic_pointer_cast<PLXProjectListViewController>(primaryStack()->viewControllers().front());
        EXPECT_TRUE(projects);
        // Rows of the project list stand for mailboxes: 0 is the combined inbox, 1 the drafts, 2
        // the submitted reports and 3 the outbox.
        projects->tableView()->userSelectRowAtIndexPath({ 0, row });
        settle();
        m_list = std::dynamic_pointer_cast<PLXInboxItemsViewController>(primaryStack()->topViewController());
        EXPECT_TRUE(m_list);
        return m_list;
    }
    struct Row {
        std::string title, area;
        bool unread = false;
        // The defaulted comparison lets a test compare whole vectors of rows, so a wrong order
        // fails as well as a wrong text.
        bool operator==(const Row&) const = default;
    };
    // Reads the rows by asking the controller for its count and cells directly, not by looking at
    // what is laid out, so rows outside the visible area count too. The outbox goes through the
    // same cast, so its cell has to remain a PLXInboxItemCell.
    std::vector<Row> rows()
    {
        std::vector<Row> shown;
        auto& table = *m_list->tableView();
        for (long row = 0; row < m_list->tableViewNumberOfRowsInSection(table, 0); ++row) {
            auto cell = std::dynamic_pointer_cast<PLXInboxItemCell>(
                m_list->tableViewCellForRowAtIndexPath(table, { 0, row }));
            // Unread has no text of its own in the cell; it is read from whether the marker image
            // is visible.
            shown.push_back(
                { cell->titleLabel()->text(), cell->areaLabel()->text(), !cell->unreadImageView()->isHidden() });
        }
        return shown;
    }
    std::vector<std::string> titles()
    {
        std::vector<std::string> shown;
        for (auto& row : rows())
            shown.push_back(row.title);
        return shown;
    }
    std::shared_ptr<PLXInboxItemsViewController> m_list;
};

// Four responses are spread over three mailboxes by stage and completion, and each list must show
// its own and none of the others. Drafts come newest first: id 12 is dated the 4th and id 11 the
// 3rd, so "Draft B" leads. The combined inbox holds no response, only the project's announcements
// and survey.
TEST_F(MailboxListTest, RowsOfEachMailbox)
{
    response(11, "Draft A");
    response(12, "Draft B");
    response(13, "Sent one", 0, true);
    response(14, "On its way", 2);
    struct Case {
        const char* name;
        long row;
        const char* cell;
        std::vector<Row> rows;
    } cases[] = {
        { "combined inbox", 0, "PLXMailboxItemCell",
            { { "Welcome", "Announcement", true }, { "Old news", "Announcement", false },
                { "Weekly survey", "Survey", true } } },
        { "drafts, newest first", 1, "PLXMailboxItemCell",
            { { "Draft B", "General", false }, { "Draft A", "General", false } } },
        { "submitted", 2, "PLXMailboxItemCell", { { "Sent one", "General", false } } },
        { "outbox", 3, "PLXOutboxItemCell", { { "On its way", "Uploading…", false } } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        openMailbox(c.row);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(m_list->navigationItem()->title(), m_list->inbox()->displayText());
        // A picture of each list to look at.
        auto folder = std::filesystem::path(::testing::TempDir()) / "mailboxes";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(vyra::ViewRenderer::renderPNG(*m_window, folder / (std::string(c.name) + ".png"), 1).ok());
        auto cell = m_list->tableViewCellForRowAtIndexPath(*m_list->tableView(), { 0, 0 });
        EXPECT_EQ(cell->reuseIdentifier(), c.cell);
        // The date is checked in the lists other than the outbox. The accessibility label must
        // differ from the visible text, so a change that reads out the short form fails here.
        if (c.row != 3) {
            auto item = std::dynamic_pointer_cast<PLXInboxItemCell>(cell);
            EXPECT_FALSE(item->dateLabel()->text().empty());
            EXPECT_NE(item->dateLabel()->accessibilityLabel(), item->dateLabel()->text());
        }
    }
}

// Noon UTC keeps the date on the 27th in zones from UTC-12 to just short of UTC+12, so the
// expected texts hold on machines set to most zones. A null value must give an empty text.
TEST_F(MailboxListTest, DatesUseTheShortAndLongStyles)
{
    auto date = Value(vyra::Date::fromUnixTime(1798372800)); // 2026-12-27T12:00:00Z
    EXPECT_EQ(PLXInboxItemsViewController::shortDateText(date), "12/27/26");
    EXPECT_EQ(PLXInboxItemsViewController::longDateText(date), "December 27, 2026");
    EXPECT_EQ(PLXInboxItemsViewController::shortDateText(Value()), "");
}

// While network activity is counted, a data change only sets needsUpdate. When the activity ends
// the drafts catch up, but the submitted list keeps its old rows and its flag until a stage change
// is posted.
TEST_F(MailboxListTest, ChangesDuringABurstWaitAndOnlyDraftsReloadWhenItEnds)
{
    struct Case {
        const char* name;
        long row;
        bool reloadsAtBurstEnd;
    } cases[] = { { "drafts", 1, true }, { "submitted", 2, false } };
    int64_t id = 20;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        openMailbox(c.row);
        // Sizes are compared with this starting count, because responses made for an earlier case
        // stay in the store.
        auto before = m_list->sortedInboxItems().size();
        PLXNetworkActivityIndicator::startActivity();
        // The new response is completed for the submitted case and open for the drafts, so it
        // belongs to the list on screen; otherwise an unchanged size would prove nothing about
        // waiting.
        response(++id, "New", 0, c.row == 2);
        m_data->notificationCenter().post(PLXLocalDataDidChangeNotification);
        settle();
        EXPECT_TRUE(m_list->needsUpdate());
        EXPECT_EQ(m_list->sortedInboxItems().size(), before);
        // Each start needs its matching end, or the burst would stay open for the next case.
        PLXNetworkActivityIndicator::endActivity();
        settle();
        EXPECT_EQ(m_list->needsUpdate(), !c.reloadsAtBurstEnd);
        EXPECT_EQ(m_list->sortedInboxItems().size(), before + (c.reloadsAtBurstEnd ? 1 : 0));
        // A stage change reloads any list.
        m_data->notificationCenter().post(PLXFormResponseUploadStatusChangeNotification);
        settle();
        EXPECT_FALSE(m_list->needsUpdate());
        EXPECT_EQ(m_list->sortedInboxItems().size(), before + 1);
    }
}

// A reload during editing would move rows under the user's selection, so the change is held back.
// No settle() stands between leaving edit mode and reading the titles: the reload has to happen
// within setEditing itself.
TEST_F(MailboxListTest, AChangeWhileEditingReloadsWhenEditingEnds)
{
    response(11, "Draft A");
    openMailbox(1);
    m_list->setEditing(true, false);
    EXPECT_FALSE(primaryStack()->isToolbarHidden());
    response(12, "Draft B");
    m_data->notificationCenter().post(PLXLocalDataDidChangeNotification);
    settle();
    EXPECT_EQ(titles(), std::vector<std::string> { "Draft A" });
    m_list->setEditing(false, false);
    EXPECT_TRUE(primaryStack()->isToolbarHidden());
    EXPECT_EQ(titles(), (std::vector<std::string> { "Draft B", "Draft A" }));
}

TEST_F(MailboxListTest, MultipleSelectionDeletesOnlyTheDraftsStillOpen)
{
    // Only 31 and 33 get an answer from the portal, as 32 must not be requested at all.
    m_portal.answer("DELETE", std::string(kDeletePath) + "31.json", TestPortal::json(200, "{}"));
    m_portal.answer("DELETE", std::string(kDeletePath) + "33.json", TestPortal::json(200, "{}"));
    response(31, "One");
    auto second = response(32, "Two");
    response(33, "Three");
    openMailbox(1);
    m_list->setEditing(true, false);
    EXPECT_FALSE(m_list->destructiveBarButtonItem()->isEnabled());
    // By their dates the rows are "Three", "Two", "One"; all three are selected, including the one
    // about to be completed.
    for (long row = 0; row < 3; ++row)
        m_list->tableView()->userSelectRowAtIndexPath({ 0, row });
    EXPECT_TRUE(m_list->destructiveBarButtonItem()->isEnabled());
    // Sent from elsewhere meanwhile; the list has not reloaded.
    second->setValueForKey(Value(true), "completed");
    // The state of each response is looked at again at this moment, not taken from when it was
    // selected. So "Two", completed since, is left out although its row is selected.
    m_list->destroySelectedItems(nullptr);
    // Checked before settle(): the rows go and editing ends at once, without waiting for the
    // portal.
    EXPECT_EQ(titles(), std::vector<std::string> { "Two" });
    EXPECT_FALSE(m_list->tableView()->isEditing());
    settle();
    EXPECT_EQ(m_portal.requestsTo(std::string(kDeletePath) + "31.json").size(), 1u);
    EXPECT_EQ(m_portal.requestsTo(std::string(kDeletePath) + "33.json").size(), 1u);
    EXPECT_TRUE(m_portal.requestsTo(std::string(kDeletePath) + "32.json").empty());
    // A deleted response leaves the store once the portal has accepted the delete, while 32 is
    // still found.
    EXPECT_FALSE(m_data->fetchEntityWithRemoteID("FormResponse", 31));
    EXPECT_TRUE(m_data->fetchEntityWithRemoteID("FormResponse", 32));
}

// A draft can be deleted, an upload can be stopped, and a submitted report offers nothing. "Stop"
// has the normal style and not the destructive one. For the submitted case the loop ends after the
// editable check, so its title and style are not compared.
TEST_F(MailboxListTest, SwipeActionsByMailbox)
{
    response(11, "Draft");
    response(14, "Going", 2);
    response(13, "Sent", 0, true);
    struct Case {
        const char* name;
        long row;
        bool editable;
        std::string title;
        vyra::TableViewRowActionStyle style;
    } cases[] = {
        { "drafts", 1, true, "Delete", vyra::TableViewRowActionStyle::Destructive },
        { "submitted", 2, false, "", vyra::TableViewRowActionStyle::Normal },
        { "outbox", 3, true, "Stop", vyra::TableViewRowActionStyle::Normal },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        openMailbox(c.row);
        auto& table = *m_list->tableView();
        EXPECT_EQ(m_list->tableViewCanEditRowAtIndexPath(table, { 0, 0 }), c.editable);
        if (!c.editable)
            continue;
        auto actions = m_list->tableViewEditActionsForRowAtIndexPath(table, { 0, 0 });
        // An assertion and not an expectation, because the next lines index the first action.
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0]->title(), c.title);
        EXPECT_EQ(actions[0]->style(), c.style);
    }
}

TEST_F(MailboxListTest, DeletingTheDraftShownInTheDetailColumnEmptiesIt)
{
    m_portal.answer("DELETE", std::string(kDeletePath) + "11.json", TestPortal::json(200, "{}"));
    m_portal.answer("GET", "/sp/feedback/projects/1/plx_details.json", TestPortal::json(200, R"({"id":1})"));
    response(11, "Draft A");
    response(12, "Draft B");
    openMailbox(1);
    // Row 1 is "Draft A", the older of the two drafts.
    m_list->tableView()->userSelectRowAtIndexPath({ 0, 1 });
    settle();
    ASSERT_EQ(m_list->currDetailIndexPath()->row, 1);
    auto detail = std::dynamic_pointer_cast<vyra::NavigationController>(m_rootController->viewControllers().back());
    ASSERT_TRUE(detail);
    auto summary = std::dynamic_pointer_cast<uPLXSummaryViewController>(detail->viewControllers().front());
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->detailItem()->itemTitle(), "Draft A");
    EXPECT_EQ(summary->navigationItem()->leftBarButtonItem(), m_rootController->displayModeButtonItem());

    // Swiping the other row leaves the detail alone; swiping the one shown empties it.
    auto& table = *m_list->tableView();
    auto other = m_list->tableViewEditActionsForRowAtIndexPath(table, { 0, 0 });
    // Deletes the row whose summary fills the detail column.
    m_list->destroyItemAtIndexPath({ 0, 1 });
    settle();
    // The detail column is fetched again, because emptying it may put another navigation
    // controller in place of the one held above.
    detail = std::dynamic_pointer_cast<vyra::NavigationController>(m_rootController->viewControllers().back());
    ASSERT_TRUE(detail);
    EXPECT_TRUE(std::dynamic_pointer_cast<PLXEmptyViewController>(detail->viewControllers().front()));
    EXPECT_EQ(titles(), std::vector<std::string> { "Draft B" });
    EXPECT_FALSE(m_data->fetchEntityWithRemoteID("FormResponse", 11));
    EXPECT_EQ(other.size(), 1u);
}

// The row disappears before the portal has answered. The refusal leaves the response in the store,
// so the next reload finds it again and the draft is not lost.
TEST_F(MailboxListTest, APortalThatRefusesTheDeleteBringsTheRowBack)
{
    m_portal.answer("DELETE", std::string(kDeletePath) + "11.json", TestPortal::json(500, "{}"));
    response(11, "Draft A");
    openMailbox(1);
    m_list->destroyItemAtIndexPath({ 0, 0 });
    EXPECT_TRUE(titles().empty());
    settle();
    m_list->reloadView();
    EXPECT_EQ(titles(), std::vector<std::string> { "Draft A" });
}

// The count starts at two, the "Welcome" announcement and the survey. Opening row 0 marks
// "Welcome" as read, sends one acknowledgement naming its id, and leaves the survey as the single
// unread item.
TEST_F(MailboxListTest, OpeningAnUnreadAnnouncementMarksItReadAndTheCountDrops)
{
    m_portal.answer("POST", "/sp/acknowledgements", TestPortal::json(200, ""));
    openMailbox(0);
    // The project list is held from here on, so its cell can be asked for after the pop.
    auto projects = std::dynamic_pointer_cast<PLXProjectListViewController>(primaryStack()->viewControllers().front());
    PLXCombinedInbox inbox;
    EXPECT_EQ(inbox.unreadCountForProject(*m_project), 2u);
    m_list->tableView()->userSelectRowAtIndexPath({ 0, 0 });
    settle();
    auto welcome = std::dynamic_pointer_cast<PLXAnnouncement>(m_data->fetchEntityWithRemoteID("Announcement", 40));
    ASSERT_TRUE(welcome);
    EXPECT_FALSE(welcome->unread());
    EXPECT_EQ(inbox.unreadCountForProject(*m_project), 1u);
    auto sent = m_portal.requestsTo("/sp/acknowledgements");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].body.find("40"), std::string::npos);
    // The project list shows the new count once it is back.
    primaryStack()->popToRootViewControllerAnimated(false);
    settle();
    // Row 0 is the combined inbox, whose detail text carries the unread count.
    auto cell = projects->tableViewCellForRowAtIndexPath(*projects->tableView(), { 0, 0 });
    EXPECT_EQ(cell->detailTextLabel()->text(), "1");
}

}
