/*
 * Lists one mailbox's items for a project and opens, deletes, stops or retries them according to
 * the mailbox type. reloadView fills m_sortedInboxItems and the table callbacks index into it, so
 * code that removes rows has to change the vector and the table together. Change notifications are
 * delivered on the main queue and either reload at once or set m_needsUpdate for a later reload.
 * Removal passes through destroyFormResponse, which cancels a running upload before it deletes.
 */
#include "feedback/ui/mailbox/PLXInboxItemsViewController.h"

#include "feedback/core/model/PLXAnnouncement.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXImport.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/net/PLXNetworkActivityIndicator.h"
#include "feedback/core/settings/PLXLog.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/store/PLXData.h"
#include "feedback/ui/mailbox/PLXOutboxItemCell.h"
#include "feedback/ui/mailbox/PLXReportFormOpener.h"
#include "feedback/ui/summary/uPLXDetailViewController.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"

#include <algorithm>

VYRA_REGISTER_CLASS(PLXInboxItemsViewController);

namespace {

constexpr double kRowHeight = 60;

// A value that holds no date gives an empty text, so the label is blank instead of showing a
// made-up day.
std::string dateText(const vyra::Value& date, vyra::LocaleServices::DateStyle style)
{
    auto* value = date.ifDate();
    if (!value)
        return {};
    return vyra::LocaleServices::dateString(value->unixTime(), style, vyra::LocaleServices::currentLocaleIdentifier());
}

// Decides what may be destroyed: the result is null for anything that is not a form response and
// for a completed one, and the destroy methods then leave that item in the list.
std::shared_ptr<PLXFormResponse> openResponseOf(const std::shared_ptr<PLXMailboxContent>& item)
{
    auto response = std::dynamic_pointer_cast<PLXFormResponse>(item);
    return response && !response->completed() ? response : nullptr;
}

}

PLXInboxItemsViewController::PLXInboxItemsViewController()
    : m_sortDescriptors { { "mailboxSortDate", false }, { "ID", false } }
{
}

PLXInboxItemsViewController::~PLXInboxItemsViewController()
{
    // The tokens are removed here because the notification centers can outlive this screen.
    for (auto& token : m_plxDataObservers)
        token->remove();
    if (m_defaultCenterObserver)
        m_defaultCenterObserver->remove();
}

bool PLXInboxItemsViewController::isDrafts() const
{
    return m_inbox && m_inbox->type() == PLXMailboxTypeDrafts;
}

bool PLXInboxItemsViewController::isOutbox() const
{
    return m_inbox && m_inbox->type() == PLXMailboxTypeOutbox;
}

std::string PLXInboxItemsViewController::shortDateText(const vyra::Value& date)
{
    return dateText(date, vyra::LocaleServices::DateStyle::Short);
}

std::string PLXInboxItemsViewController::longDateText(const vyra::Value& date)
{
    return dateText(date, vyra::LocaleServices::DateStyle::Long);
}

void PLXInboxItemsViewController::viewDidLoad()
{
    PLXTableViewControler::viewDidLoad();
    // Rows are as tall as the estimate: the toolkit's cells do not size themselves.
    tableView()->setEstimatedRowHeight(kRowHeight);
    tableView()->setRowHeight(kRowHeight);
    tableView()->setAllowsSelectionDuringEditing(true);
    // The observers capture a weak pointer, since a strong one would let the stored callbacks keep
    // the controller alive and its destructor would not run.
    auto weakSelf = weakAs<PLXInboxItemsViewController>();
    // Drafts alone listen for the end of network activity, to catch up on a reload that the
    // local-data observer below put off.
    if (isDrafts()) {
        m_defaultCenterObserver = vyra::EventCenter::defaultCenter().observe(
            PLXNetworkActivityIndicator::kBurstDidEndNotification,
            [weakSelf](const vyra::Notification&) {
                auto self = weakSelf.lock();
                if (self && self->m_needsUpdate)
                    self->reloadView();
            },
            nullptr, vyra::TaskQueues::main());
    }
    auto& center = PLXData::sharedInstance()->notificationCenter();
    // An upload status change reloads straight away, without the editing and network checks that
    // the next observer makes.
    m_plxDataObservers.push_back(center.observe(
        PLXFormResponseUploadStatusChangeNotification,
        [weakSelf](const vyra::Notification&) {
            if (auto self = weakSelf.lock())
                self->reloadView();
        },
        nullptr, vyra::TaskQueues::main()));
    m_plxDataObservers.push_back(center.observe(
        PLXLocalDataDidChangeNotification,
        [weakSelf](const vyra::Notification&) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // A reload during editing would disturb the rows being chosen, and one during network
            // activity may soon be outdated, so the change is just remembered.
            if (self->tableView()->isEditing() || PLXNetworkActivityIndicator::isActive())
                self->m_needsUpdate = true;
            else
                self->reloadView();
        },
        nullptr, vyra::TaskQueues::main()));
}

