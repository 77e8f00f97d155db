/*
 * Shows the participant's projects as table sections, each with its mailboxes and, where allowed,
 * a row for starting feedback. Store notifications lead to updateFromStore, which sorts the
 * projects into the list that the table methods index by section. Starting feedback narrows the
 * choice from project to form, asking with a sheet only where more than one remains, and leaves
 * the result in m_pendingBugForm for the segue preparation to hand over. Opening a mailbox instead
 * relies on the table's selected row, which must still be selected when its segue is prepared.
 */
#include "feedback/ui/PLXProjectListViewController.h"

#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXImport.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/settings/uPLXConstants.h"
#include "feedback/core/store/PLXData.h"
#include "feedback/ui/AppDelegate.h"
#include "feedback/ui/form/PLXBugFormTableViewController.h"
#include "feedback/ui/mailbox/PLXInboxItemsViewController.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <algorithm>

VYRA_REGISTER_CLASS(PLXProjectListViewController);

PLXProjectListViewController::PLXProjectListViewController()
{
    // The position here is the mailbox's row number. The outbox must stay last, because
    // mailboxRowCount reads it with back() and hides it by shortening the row count.
    m_inboxes.push_back(std::make_shared<PLXCombinedInbox>());
    m_inboxes.push_back(std::make_shared<PLXDraftsInbox>());
    m_inboxes.push_back(std::make_shared<PLXSubmittedInbox>());
    m_inboxes.push_back(std::make_shared<PLXOutbox>());
}

void PLXProjectListViewController::viewDidLoad()
{
    PLXTableViewControler::viewDidLoad();
    if (vyra::Device::currentDevice()->kind() == vyra::DeviceKind::Tablet)
        setPreferredContentSize({ 320, 600 });
    // The button belongs to this controller's own navigation item, so a strong capture in its
    // action would keep the controller alive in a cycle.
    auto weakList = weakAs<PLXProjectListViewController>();
    auto settings = std::make_shared<vyra::Button>(vyra::ButtonType::System);
    auto bundle = vyra::ResourceBundle::mainBundle();
    // A missing picture leaves the button without an image, but it is still installed and opens
    // the settings.
    if (auto gear = bundle ? vyra::Image::named("settings-gear", bundle->bundlePath()) : nullptr)
        settings->setImage(gear);
    settings->setAccessibilityLabel(PLXImport::localized("PREFERENCES"));
    settings->setFrame({ 0, 0, 30, 30 });
    settings->addAction(
        [weakList](vyra::Control&) {
            if (auto self = weakList.lock())
                self->showSettings();
        },
        vyra::ControlEvents::kTouchUpInside);
    navigationItem()->setLeftBarButtonItem(std::make_shared<vyra::BarButtonItem>(settings));
    // The list is filled before the cover is considered, so projects already in the store show at
    // once and only an empty list gets the loading view.
    updateFromStore();
    if (m_sortedProjects.empty())
        showLoadingView();
    auto& center = PLXData::sharedInstance()->notificationCenter();
    auto weakSelf = weakAs<PLXProjectListViewController>();
    // Each observer runs its work on the main queue, since that work touches views, and holds the
    // controller weakly. The centre is captured by reference, which is enough because this helper
    // is used only within viewDidLoad.
    auto onMain = [&center, weakSelf](const char* name, std::function<void(PLXProjectListViewController&)> work) {
        return center.observe(
            name,
            [weakSelf, work](const vyra::Notification&) {
                if (auto self = weakSelf.lock())
                    work(*self);
            },
            nullptr, vyra::TaskQueues::main());
    };
    // The rows are brought up to date before the cover goes. It goes even when the project list
    // turns out empty, so the user is not left waiting.
    m_plxDataObservers.push_back(onMain(PLXLocalDataDidChangeNotification, [](auto& self) {
        self.updateFromStore();
        self.hideLoadingView();
    }));
    // Only asks for a refresh; a cover put up earlier stays until the local data change is
    // announced.
    m_plxDataObservers.push_back(onMain(PLXUserDidLogIn, [](auto&) { PLXData::sharedInstance()->refreshProjects(); }));
    // An upload can change the outbox count, and with it the number of rows in a section, so the
    // table has to be reloaded.
    m_plxDataObservers.push_back(
        onMain(PLXFormResponseUploadStatusChangeNotification, [](auto& self) { self.updateFromStore(); }));
    m_plxDataObservers.push_back(onMain(PLXUserDidLogOut, [](auto& self) {
        self.updateFromStore();
        self.showLoadingView();
    }));
}

