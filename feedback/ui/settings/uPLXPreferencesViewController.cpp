/*
 * Runs a two-section settings table, with signing out in the first section and resetting the
 * stored agreements in the second. A tapped row is told apart by its cell's reuse identifier and
 * leads to didTapSignOut() or didResetWarnings(), each of which may put an alert in between. The
 * reset row's colour mirrors the stored preferences through isWarningsOn(), so tintResetRow() runs
 * when the cell is supplied and again after a reset.
 */
#include "feedback/ui/settings/uPLXPreferencesViewController.h"

#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXImport.h"
#include "feedback/core/session/PLXLoginManager.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/settings/uPLXConstants.h"
#include "feedback/core/store/PLXData.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ContentSizeCategory.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

VYRA_REGISTER_CLASS(uPLXPreferencesViewController);

using PLXImport::localized;

const vyra::MethodTable& uPLXPreferencesViewController::classMethodTable()
{
    static const vyra::MethodTable table = [] {
        vyra::MethodTable t("uPLXPreferencesViewController");
        t.addOutlet("versionLabel", &uPLXPreferencesViewController::m_versionLabel);
        t.add("didTapSignOut:", &uPLXPreferencesViewController::didTapSignOut);
        t.add("didTapDone:", &uPLXPreferencesViewController::didTapDone);
        return t;
    }();
    return table;
}

uPLXPreferencesViewController::uPLXPreferencesViewController()
    : vyra::TableViewController(vyra::TableViewStyle::Grouped)
{
}

// The token exists only once viewDidLoad() has run, so a controller whose view never loaded has
// nothing to remove.
uPLXPreferencesViewController::~uPLXPreferencesViewController()
{
    if (m_textSizeObserver)
        m_textSizeObserver->remove();
}

void uPLXPreferencesViewController::viewDidLoad()
{
    vyra::TableViewController::viewDidLoad();
    navigationItem()->setTitle(localized("PREFERENCES"));
    setTitle(localized("PREFERENCES"));
    // Held weakly by both callbacks below: the controller's own navigation item keeps the button,
    // and a strong reference there would keep the controller alive through itself.
    auto weakSelf = weakAs<uPLXPreferencesViewController>();
    navigationItem()->setRightBarButtonItem(std::make_shared<vyra::BarButtonItem>(
        localized("DONE"), vyra::BarButtonItemStyle::Done, [weakSelf](auto& button) {
            if (auto self = weakSelf.lock())
                self->didTapDone(button.template sharedAs<vyra::Object>());
        }));
    m_textSizeObserver = vyra::EventCenter::defaultCenter().observe(
        vyra::kContentSizeCategoryDidChangeNotification,
        [weakSelf](const vyra::Notification&) {
            if (auto self = weakSelf.lock())
                self->tableView()->reloadData();
        },
        nullptr, vyra::TaskQueues::main());
    // Without a label from the storyboard one is made here. This has to come before
    // updateFooter(), which does nothing while there is no label.
    if (!m_versionLabel)
        m_versionLabel = std::make_shared<vyra::Label>(vyra::Rect { 0, 0, 320, 44 });
    // The footer label sits under the rows.
    m_versionLabel->removeFromSuperview();
    m_versionLabel->setTextAlignment(vyra::TextAlignment::Center);
    tableView()->setTableFooterView(m_versionLabel);
    updateFooter();
}

void uPLXPreferencesViewController::viewWillTransitionToSize(vyra::Size size)
{
    vyra::TableViewController::viewWillTransitionToSize(size);
    if (isViewLoaded())
        tableView()->reloadData();
}

// Joins name, short version and build: "Sample", 2.1 and 45 read "Sample 2.1 (45)".
void uPLXPreferencesViewController::updateFooter()
{
    auto bundle = vyra::ResourceBundle::mainBundle();
    if (!bundle || !m_versionLabel)
        return;
    m_versionLabel->setText(bundle->name() + " "
        + bundle->objectForInfoDictionaryKey(vyra::ResourceBundle::kShortVersionKey).toString() + " ("
        + bundle->objectForInfoDictionaryKey(vyra::ResourceBundle::kVersionKey).toString() + ")");
}

std::shared_ptr<vyra::TableViewCell> uPLXPreferencesViewController::tableViewCellForRowAtIndexPath(
    vyra::TableView& table, const vyra::IndexPath& indexPath)
{
    const char* identifier = indexPath.section == 0 ? kSignOutCell : kResetWarningsCell;
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        // Made here when the sheet did not come from the storyboard.
        cell = std::make_shared<vyra::TableViewCell>(vyra::TableViewCellStyle::Default, identifier);
        // Only a cell made here gets its text; a dequeued one keeps the text it came with.
        cell->textLabel()->setText(localized(indexPath.section == 0 ? "SIGNOUT" : "RESET_WARNINGS"));
    }
    if (indexPath.section == 1) {
        // Remembered before tintResetRow(), which finds the cell through this weak reference.
        // Resetting can then recolour the row without reloading the table, and a cell that is gone
        // is skipped.
        m_resetWarningsCell = cell;
        cell->setSelectionStyle(vyra::TableViewCellSelectionStyle::None);
        tintResetRow();
    }
    return cell;
}

