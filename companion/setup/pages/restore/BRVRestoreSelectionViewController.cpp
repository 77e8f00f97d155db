/*
 * Lists the backups, restores the one that is tapped and moves the setup flow on when that
 * succeeds. A tap gathers the paired device, its pairing ID and its data store path, marks the
 * backup as active, locks the table and starts the restore. The answer is passed to the main
 * queue, where restoreFinished first checks that this page is still on top, then either shows the
 * error and unlocks the choice or sends the crown side to the watch and ends the page. The backup
 * manager holds the list and the active backup, so this class keeps no copy of either.
 */
#include "companion/setup/pages/restore/BRVRestoreSelectionViewController.h"

#include "companion/app/BRVBackupManager.h"
#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVSetupPagesHost.h"
#include "companion/setup/pages/optin/BRVOptinPageSupport.h"
#include "companion/setup/pages/restore/BRVRestoreHeaderView.h"
#include "companion/setup/pages/restore/BRVRestoreTableViewCell.h"
#include "companion/setup/pages/wrist/BRVCrownOrientationChoiceViewController.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/watch/SetupChannelController.h"

using namespace vyra;

BRV_REGISTER_GANDLE_CONTROLLER(BRVRestoreSelectionViewController, "");

namespace {

// Asks the manager at every use instead of caching, so two calls may see different lists. Callers
// therefore check the row against the copy they have just fetched.
std::vector<WatchBackup> backups()
{
    return BRVBackupManager::sharedBackupManager()->backups();
}

}

BRVRestoreSelectionViewController::BRVRestoreSelectionViewController()
    : TableViewController(TableViewStyle::Grouped)
    , m_headerView(std::make_shared<BRVRestoreHeaderView>())
{
}

void BRVRestoreSelectionViewController::viewDidLoad()
{
    auto table = tableView();
    // shared_from_this needs an existing shared owner, so this cannot move to the constructor. The
    // cast goes down to this class first and then up to the interface, because a static cast
    // cannot cross between unrelated bases.
    table->setDataSource(std::static_pointer_cast<TableViewDataSource>(
        std::static_pointer_cast<BRVRestoreSelectionViewController>(shared_from_this())));
    table->setDelegate(std::static_pointer_cast<TableViewDelegate>(
        std::static_pointer_cast<BRVRestoreSelectionViewController>(shared_from_this())));
    // No separators between the rounded rows.
    table->setSeparatorColor(Color::clear());
    table->setBackgroundColor(Color::black());
    view()->setBackgroundColor(Color::black());
}

void BRVRestoreSelectionViewController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    // The view doubles as the mark that the bar is already covered, so appearing again does not
    // stack a second one. Without a navigation controller it stays null and the next appearance
    // tries again.
    if (m_navBlackoutView)
        return;
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto bar = navigation->navigationBar();
    // Starts 20 above the bar and is 20 taller, so it ends at the bar's lower edge: a bar of 44
    // gets a view of 64, from -20 to 44.
    m_navBlackoutView = std::make_shared<View>(Rect { 0, -20, view()->bounds().width(), bar->frame().height() + 20 });
    m_navBlackoutView->setBackgroundColor(Color::black());
    // The cover must not take touches meant for the bar, and index 0 below puts it behind the
    // bar's other subviews.
    m_navBlackoutView->setUserInteractionEnabled(false);
    bar->insertSubviewAtIndex(m_navBlackoutView, 0);
}

long BRVRestoreSelectionViewController::tableViewNumberOfRowsInSection(TableView&, long)
{
    return static_cast<long>(backups().size());
}

std::shared_ptr<TableViewCell> BRVRestoreSelectionViewController::tableViewCellForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath)
{
    auto cell = std::dynamic_pointer_cast<BRVRestoreTableViewCell>(
        table.dequeueReusableCellWithIdentifier(BRVRestoreTableViewCell::kReuseIdentifier));
    // Nothing to reuse yet, so a new cell is made. It carries the same identifier and can be
    // dequeued later.
    if (!cell)
        cell = std::make_shared<BRVRestoreTableViewCell>();
    auto list = backups();
    if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < list.size())
        cell->setRestoreDetails(list[static_cast<size_t>(indexPath.row)]);
    return cell;
}

std::shared_ptr<View> BRVRestoreSelectionViewController::tableViewViewForHeaderInSection(TableView&, long)
{
    return m_headerView;
}

double BRVRestoreSelectionViewController::tableViewHeightForHeaderInSection(TableView&, long)
{
    // The height passed in is not used by the header's sizeThatFits, so 0 is fine; only the width
    // affects the result.
    Size size = m_headerView->sizeThatFits({ view()->bounds().width(), 0 });
    m_headerView->setFrame({ 0, 0, size.width, size.height });
    return size.height;
}

void BRVRestoreSelectionViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    auto list = backups();
    std::optional<WatchBackup> backup;
    // Stays empty when the row is no longer in the list, which the check below turns into a logged
    // stop.
    if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < list.size())
        backup = list[static_cast<size_t>(indexPath.row)];
    PAIRING_LOG_WARNING("########### Begin Restore of (%s)", backup ? backup->name.c_str() : "(null)");
    auto device = BRVSetupPagesHost()->pairedPindle();
    std::string pairingID = device ? device->pairingID() : std::string();
    std::string store
        = device ? device->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).toString() : std::string();
    auto manager = BRVBackupManager::sharedBackupManager();
    auto controller = manager->backupController();
    // The restore needs all five values, so one missing value ends the attempt before the active
    // backup is set or the table locked, and the user can still tap a row.
    if (!backup || !device || pairingID.empty() || store.empty() || !controller) {
        PAIRING_LOG_ERROR(
            "########### Unexpected error; backup: (%s); device: (%s); pairingID: (%s); pairingDataStore: (%s)",
            backup ? backup->name.c_str() : "(null)", device ? "present" : "(null)",
            pairingID.empty() ? "(null)" : pairingID.c_str(), store.empty() ? "(null)" : store.c_str());
        return;
    }
    manager->setActiveBackup(backup);
    // Locked until restoreFinished, so that a second tap cannot start another restore while this
    // one runs.
    table.setUserInteractionEnabled(false);
    auto self = std::static_pointer_cast<BRVRestoreSelectionViewController>(shared_from_this());
    // The callback holds a strong reference, so the controller lives until the answer arrives, and
    // its own copies of the backup and device, since the locals here will be gone by then.
    controller->restoreBackupForPairingIDPairingDataStore(
        *backup, pairingID, store, [self, backup = *backup, device](std::optional<Error> error) {
            if (error)
                PAIRING_LOG_ERROR("########### Restore Failed (%s)", error->description().c_str());
            else
                PAIRING_LOG_WARNING("########### Restore Complete (%s)", backup.name.c_str());
            // restoreFinished changes views, so it has to run on the main queue whatever queue the
            // answer comes on.
            TaskQueues::main()->async([self, backup, device, error] { self->restoreFinished(backup, device, error); });
        });
}

// Compares the flow's top controller with this one by address. A delegate that is gone counts as
// not shown. The function and line are the caller's and serve only the log.
bool BRVRestoreSelectionViewController::stillShown(const char* function, int line) const
{
    auto delegate = this->delegate();
    if (delegate && delegate->topGandleController().get() == this)
        return true;
    PAIRING_LOG_WARNING("########### %d %s: Ignoring callback because no longer top controller", line, function);
    return false;
}

void BRVRestoreSelectionViewController::restoreFinished(
    const WatchBackup&, const PairedWatchDevicePtr& device, const std::optional<Error>& error)
{
    // A reset while the watch restored: the flow started over and nothing more is owed to this restore.
    if (!stillShown(__func__, __LINE__))
        return;
    tableView()->setUserInteractionEnabled(true);
    if (error) {
        auto message = BRVLocalizedString("PAIRING_FAILED_ERR_%@");
        // Puts the error text in place of the first placeholder; a translation without one is
        // shown unchanged.
        if (auto at = message.find("%@"); at != std::string::npos)
            message.replace(at, 2, error->description());
        auto alert = AlertController::create(BRVLocalizedString("RESTORE_FAILED"), message);
        alert->addAction(AlertAction::create(BRVLocalizedString("OK"), AlertActionStyle::Cancel));
        presentViewController(alert, true);
        // Undoes the setActiveBackup made at the tap, so a failed restore does not leave its
        // backup marked as active.
        BRVBackupManager::sharedBackupManager()->setActiveBackup(std::nullopt);
        return;
    }
    // Read only after a successful restore, from the same pairing ID and store path the restore
    // was given. The device is not null here, because the tap handler stops without one.
    auto accessor = WatchPrefsDomainAccessor::create(BRVCrownOrientationChoiceViewController::kWatchSystemDomain,
        device->pairingID(), device->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).toString());
    bool invertUI = accessor->boolForKey(BRVCrownOrientationChoiceViewController::kInvertUIKey);
    // The stored flag says inverted while the message says crown on the right, hence the negation:
    // true in the store is sent as false. Without a channel the message is left out and the page
    // still finishes.
    if (auto channel = BRVSetupPagesHost()->bridgeController())
        channel->sendCrownOnRight(!invertUI);
    BRVSetupPageDone(*this);
}