void PLXInboxItemsViewController::viewWillAppear(bool animated)
{
    PLXTableViewControler::viewWillAppear(animated);
    // Runs before the destructive button is made on the first appearance, which is why
    // updateDestructiveButton accepts a null button and is called again below.
    reloadView();
    auto weakSelf = weakAs<PLXInboxItemsViewController>();
    if (isDrafts())
        navigationItem()->setRightBarButtonItem(editButtonItem());
    // A new button is built on each appearance; it holds the controller weakly, as the controller
    // holds the button.
    m_destructiveBarButtonItem = std::make_shared<vyra::BarButtonItem>(
        isDrafts() ? vyra::BarButtonSystemItem::Trash : vyra::BarButtonSystemItem::Stop, [weakSelf](auto& item) {
            if (auto self = weakSelf.lock())
                self->destroySelectedItems(item.template sharedAs<vyra::Object>());
        });
    updateDestructiveButton();
    // The toolbar shown in editing mode holds the multi-delete action.
    setToolbarItems({ std::make_shared<vyra::BarButtonItem>(vyra::BarButtonSystemItem::FlexibleSpace),
        m_destructiveBarButtonItem });
    if (auto navigation = navigationController())
        navigation->setToolbarHidden(!tableView()->isEditing(), animated);
}

void PLXInboxItemsViewController::reloadView()
{
    // Both the mailbox and the project are needed for a list. With a mailbox but no project the
    // rows are cleared while the title still shows the mailbox's name.
    if (m_inbox && m_project)
        m_sortedInboxItems = m_inbox->inboxItemsForProject(*m_project, m_sortDescriptors);
    else
        m_sortedInboxItems.clear();
    navigationItem()->setTitle(m_inbox ? m_inbox->displayText() : std::string());
    setTitle(m_inbox ? m_inbox->displayText() : std::string());
    // The vector has to be replaced first, because the table reads its row count and cells from
    // it.
    tableView()->reloadData();
    m_needsUpdate = false;
    updateDestructiveButton();
}

void PLXInboxItemsViewController::setEditing(bool editing, bool animated)
{
    // Several rows are chosen only while editing; a tap outside editing opens one.
    tableView()->setAllowsMultipleSelection(editing);
    PLXTableViewControler::setEditing(editing, animated);
    if (auto navigation = navigationController())
        navigation->setToolbarHidden(!editing, animated);
    // Catches up on a change that came in while rows were being edited. It runs after the
    // superclass has left editing mode.
    if (!editing && m_needsUpdate)
        reloadView();
    updateDestructiveButton();
}

void PLXInboxItemsViewController::updateDestructiveButton()
{
    if (!m_destructiveBarButtonItem || !isViewLoaded())
        return;
    // Enabled just while editing with at least one row chosen, so it has to be refreshed after
    // selection changes, reloads and mode switches.
    m_destructiveBarButtonItem->setEnabled(
        tableView()->isEditing() && !tableView()->indexPathsForSelectedRows().empty());
}

long PLXInboxItemsViewController::tableViewNumberOfRowsInSection(vyra::TableView&, long section)
{
    return section == 0 ? long(m_sortedInboxItems.size()) : 0;
}