// The tint colour means there is something to reset, gray that there is not.
void uPLXPreferencesViewController::tintResetRow()
{
    if (auto cell = resetWarningsCell())
        cell->textLabel()->setTextColor(isWarningsOn() ? uPLXConstants::tintColor() : vyra::Color::gray());
}

// Goes by identifier, not by section, so a storyboard cell must carry one of the two identifiers
// for its tap to do anything. The row is deselected in every case.
void uPLXPreferencesViewController::tableViewDidSelectRowAtIndexPath(
    vyra::TableView& table, const vyra::IndexPath& indexPath)
{
    auto cell = table.cellForRowAtIndexPath(indexPath);
    if (cell && cell->reuseIdentifier() == kResetWarningsCell)
        didResetWarnings(cell);
    else if (cell && cell->reuseIdentifier() == kSignOutCell)
        didTapSignOut(cell);
    table.deselectRowAtIndexPath(indexPath, true);
}

void uPLXPreferencesViewController::didTapDone(const std::shared_ptr<vyra::Object>&)
{
    dismissViewController(true);
}

// With no upload running, signing out happens at once; otherwise an alert asks first, and its
// cancel button has no handler, so login and uploads stay as they are.
void uPLXPreferencesViewController::didTapSignOut(const std::shared_ptr<vyra::Object>&)
{
    auto data = PLXData::sharedInstance();
    auto uploading = data->formResponsesBeingUploaded();
    // Reaches the login manager through the shared data, so a confirmed sign-out still logs out
    // when this controller is gone; only closing the sheet needs it.
    auto signOut = [weakSelf = weakAs<uPLXPreferencesViewController>()] {
        if (auto manager = PLXData::sharedInstance()->loginManager())
            manager->logOut();
        if (auto self = weakSelf.lock())
            self->didTapDone(nullptr);
    };
    if (uploading.empty())
        return signOut();
    auto alert = vyra::AlertController::create(localized("SIGNOUT_UPLOAD_WARN_TITLE"),
        localized("SIGNOUT_UPLOAD_WARN_MESSAGE"), vyra::AlertControllerStyle::Alert);
    alert->addAction(vyra::AlertAction::create(localized("CANCEL"), vyra::AlertActionStyle::Default));
    alert->addAction(vyra::AlertAction::create(
        localized("SIGNOUT"), vyra::AlertActionStyle::Destructive, [uploading, signOut](auto&) {
            // Works on the list taken when the row was tapped. The cancellations are requested
            // before signOut(), and as no completion is passed, signing out follows as soon as
            // these calls return.
            for (auto& object : uploading) {
                if (auto response = std::dynamic_pointer_cast<PLXFormResponse>(object))
                    PLXData::sharedInstance()->cancelBackgroundUploadOfFormResponseCompletion(response, nullptr);
            }
            signOut();
        }));
    presentViewController(alert, true);
}

// One of three traces is enough: the notice flag being true, the user key being present whatever
// its value, or an agreed legal version other than 0. A stored version of 3 alone makes this true.
bool uPLXPreferencesViewController::isWarningsOn()
{
    auto defaults = vyra::PrefsDomainStore::standard();
    return defaults->boolForKey(PLXSuppressPrivacyNoticeKey)
        || defaults->hasValueForKey(PLXSuppressPrivacyNoticeUserKey)
        || defaults->integerForKey(PLXAgreedLegalVersionKey) != 0;
}

void uPLXPreferencesViewController::didResetWarnings(const std::shared_ptr<vyra::Object>&)
{
    // The gray row can still be tapped; with nothing stored, no alert appears.
    if (!isWarningsOn())
        return;
    auto alert = vyra::AlertController::create(
        localized("RESET_WARNINGS"), localized("RESET_WARNINGS_MESSAGE"), vyra::AlertControllerStyle::Alert);
    auto weakSelf = weakAs<uPLXPreferencesViewController>();
    alert->addAction(
        vyra::AlertAction::create(localized("YES"), vyra::AlertActionStyle::Destructive, [weakSelf](auto&) {
            if (auto self = weakSelf.lock())
                self->resetWarnings();
        }));
    alert->addAction(vyra::AlertAction::create(localized("NO"), vyra::AlertActionStyle::Default));
    presentViewController(alert, true);
}

// Removes the same three keys that isWarningsOn() reads. A key added there but not here would
// leave the row tinted after a reset.
void uPLXPreferencesViewController::resetWarnings()
{
    auto defaults = vyra::PrefsDomainStore::standard();
    for (auto key : { PLXSuppressPrivacyNoticeKey, PLXSuppressPrivacyNoticeUserKey, PLXAgreedLegalVersionKey })
        (void)defaults->removeObjectForKey(key);
    (void)defaults->synchronize();
    // Comes after the removal, because the colour is worked out from what is stored now.
    tintResetRow();
}
