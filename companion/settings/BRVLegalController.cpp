/*
 * Lists four legal pages and fetches the texts of three of them from the watch. create() records
 * the pane for the document pages and sends the request; the reply is moved to the main queue,
 * where it sets the flags and the markup and deals with the row that was waiting. Row selection
 * reads the same flags to choose between opening a page, showing a spinner and asking again.
 */
#include "companion/settings/BRVLegalController.h"

#include "companion/settings/BRVPaneRegistration.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/CompanionPaneController.h"

using namespace vyra;

namespace {

BRVCreatedPaneRegistrar<BRVLegalController> s_registrar("BRVLegalController");

// Held weakly, so this record does not keep a closed pane alive; a newer pane takes the older
// one's place.
std::weak_ptr<BRVLegalController>& currentPane()
{
    static std::weak_ptr<BRVLegalController> pane;
    return pane;
}

}

std::shared_ptr<BRVLegalController> BRVLegalController::create()
{
    auto pane = std::make_shared<BRVLegalController>();
    currentPane() = pane;
    // The request uses shared_from_this(), which works only once a shared_ptr owns the pane, so it
    // is sent here and not from the constructor.
    pane->queryPindleForLegalDocuments();
    return pane;
}

std::shared_ptr<BRVLegalController> BRVLegalController::currentLegalPane()
{
    return currentPane().lock();
}

BRVLegalController::BRVLegalController()
    : m_channel(WatchSystemSettings::create())
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
}

void BRVLegalController::queryPindleForLegalDocuments()
{
    m_requestPending = true;
    // A reply that arrives after the pane is gone finds this pointer expired and is dropped.
    std::weak_ptr<BRVLegalController> weakSelf = std::static_pointer_cast<BRVLegalController>(shared_from_this());
    m_channel->requestLegalDocuments([weakSelf](std::optional<Dictionary> reply, std::optional<Error> error) {
        // The channel answers on its own queue; the list changes on the main queue.
        TaskQueues::main()->async([weakSelf, reply = std::move(reply), error = std::move(error)] {
            if (auto self = weakSelf.lock())
                self->handleLegalDocumentsError(reply, error);
        });
    });
}

void BRVLegalController::handleLegalDocumentsError(std::optional<Dictionary> reply, std::optional<Error> error)
{
    m_requestPending = false;
    m_hasFetchedDocuments = true;
    if (!reply || error) {
        m_errorHasOccurred = true;
        SystemConsoleLog::logf(
            LogLevel::Error, "Bridge", "Error has occured: %s", error ? error->description().c_str() : "(null)");
        m_legalNoticesMarkup.reset();
        m_licenseMarkup.reset();
        m_rfExposureMarkup.reset();
        // The licence has a text of its own to fall back on.
        if (auto waiting = remoteLoadingSpecifier(); waiting && waiting == m_licenseSpecifier) {
            // Calls the base selection directly: this class's own override would see the error
            // flag and start the spinner again instead of opening the page.
            if (auto indexPath = indexPathForSpecifier(waiting); indexPath && isViewLoaded())
                ListController::tableViewDidSelectRowAtIndexPath(*table(), *indexPath);
        }
        CompanionPaneController::presentWatchUnreachableAlert(*this);
        stopSpinner();
        return;
    }
    m_errorHasOccurred = false;
    m_legalNoticesMarkup = WatchSystemSettings::string(*reply, WatchSystemSettings::kLegalNoticesKey);
    m_licenseMarkup = WatchSystemSettings::string(*reply, WatchSystemSettings::kLicenseKey);
    m_rfExposureMarkup = WatchSystemSettings::string(*reply, WatchSystemSettings::kRFExposureKey);
    // The flags and texts above must be set first, since selection tests the flags and the opened
    // page reads its markup from this pane.
    if (auto waiting = remoteLoadingSpecifier())
        reselect(waiting);
    stopSpinner();
}

SpecifierList BRVLegalController::specifiers()
{
    // Reusing the cached rows matters because selection and error handling compare rows with the
    // members set below.
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto link = [this](const char* key, const char* pageClass) {
        auto row = Specifier::create(localizedString(key, "Legal"), nullptr, {}, {}, pageClass, CellType::Link);
        row->setIdentifier(key);
        return row;
    };
    m_legalNoticesSpecifier = link("LEGAL_NOTICES", "BRVLegalNoticesPane");
    m_licenseSpecifier = link("LICENSE", "BRVLicensePane");
    m_warrantyPointerSpecifier = link("WARRANTY_POINTER", "BRVWarrantyPointerPane");
    m_rfExposureSpecifier = link("RF_EXPOSURE", "BRVRFExposurePane");
    setTitle(localizedString("LEGAL", "Legal"));
    return { m_legalNoticesSpecifier, m_licenseSpecifier, m_warrantyPointerSpecifier, m_rfExposureSpecifier };
}

void BRVLegalController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    auto row = specifierAtIndexPath(indexPath);
    if (!row)
        return;
    // A document row falls through to the spinner both before the first reply, when nothing is
    // fetched, and after a failure, when the error flag is set.
    if (row == m_warrantyPointerSpecifier || (m_hasFetchedDocuments && !m_errorHasOccurred)) {
        stopSpinner();
        ListController::tableViewDidSelectRowAtIndexPath(tableView, indexPath);
        return;
    }
    tableView.deselectRowAtIndexPath(indexPath, true);
    startSpinnerInCellForSpecifier(row);
    // During the first request the error flag is false, and during a retry m_requestPending is
    // true, so repeated taps do not send a second request.
    if (m_errorHasOccurred && !m_requestPending)
        queryPindleForLegalDocuments();
}