void PLXProjectListViewController::didReceiveMemoryWarning()
{
    PLXTableViewControler::didReceiveMemoryWarning();
    auto data = PLXData::sharedInstance();
    // The projects themselves stay in the list, so sections keep their number and order.
    for (auto& project : m_sortedProjects)
        data->reduceToFault(project);
}

void PLXProjectListViewController::showSettings()
{
    (void)performSegueWithIdentifierSender(kSettingsSegue, nullptr);
}

void PLXProjectListViewController::showLoadingView()
{
    // A second call while the cover is up does nothing, so covers never stack, for example when a
    // log-out follows an empty start.
    if (loadingView())
        return;
    auto table = tableView();
    // The cover is a subview of the table, so this also stops the user from scrolling it away.
    // hideLoadingView must turn it on again.
    table->setUserInteractionEnabled(false);
    auto cover = std::make_shared<vyra::View>();
    cover->setBackgroundColor(vyra::Color::whiteColor());
    cover->setTranslatesAutoresizingMaskIntoConstraints(false);
    table->addSubview(cover);
    std::map<std::string, std::shared_ptr<vyra::View>> views { { "v", cover }, { "table", table } };
    // The first two formats pin the cover's edges. In a scrolling view those edges follow the
    // content, so the last two also tie its height and width to the table itself.
    for (auto format : { "V:|[v]|", "H:|[v]|", "V:[v(==table)]", "H:[v(==table)]" }) {
        auto constraints = vyra::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views);
        if (constraints)
            table->addConstraints(*constraints);
    }
    m_loadingView = cover;
    auto spinner = std::make_shared<vyra::ActivityIndicatorView>(vyra::ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setColor(vyra::Color::lightGray());
    spinner->setTranslatesAutoresizingMaskIntoConstraints(false);
    spinner->startAnimating();
    cover->addSubview(spinner);
    // Raised by the bar's height, so the spinner sits in the middle of what the user sees below the bar.
    double barHeight = navigationController() ? navigationController()->navigationBar()->frame().height() : 0;
    cover->addConstraint(vyra::LayoutConstraint::constraintWithItem(spinner, vyra::LayoutAttribute::CenterX,
        vyra::LayoutRelation::Equal, cover, vyra::LayoutAttribute::CenterX, 1, 0));
    cover->addConstraint(vyra::LayoutConstraint::constraintWithItem(spinner, vyra::LayoutAttribute::CenterY,
        vyra::LayoutRelation::Equal, cover, vyra::LayoutAttribute::CenterY, 1, -barHeight));
    table->setNeedsLayout();
    table->layoutIfNeeded();
}

void PLXProjectListViewController::hideLoadingView()
{
    // Done whether or not a cover exists, so a call without one is harmless and the table can
    // never stay locked after it.
    tableView()->setUserInteractionEnabled(true);
    if (auto cover = loadingView())
        cover->removeFromSuperview();
    m_loadingView.reset();
}

vyra::Rect PLXProjectListViewController::rectForPopover() const
{
    auto navigation = navigationController();
    if (!navigation)
        return {};
    auto bounds = navigation->navigationBar()->bounds();
    double width = bounds.width();
    // The right-hand fifth of the bar, where the compose button sits: a bar 375 wide gives x 300
    // and width 75.
    return { width - 0.2 * width, 0, 0.2 * width, bounds.height() };
}

void PLXProjectListViewController::presentPicker(const std::shared_ptr<vyra::AlertController>& sheet)
{
    // Where the sheet appears as a popover it needs an anchor, and that must be set before
    // presenting. Without a navigation controller the sheet is presented with no anchor.
    if (auto navigation = navigationController())
        sheet->setPopoverSource(navigation->navigationBar(), rectForPopover(), vyra::PopoverArrowDirection::Up);
    sheet->view()->setTintColor(uPLXConstants::tintColor());
    presentViewController(sheet, true);
}

void PLXProjectListViewController::viewWillAppear(bool animated)
{
    PLXTableViewControler::viewWillAppear(animated);
    // Read anew on each appearance so that a change in the settings shows on return. It must
    // precede the reload, which asks for the section headers that depend on it.
    m_showsFormsCount = vyra::PrefsDomainStore::standard()->boolForKey(PLXShowFormsCountKey);
    if (auto selected = tableView()->indexPathForSelectedRow())
        tableView()->deselectRowAtIndexPath(*selected, false);
    reloadView();
}

void PLXProjectListViewController::reloadView()
{
    tableView()->reloadData();
}

