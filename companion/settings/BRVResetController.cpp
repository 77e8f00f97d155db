/*
 * Runs the reset page of the paired watch. Its rows come from the "Reset" list file, and the
 * method table makes the actions here reachable by name. An erase passes through a confirmation
 * and then the watch settings channel, and ends on the main queue, where a failure enables the row
 * again. The layout reset is handed to BRVSettingsListController, and the sync resets post
 * cross-process notifications. specifiers() creates the manager that the erase uses, so the rows
 * have to be built before an erase starts.
 */
#include "companion/settings/BRVResetController.h"

#include "companion/settings/BRVSettingsListController.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/ConfirmationPresenter.h"

#include <filesystem>

using namespace vyra;

namespace {

ClassRegistry::Registrar<BRVResetController> s_registrar("BRVResetController");

// Does nothing when there is no shared application object. The erase turns the indicator on at its
// start and off in its main-queue answer, on success and failure alike.
void showNetworkActivity(bool visible)
{
    if (auto application = Application::shared())
        application->setNetworkActivityIndicatorVisible(visible);
}

}

const MethodTable& BRVResetController::classMethodTable()
{
    // Built once, on the first call. The strings are the lookup keys and are independent of the
    // C++ names, so changing one cuts off whatever looks the method up by it.
    static const MethodTable table = [] {
        MethodTable t("BRVResetController", &ListController::classMethodTable());
        t.add("confirmationSpecifierConfirmed:", &BRVResetController::confirmationSpecifierConfirmed);
        t.add("resetAppLayoutConfirmed:", &BRVResetController::resetAppLayoutConfirmed);
        t.add("resetSyncState:", &BRVResetController::resetSyncState);
        t.add("resetContactsSyncState:", &BRVResetController::resetContactsSyncState);
        t.add("resetCalendarSyncState:", &BRVResetController::resetCalendarSyncState);
        return t;
    }();
    return table;
}

BRVResetController::BRVResetController()
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
    // What the watch holds of the health data is pulled to the phone before it may be erased.
    HealthRecordStore::create()->forceWatchPullSync();
}

SpecifierList BRVResetController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    // Created on the first build and kept for later ones, so a rebuild during an erase keeps the
    // same channel object.
    if (!m_manager)
        m_manager = WatchSystemSettings::create();
    SpecifierList rows = loadSpecifiersFromListFile("Reset");
    // A rebuild (the page showing again) keeps the erase row as the pending or finished erase left it.
    for (const auto& row : rows) {
        if (row->identifier() == kFullEraseRowID && m_eraseRowDisabled)
            row->setEnabled(false);
    }
    return rows;
}

void BRVResetController::confirmationSpecifierConfirmed(Specifier& row)
{
    // The erase row is the one this action serves; a different row that names it ends here without
    // a prompt.
    if (row.identifier() != kFullEraseRowID)
        return;
    Confirmation confirmation;
    confirmation.title = localizedString("FULL_ERASE_TITLE", "Reset");
    confirmation.prompt = localizedString("FULL_ERASE_MSG_2", "Reset");
    confirmation.okTitle = localizedString("FULL_ERASE_CONFIRMATION_ACCEPT", "Reset");
    confirmation.cancelTitle = localizedString("FULL_ERASE_CONFIRMATION_CANCEL", "Reset");
    confirmation.destructive = true;
    // Held weakly so that the open prompt does not keep the page alive. If the page is gone when
    // the user accepts, lock() gives null and nothing is erased.
    std::weak_ptr<BRVResetController> weakSelf = std::static_pointer_cast<BRVResetController>(shared_from_this());
    ConfirmationPresenter::present(
        *this, confirmation, confirmation.title,
        [weakSelf] {
            if (auto self = weakSelf.lock())
                self->eraseSettingsAndContent();
        },
        [] {});
}

// Keeps the flag and the visible row in step. The flag is set even when the row is not in the
// list, because specifiers() reads it when it builds the rows again.
void BRVResetController::setEraseRowEnabled(bool enabled)
{
    m_eraseRowDisabled = !enabled;
    if (auto row = specifierForID(kFullEraseRowID)) {
        row->setEnabled(enabled);
        reloadSpecifier(row);
    }
}

void BRVResetController::eraseSettingsAndContent()
{
    // Disabled before the request goes out, so that the row does not offer a second erase while
    // the first is pending.
    setEraseRowEnabled(false);
    showNetworkActivity(true);
    // A strong reference, unlike the prompt's: the page stays alive until the answer has been
    // handled, so the alert still has a presenter and the row an owner.
    auto self = std::static_pointer_cast<BRVResetController>(shared_from_this());
    // The channel answers on its own queue; the list and the status bar change on the main queue.
    m_manager->eraseWatch([self](std::optional<Error> error) {
        TaskQueues::main()->async([self, error] {
            showNetworkActivity(false);
            if (error) {
                SystemConsoleLog::logf(LogLevel::Error, "Bridge", "Pindle obliteration failed with error: %s",
                    error->description().c_str());
                CompanionPaneController::presentWatchUnreachableAlert(*self);
                self->setEraseRowEnabled(true);
                return;
            }
            // On success the row stays disabled, and m_eraseRowDisabled stays true, so a rebuilt
            // list shows it disabled too.
            SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "Pindle obliteration succeeded!");
        });
    });
}

void BRVResetController::resetAppLayoutConfirmed(Specifier&)
{
    if (!std::filesystem::exists(ContainerPaths::resolve(BRVSettingsListController::kLayoutBundlePath))) {
        PAIRING_LOG_WARNING("########### Did Not Find Layout Bundle!");
        return;
    }
    PAIRING_LOG_WARNING("########### Found Layout Bundle!");
    // False stands for several outcomes: the bundle does not open, its principal object cannot be
    // created, or that object offers no resetIconPositions action.
    if (!BRVSettingsListController::resetLayoutIconPositions())
        PAIRING_LOG_WARNING("########### Reset Layout Method Not Found!");
}

void BRVResetController::resetSyncState(Specifier& row)
{
    resetContactsSyncState(row);
    resetCalendarSyncState(row);
}

void BRVResetController::resetContactsSyncState(Specifier&)
{
    // Logged before the post, whose result is dropped, so the line shows that a resync was
    // requested, not that it was delivered.
    PAIRING_LOG_WARNING("########### Posted Contacts fullsync");
    (void)CrossProcessNotify::post(kContactsFullSyncNotification);
}

void BRVResetController::resetCalendarSyncState(Specifier&)
{
    PAIRING_LOG_WARNING("########### Posted Calendar fullsync");
    (void)CrossProcessNotify::post(kCalendarFullSyncNotification);
}