std::shared_ptr<vyra::TableViewCell> PLXInboxItemsViewController::tableViewCellForRowAtIndexPath(
    vyra::TableView& table, const vyra::IndexPath& indexPath)
{
    // at() throws for a row beyond the vector, so a table that is out of step with the list fails
    // here instead of reading stray memory.
    auto& item = m_sortedInboxItems.at(size_t(indexPath.row));
    const char* identifier = isOutbox() ? PLXOutboxItemCell::kReuseIdentifier : PLXInboxItemCell::kReuseIdentifier;
    // The result is also null when the prototype has another class, and the cell is then made in
    // code. Such a cell may have no outlets, hence the null tests below.
    auto cell = std::dynamic_pointer_cast<PLXInboxItemCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        // Made in code when the scene did not come from the storyboard (it has no prototypes then).
        PLX_LOG_ERROR("No prototype cell %s", identifier);
        cell = isOutbox() ? std::make_shared<PLXOutboxItemCell>() : std::make_shared<PLXInboxItemCell>();
    }
    if (auto title = cell->titleLabel())
        title->setText(item->itemTitle().value_or(""));
    if (auto unread = cell->unreadImageView())
        unread->setHidden(!item->unread());
    // An outbox cell receives the response itself to observe, whereas other cells get fixed texts
    // for area and date. If the item is not a form response, the cell is given null.
    if (auto outboxCell = std::dynamic_pointer_cast<PLXOutboxItemCell>(cell)) {
        outboxCell->setObservedResponse(std::dynamic_pointer_cast<PLXFormResponse>(item));
    } else {
        if (auto area = cell->areaLabel())
            area->setText(item->itemSubtitle().value_or(""));
        if (auto date = cell->dateLabel()) {
            auto sortDate = item->mailboxSortDate();
            date->setText(shortDateText(sortDate));
            date->setAccessibilityLabel(longDateText(sortDate));
        }
    }
    cell->layoutIfNeeded();
    return cell;
}

bool PLXInboxItemsViewController::tableViewCanEditRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&)
{
    return isDrafts() || isOutbox();
}

vyra::TableViewCellEditingStyle PLXInboxItemsViewController::tableViewEditingStyleForRowAtIndexPath(
    vyra::TableView&, const vyra::IndexPath&)
{
    // Outbox rows are editable but have no delete control; their Stop action comes from
    // tableViewEditActionsForRowAtIndexPath.
    return isDrafts() ? vyra::TableViewCellEditingStyle::Delete : vyra::TableViewCellEditingStyle::None;
}

std::vector<vyra::TableViewRowActionPtr> PLXInboxItemsViewController::tableViewEditActionsForRowAtIndexPath(
    vyra::TableView&, const vyra::IndexPath&)
{
    auto weakSelf = weakAs<PLXInboxItemsViewController>();
    // Both actions share this handler, since destroyItemAtIndexPath treats a draft and an outgoing
    // response alike.
    auto handler = [weakSelf](vyra::TableViewRowAction&, const vyra::IndexPath& row) {
        if (auto self = weakSelf.lock())
            self->destroyItemAtIndexPath(row);
    };
    if (isDrafts())
        return { vyra::TableViewRowAction::create(
            vyra::TableViewRowActionStyle::Destructive, PLXImport::localized("Delete"), handler) };
    return { vyra::TableViewRowAction::create(vyra::TableViewRowActionStyle::Normal, kStopTitle, handler) };
}

void PLXInboxItemsViewController::tableViewDidSelectRowAtIndexPath(
    vyra::TableView& table, const vyra::IndexPath& indexPath)
{
    // While editing, a tap just changes the selection, so the button's state is all there is to
    // refresh.
    if (table.isEditing())
        return updateDestructiveButton();
    if (indexPath.row < 0 || size_t(indexPath.row) >= m_sortedInboxItems.size())
        return;
    if (isOutbox()) {
        // An outbox tap acts on the upload and opens no detail, so the highlight is dropped at
        // once. Other rows stay selected because prepareForSegueSender reads the selection.
        table.deselectRowAtIndexPath(indexPath, true);
        return didTapOutboxItem(std::dynamic_pointer_cast<PLXFormResponse>(m_sortedInboxItems[size_t(indexPath.row)]));
    }
    (void)performSegueWithIdentifierSender(kDetailSegue, table.cellForRowAtIndexPath(indexPath));
}