void PLXProjectListViewController::updateFromStore()
{
    auto weakSelf = weakAs<PLXProjectListViewController>();
    auto compose = std::make_shared<vyra::BarButtonItem>(vyra::BarButtonSystemItem::Compose, [weakSelf](auto&) {
        if (auto self = weakSelf.lock())
            self->createNewFeedback(nullptr);
    });
    auto projects = PLXData::sharedInstance()->projects();
    // No project list at all empties the table and disables composing. An existing but empty list
    // ends the same way further down, since no project can then start a form.
    if (!projects) {
        m_sortedProjects.clear();
        compose->setEnabled(false);
        navigationItem()->setRightBarButtonItem(compose);
        // Reloads only while on screen and without forcing the view to load. Changes that arrive
        // at other times are picked up by the reload in viewWillAppear.
        if (viewIfLoaded() && viewIfLoaded()->window())
            reloadView();
        return;
    }
    m_sortedProjects = PLXImport::as<PLXProject>(*projects);
    // Status ascending, then more active forms first, then the newest project first.
    std::stable_sort(m_sortedProjects.begin(), m_sortedProjects.end(), [](auto& a, auto& b) {
        // Statuses are compared as text, not as numbers. Among equal statuses a project with 3
        // active forms precedes one with 1; with equal form counts too, ID 15 precedes ID 12.
        auto statusA = a->valueForKey("status").toString();
        auto statusB = b->valueForKey("status").toString();
        if (statusA != statusB)
            return statusA < statusB;
        auto formsA = a->activeBugForms().size();
        auto formsB = b->activeBugForms().size();
        if (formsA != formsB)
            return formsA > formsB;
        return a->ID() > b->ID();
    });
    // One project able to start a form is enough to enable the button; the picker later leaves out
    // those that cannot.
    compose->setEnabled(std::any_of(
        m_sortedProjects.begin(), m_sortedProjects.end(), [](auto& project) { return project->canStartBugforms(); }));
    navigationItem()->setRightBarButtonItem(compose);
    if (viewIfLoaded() && viewIfLoaded()->window())
        reloadView();
}

long PLXProjectListViewController::mailboxRowCount(PLXProject& project)
{
    // The outbox row exists only while something is in it. With a count of 0 the mailboxes are
    // rows 0 to 2 and the feedback row is 3; with a count of 2 the outbox is row 3 and the
    // feedback row moves to 4. Cells and selection both use this boundary, so they must keep
    // calling this method.
    return m_inboxes.back()->unreadCountForProject(project) > 0 ? 4 : 3;
}

bool PLXProjectListViewController::showsSendFeedbackRow(PLXProject& project)
{
    // The preference hides the row for every project. Otherwise the row needs an active project
    // with an active form; whether a form can be started is a separate test that only greys the
    // row.
    if (vyra::PrefsDomainStore::standard()->boolForKey(PLXHideSendFeedbackRowKey))
        return false;
    return project.isActive() && !project.activeBugForms().empty();
}

long PLXProjectListViewController::numberOfSectionsInTableView(vyra::TableView&)
{
    return long(m_sortedProjects.size());
}

long PLXProjectListViewController::tableViewNumberOfRowsInSection(vyra::TableView&, long section)
{
    if (section < 0 || section >= long(m_sortedProjects.size()))
        return 0;
    auto& project = *m_sortedProjects[section];
    // With a filled outbox and a feedback row this gives 4 + 1 = 5 rows, and 3 at the least.
    return mailboxRowCount(project) + (showsSendFeedbackRow(project) ? 1 : 0);
}

