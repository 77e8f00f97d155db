#pragma once

#include "feedback/core/mailboxes/PLXInbox.h"
#include "feedback/ui/PLXTableViewControler.h"
#include "platform/runtime/EventCenter.h"
#include "platform/store/ObjectStore.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

class PLXFormResponse;
class PLXProject;
namespace vyra {
class BarButtonItem;
}

// The items of one mailbox of one project. A tap shows an item's summary in the detail column; drafts are
// deleted by swipe or by multiple selection; outbox rows show their stage and upload, a tap retries a stalled
// upload or reopens a response whose completion failed, and "Stop" takes a response back. A data change while
// the list is edited or while requests run waits for the next reload.
class PLXInboxItemsViewController : public PLXTableViewControler {
public:
    static constexpr const char* kDetailSegue = "PLXItemDetailPresentation";
    static constexpr const char* kEmptyStack = "PLXEmptyStack";
    static constexpr const char* kStopTitle = "Stop";

    PLXInboxItemsViewController();
    ~PLXInboxItemsViewController() override;
    std::string className() const override { return "PLXInboxItemsViewController"; }

    const std::shared_ptr<PLXInbox>& inbox() const { return m_inbox; }
    void setInbox(std::shared_ptr<PLXInbox> inbox) { m_inbox = std::move(inbox); }
    const std::shared_ptr<PLXProject>& project() const { return m_project; }
    void setProject(std::shared_ptr<PLXProject> project) { m_project = std::move(project); }
    const std::vector<vyra::SortDescriptor>& sortDescriptors() const { return m_sortDescriptors; }
    const PLXMailboxItems& sortedInboxItems() const { return m_sortedInboxItems; }
    bool needsUpdate() const { return m_needsUpdate; }
    const std::shared_ptr<vyra::BarButtonItem>& destructiveBarButtonItem() const { return m_destructiveBarButtonItem; }
    const std::optional<vyra::IndexPath>& currDetailIndexPath() const { return m_currDetailIndexPath; }
    bool isResuming(const std::shared_ptr<PLXFormResponse>& response) const
    {
        return m_resumingOutboxItems.count(response) > 0;
    }

    void reloadView() override;
    void setEditing(bool editing, bool animated) override;
    // Swipe action: a draft (or an outbox response) goes; the detail column empties when it showed that row.
    void destroyItemAtIndexPath(const vyra::IndexPath& indexPath);
    // The toolbar's action in editing mode: every selected response that is not completed goes.
    void destroySelectedItems(const std::shared_ptr<vyra::Object>& sender);
    // Deletes at the portal and then in the store; a response still uploading is stopped first.
    void destroyFormResponse(const std::shared_ptr<PLXFormResponse>& response);

    long tableViewNumberOfRowsInSection(vyra::TableView&, long section) override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
    vyra::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(
        vyra::TableView&, vyra::TableViewCellEditingStyle, const vyra::IndexPath&) override
    {
    }
    std::vector<vyra::TableViewRowActionPtr> tableViewEditActionsForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath& indexPath) override;
    void tableViewDidDeselectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath& indexPath) override;
    void prepareForSegueSender(vyra::StoryboardSegue& segue, const std::shared_ptr<vyra::Object>& sender) override;

    // The shared date texts of the rows: short for the label, long for its accessibility label.
    static std::string shortDateText(const vyra::Value& date);
    static std::string longDateText(const vyra::Value& date);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    bool isDrafts() const;
    bool isOutbox() const;
    void didTapOutboxItem(const std::shared_ptr<PLXFormResponse>& response);
    void showEmptyDetailIfShowing(const std::vector<vyra::IndexPath>& removed);
    void updateDestructiveButton();

    std::shared_ptr<PLXInbox> m_inbox;
    std::shared_ptr<PLXProject> m_project;
    std::vector<vyra::SortDescriptor> m_sortDescriptors;
    PLXMailboxItems m_sortedInboxItems;
    bool m_needsUpdate = false;
    std::vector<vyra::EventCenter::TokenPtr> m_plxDataObservers;
    vyra::EventCenter::TokenPtr m_defaultCenterObserver;
    std::shared_ptr<vyra::BarButtonItem> m_destructiveBarButtonItem;
    std::optional<vyra::IndexPath> m_currDetailIndexPath;
    std::set<std::shared_ptr<PLXFormResponse>> m_resumingOutboxItems;
};