void PLXInboxItemsViewController::tableViewDidDeselectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&)
{
    updateDestructiveButton();
}

void PLXInboxItemsViewController::didTapOutboxItem(const std::shared_ptr<PLXFormResponse>& response)
{
    // A response already being resumed is ignored, so a second tap cannot start the same resume
    // twice.
    if (!response || m_resumingOutboxItems.count(response))
        return;
    auto stage = response->valueForKey("localSubmissionStage").toInteger();
    // In this stage the response goes back to the report form instead of being resumed; with no
    // current opener the tap has no effect.
    if (stage == PLXData::PLXSubmissionStageCompletionFailed) {
        if (auto opener = PLXReportFormOpener::current())
            opener->beginFeedbackWithFormResponse(response);
        return;
    }
    // Resuming is allowed from three stages: none, archived and failed. Any other stage makes the
    // tap do nothing.
    if (stage != PLXData::PLXSubmissionStageNone && stage != PLXData::PLXSubmissionStageArchived
        && stage != PLXData::PLXSubmissionStageFailed)
        return;
    m_resumingOutboxItems.insert(response);
    auto weakSelf = weakAs<PLXInboxItemsViewController>();
    // The entry is erased whether the resume succeeded or not, so the row can be tapped again. The
    // erase hops to the main queue, where the taps are handled too, so the set is not changed from
    // two threads.
    PLXData::sharedInstance()->resumeBackgroundUploadOfFormResponseCompletion(response, [weakSelf, response](bool) {
        vyra::TaskQueues::main()->async([weakSelf, response] {
            if (auto self = weakSelf.lock())
                self->m_resumingOutboxItems.erase(response);
        });
    });
}

void PLXInboxItemsViewController::destroyItemAtIndexPath(const vyra::IndexPath& indexPath)
{
    if (indexPath.row < 0 || size_t(indexPath.row) >= m_sortedInboxItems.size())
        return;
    if (auto response = openResponseOf(m_sortedInboxItems[size_t(indexPath.row)])) {
        // The vector shrinks before the table is told: with five rows, the table must find four
        // when it asks for the count after the deletion.
        m_sortedInboxItems.erase(m_sortedInboxItems.begin() + indexPath.row);
        tableView()->deleteRowsAtIndexPaths({ indexPath }, vyra::TableViewRowAnimation::Automatic);
        destroyFormResponse(response);
    }
    showEmptyDetailIfShowing({ indexPath });
}

void PLXInboxItemsViewController::destroySelectedItems(const std::shared_ptr<vyra::Object>&)
{
    auto selected = tableView()->indexPathsForSelectedRows();
    std::vector<vyra::IndexPath> rows;
    std::vector<std::shared_ptr<PLXFormResponse>> responses;
    // Rows and responses are collected before anything is erased, because the index paths refer to
    // the list as it is now.
    for (auto& indexPath : selected) {
        if (indexPath.row < 0 || size_t(indexPath.row) >= m_sortedInboxItems.size())
            continue;
        if (auto response = openResponseOf(m_sortedInboxItems[size_t(indexPath.row)])) {
            rows.push_back(indexPath);
            responses.push_back(response);
        }
    }
    for (auto& response : responses) {
        // Searches by pointer, not by row: after row 1 of five is erased, the item from row 3 sits
        // at index 2, and the old number would hit its neighbour.
        auto at = std::find(m_sortedInboxItems.begin(), m_sortedInboxItems.end(),
            std::static_pointer_cast<PLXMailboxContent>(response));
        if (at != m_sortedInboxItems.end())
            m_sortedInboxItems.erase(at);
        destroyFormResponse(response);
    }
    // Takes out all rows in one batch, with the row numbers from before the erases; the vector
    // already has its final size by then.
    tableView()->performBatchUpdates(
        [&] { tableView()->deleteRowsAtIndexPaths(rows, vyra::TableViewRowAnimation::Automatic); });
    showEmptyDetailIfShowing(rows);
    // Ends the multi-delete, hides the toolbar and runs a reload that was put off during editing.
    setEditing(false, true);
}