std::shared_ptr<vyra::TableViewCell> PLXProjectListViewController::tableViewCellForRowAtIndexPath(
    vyra::TableView& table, const vyra::IndexPath& indexPath)
{
    auto& project = *m_sortedProjects.at(indexPath.section);
    std::shared_ptr<vyra::TableViewCell> cell;
    // Rows below the boundary index the mailboxes directly; the one row above it is the feedback
    // row.
    if (indexPath.row < mailboxRowCount(project)) {
        auto& inbox = *m_inboxes.at(indexPath.row);
        cell = table.dequeueReusableCellWithIdentifier(kInboxCell);
        if (!cell)
            cell = std::make_shared<vyra::TableViewCell>(vyra::TableViewCellStyle::Value1, kInboxCell);
        cell->textLabel()->setText(inbox.displayText());
        auto count = inbox.unreadCountForProject(project);
        // A count of zero becomes empty text instead of "0", which also wipes the number a reused
        // cell may still carry.
        cell->detailTextLabel()->setText(count ? std::to_string(count) : std::string());
    } else {
        // A separate identifier keeps the two cell styles from being reused for each other.
        cell = table.dequeueReusableCellWithIdentifier(kSendFeedbackCell);
        if (!cell)
            cell = std::make_shared<vyra::TableViewCell>(vyra::TableViewCellStyle::Default, kSendFeedbackCell);
        cell->textLabel()->setText(PLXImport::localized("CREATE_FEEDBACK"));
        // Colour, selection style and interaction are set for both outcomes, because a reused cell
        // keeps what its last project gave it. A greyed row takes no touches and so never starts
        // feedback.
        bool canStart = project.canStartBugforms();
        cell->textLabel()->setTextColor(canStart ? uPLXConstants::tintColor() : vyra::Color::white(0.67));
        cell->setSelectionStyle(
            canStart ? vyra::TableViewCellSelectionStyle::Default : vyra::TableViewCellSelectionStyle::None);
        cell->setUserInteractionEnabled(canStart);
    }
    cell->setTintColor(uPLXConstants::tintColor());
    return cell;
}

std::optional<std::string> PLXProjectListViewController::tableViewTitleForHeaderInSection(
    vyra::TableView&, long section)
{
    auto& project = *m_sortedProjects.at(section);
    if (m_showsFormsCount)
        return projectNameWithFormCountForProject(project);
    return project.valueForKey("name").toString();
}

std::optional<std::string> PLXProjectListViewController::tableViewTitleForFooterInSection(
    vyra::TableView&, long section)
{
    auto& project = *m_sortedProjects.at(section);
    // A closed project gets its own explanation even when it also has no forms, so this test comes
    // first. An active project with forms has no footer.
    if (!project.isActive())
        return PLXImport::localized("PROJECT_CLOSED_EXPLAIN");
    if (project.activeBugForms().empty())
        return PLXImport::localized("NO_BUGFORMS_EXPLAIN");
    return std::nullopt;
}

std::string PLXProjectListViewController::projectNameWithFormCountForProject(PLXProject& project)
{
    // Counts all forms and responses stored under the project, not just the active forms used
    // elsewhere. Two forms and five responses give "Bug Forms (2), Form Responses (5)" after the
    // name.
    return project.valueForKey("name").toString() + " \rBug Forms ("
        + std::to_string(project.objectsForKey("bugForms").size()) + "), Form Responses ("
        + std::to_string(project.objectsForKey("formResponses").size()) + ")";
}

void PLXProjectListViewController::tableViewDidSelectRowAtIndexPath(
    vyra::TableView& table, const vyra::IndexPath& indexPath)
{
    auto project = m_sortedProjects.at(indexPath.section);
    // Mailbox rows start nothing here; their list is filled in prepareInboxItems when the inbox
    // segue arrives.
    if (indexPath.row < mailboxRowCount(*project))
        return;
    beginBugForProject(project, table.cellForRowAtIndexPath(indexPath));
}

void PLXProjectListViewController::createNewFeedback(const std::shared_ptr<vyra::Object>& sender)
{
    if (m_sortedProjects.size() == 1)
        return beginBugForProject(m_sortedProjects.front(), sender);
    // When exactly one of two projects is public and both have the same highest build, the
    // non-public one is taken without asking. Two public projects, or builds 100 and 101, still
    // lead to the picker.
    if (m_sortedProjects.size() == 2) {
        auto& first = m_sortedProjects[0];
        auto& second = m_sortedProjects[1];
        if (first->isPublic() != second->isPublic() && first->maxBuild() == second->maxBuild())
            return beginBugForProject(first->isPublic() ? second : first, sender);
    }
    beginBugformProjects(m_sortedProjects, sender);
}

void PLXProjectListViewController::beginBugformProjects(
    const std::vector<std::shared_ptr<PLXProject>>& projects, const std::shared_ptr<vyra::Object>&)
{
    auto sheet = vyra::AlertController::create(
        PLXImport::localized("MULTIPLE_PROJECTS_PICK_ONE"), "", vyra::AlertControllerStyle::ActionSheet);
    auto weakSelf = weakAs<PLXProjectListViewController>();
    for (auto& project : projects) {
        if (!project->canStartBugforms())
            continue;
        // The open sheet does not keep a project alive. If the project or this controller is gone
        // when the user chooses, the choice does nothing.
        std::weak_ptr<PLXProject> weakProject = project;
        sheet->addAction(vyra::AlertAction::create(
            project->valueForKey("name").toString(), vyra::AlertActionStyle::Default, [weakSelf, weakProject](auto&) {
                auto self = weakSelf.lock();
                auto chosen = weakProject.lock();
                if (self && chosen)
                    self->beginBugForProject(chosen, nullptr);
            }));
    }
    sheet->addAction(vyra::AlertAction::create(PLXImport::localized("CANCEL"), vyra::AlertActionStyle::Cancel));
    presentPicker(sheet);
}

