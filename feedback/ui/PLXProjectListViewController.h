#pragma once

#include "feedback/core/mailboxes/PLXInbox.h"
#include "feedback/ui/PLXTableViewControler.h"
#include "platform/runtime/EventCenter.h"

#include <memory>
#include <vector>

class PLXBugForm;
class PLXProject;
namespace vyra {
class AlertController;
}

// The primary column's first screen: one section per project with its mailboxes and a row that starts a
// report; a compose button that picks the project and the kind of report when there is a choice.
class PLXProjectListViewController : public PLXTableViewControler {
public:
    static constexpr const char* kInboxCell = "InboxCell";
    static constexpr const char* kSendFeedbackCell = "SendFeedbackCell";
    static constexpr const char* kBugFormSegue = "PLXBugFormPresentation";
    static constexpr const char* kInboxItemsSegue = "PLXInboxItemsPresentation";
    static constexpr const char* kSettingsSegue = "PLXSettingsPresentation";

    PLXProjectListViewController();
    std::string className() const override { return "PLXProjectListViewController"; }

    void reloadView() override;
    // The projects become faults again; they fill in when next read.
    void didReceiveMemoryWarning() override;
    void updateFromStore();
    // The compose button's action.
    void createNewFeedback(const std::shared_ptr<vyra::Object>& sender);
    void beginBugformProjects(
        const std::vector<std::shared_ptr<PLXProject>>& projects, const std::shared_ptr<vyra::Object>& sender);
    void beginBugForProject(const std::shared_ptr<PLXProject>& project, const std::shared_ptr<vyra::Object>& sender);
    void displayPickerForBugForms(
        std::vector<std::shared_ptr<PLXBugForm>> forms, const std::shared_ptr<vyra::Object>& sender);
    std::string projectNameWithFormCountForProject(PLXProject& project);
    // The settings button's action.
    void showSettings();
    void showNoProjects() { }
    // A white cover with a spinner over the table while there is nothing to list; it takes the table's touches.
    void showLoadingView();
    void hideLoadingView();
    std::shared_ptr<vyra::View> loadingView() const { return m_loadingView.lock(); }
    // Where a picker pops over from on a tablet: the right fifth of the navigation bar.
    vyra::Rect rectForPopover() const;

    const std::vector<std::shared_ptr<PLXProject>>& sortedProjects() const { return m_sortedProjects; }
    const std::shared_ptr<PLXBugForm>& pendingBugForm() const { return m_pendingBugForm; }
    bool showsFormsCount() const { return m_showsFormsCount; }
    // The number of mailbox rows of a section: the outbox row only while it holds something.
    long mailboxRowCount(PLXProject& project);

    long numberOfSectionsInTableView(vyra::TableView&) override;
    long tableViewNumberOfRowsInSection(vyra::TableView&, long section) override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(vyra::TableView&, long section) override;
    std::optional<std::string> tableViewTitleForFooterInSection(vyra::TableView&, long section) override;
    bool tableViewCanEditRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override { return false; }
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath& indexPath) override;
    void prepareForSegueSender(vyra::StoryboardSegue& segue, const std::shared_ptr<vyra::Object>& sender) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    bool showsSendFeedbackRow(PLXProject& project);
    void presentPicker(const std::shared_ptr<vyra::AlertController>& sheet);
    void prepareInboxItems(vyra::StoryboardSegue& segue);

    std::vector<std::shared_ptr<PLXInbox>> m_inboxes;
    std::vector<std::shared_ptr<PLXProject>> m_sortedProjects;
    bool m_showsFormsCount = false;
    std::vector<vyra::EventCenter::TokenPtr> m_plxDataObservers;
    std::shared_ptr<PLXBugForm> m_pendingBugForm;
    std::weak_ptr<vyra::View> m_loadingView;
};