void PLXInboxItemsViewController::destroyFormResponse(const std::shared_ptr<PLXFormResponse>& response)
{
    auto data = PLXData::sharedInstance();
    // Captures the response by value, so it stays alive until the delete runs, even though the
    // list has already dropped it.
    auto deleteIt = [response] {
        PLXData::sharedInstance()->deleteFormResponseCompletion(response, [](const std::optional<vyra::Error>&) {});
    };
    // Without an upload task there is nothing to cancel, and the delete starts directly.
    if (!response->objectForKey("uploadTask"))
        return deleteIt();
    // A response on its way is stopped first (its task, archive and record), so that no bytes reach the portal
    // after the participant took it back and no archive is left behind.
    data->cancelBackgroundUploadOfFormResponseCompletion(
        response, [deleteIt] { vyra::TaskQueues::main()->async(deleteIt); });
}

void PLXInboxItemsViewController::showEmptyDetailIfShowing(const std::vector<vyra::IndexPath>& removed)
{
    auto split = splitViewController();
    // A collapsed split view has no separate detail pane to empty, and without a remembered row no
    // detail was opened from this list.
    if (!split || split->isCollapsed() || !m_currDetailIndexPath)
        return;
    // Comparing the row alone is enough, since all items are in section 0.
    bool showing = std::any_of(removed.begin(), removed.end(),
        [this](auto& indexPath) { return indexPath.row == m_currDetailIndexPath->row; });
    if (!showing || !storyboard())
        return;
    auto empty = storyboard()->instantiateViewControllerWithIdentifier(kEmptyStack);
    if (!empty)
        return;
    // Cleared so that a later removal of the same row number does not empty the pane again.
    m_currDetailIndexPath.reset();
    split->showDetailViewController(empty.value());
}

void PLXInboxItemsViewController::prepareForSegueSender(
    vyra::StoryboardSegue& segue, const std::shared_ptr<vyra::Object>&)
{
    if (segue.identifier() != kDetailSegue)
        return;
    // The row comes from the table's selection, not from the sender, so the row must still be
    // selected when the segue is prepared.
    auto selected = tableView()->indexPathForSelectedRow();
    if (!selected || size_t(selected->row) >= m_sortedInboxItems.size())
        return;
    m_currDetailIndexPath = selected;
    auto item = std::dynamic_pointer_cast<PLXDetailMailboxContent>(m_sortedInboxItems[size_t(selected->row)]);
    auto navigation = std::dynamic_pointer_cast<vyra::NavigationController>(segue.destinationViewController());
    // The detail screen may be the first one inside a navigation controller or the destination
    // itself; both are tried, and a null result skips the set-up.
    auto detail = navigation && !navigation->viewControllers().empty()
        ? std::dynamic_pointer_cast<uPLXDetailViewController>(navigation->viewControllers().front())
        : std::dynamic_pointer_cast<uPLXDetailViewController>(segue.destinationViewController());
    if (detail) {
        detail->setDetailItem(item);
        if (auto split = splitViewController()) {
            detail->navigationItem()->setLeftBarButtonItem(split->displayModeButtonItem());
            detail->navigationItem()->setLeftItemsSupplementBackButton(true);
        }
    }
    // The cast gives null for other kinds of item, so just an unread announcement is marked as
    // read when it is opened.
    auto announcement = std::dynamic_pointer_cast<PLXAnnouncement>(item);
    if (announcement && announcement->unread())
        PLXData::sharedInstance()->markAnnouncementReadCompletion(
            announcement, [](const std::optional<vyra::Error>&) {});
}