void PLXProjectListViewController::beginBugForProject(
    const std::shared_ptr<PLXProject>& project, const std::shared_ptr<vyra::Object>& sender)
{
    if (!project)
        return;
    auto forms = project->activeBugForms();
    // No active form means nothing happens, one opens directly and more bring up the picker. The
    // pending form must be set before the segue is performed, because the preparation reads it.
    if (forms.size() == 1) {
        m_pendingBugForm = forms.front();
        (void)performSegueWithIdentifierSender(kBugFormSegue, sender);
        return;
    }
    if (forms.size() > 1)
        displayPickerForBugForms(std::move(forms), sender);
}

void PLXProjectListViewController::displayPickerForBugForms(
    std::vector<std::shared_ptr<PLXBugForm>> forms, const std::shared_ptr<vyra::Object>& sender)
{
    // The forms were passed by value, so sorting leaves the caller's list alone. Forms of equal
    // rank keep their order.
    std::stable_sort(
        forms.begin(), forms.end(), [](auto& a, auto& b) { return a->feedbackTypeRank() < b->feedbackTypeRank(); });
    auto sheet = vyra::AlertController::create("", "", vyra::AlertControllerStyle::ActionSheet);
    auto weakSelf = weakAs<PLXProjectListViewController>();
    for (auto& form : forms) {
        // The form is captured strongly, so it lasts as long as the sheet. It becomes the pending
        // form only when chosen, and a form without a type name gets an empty title.
        sheet->addAction(vyra::AlertAction::create(form->localizedFeedbackTypeName().value_or(""),
            vyra::AlertActionStyle::Default, [weakSelf, form, sender](auto&) {
                if (auto self = weakSelf.lock()) {
                    self->m_pendingBugForm = form;
                    (void)self->performSegueWithIdentifierSender(kBugFormSegue, sender);
                }
            }));
    }
    sheet->addAction(
        vyra::AlertAction::create(PLXImport::localized("CANCEL"), vyra::AlertActionStyle::Cancel, [weakSelf](auto&) {
            if (auto self = weakSelf.lock())
                self->m_pendingBugForm = nullptr;
        }));
    presentPicker(sheet);
}

void PLXProjectListViewController::prepareForSegueSender(
    vyra::StoryboardSegue& segue, const std::shared_ptr<vyra::Object>&)
{
    if (segue.identifier() == kInboxItemsSegue)
        return prepareInboxItems(segue);
    // Other segues, such as the one to the settings, need nothing from here, and a form segue with
    // no pending form leaves its destination unseeded.
    if (segue.identifier() != kBugFormSegue || !m_pendingBugForm)
        return;
    if (auto form = AppDelegate::bugFormInStack(segue.destinationViewController()))
        form->setSeedBugForm(m_pendingBugForm);
    if (auto selected = tableView()->indexPathForSelectedRow())
        tableView()->deselectRowAtIndexPath(*selected, true);
    // Cleared even when the destination held no report form, so a later segue cannot pick up an
    // old choice.
    m_pendingBugForm = nullptr;
}

void PLXProjectListViewController::prepareInboxItems(vyra::StoryboardSegue& segue)
{
    auto list = std::dynamic_pointer_cast<PLXInboxItemsViewController>(segue.destinationViewController());
    auto selected = tableView()->indexPathForSelectedRow();
    // The cast to an unsigned type turns a negative index into a huge one, so one comparison
    // rejects both ends. On any mismatch the destination is left without mailbox and project.
    if (!list || !selected || size_t(selected->section) >= m_sortedProjects.size()
        || size_t(selected->row) >= m_inboxes.size())
        return;
    list->setInbox(m_inboxes[size_t(selected->row)]);
    list->setProject(m_sortedProjects[size_t(selected->section)]);
    auto split = splitViewController();
    // Collapsed, there is no second column and the placeholder would cover the mailbox just
    // opened. Side by side, it replaces whatever the detail column still showed from an earlier
    // choice.
    if (!split || split->isCollapsed() || !storyboard())
        return;
    if (auto empty = storyboard()->instantiateViewControllerWithIdentifier(PLXInboxItemsViewController::kEmptyStack))
        split->showDetailViewController(empty.value());
}
