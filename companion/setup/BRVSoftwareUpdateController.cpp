/*
 * Drives the pane that finds, downloads and installs a software update for the paired watch,
 * standing alone or inside the setup flow. startCallingIntoKVD creates the update manager, asks it
 * for its state and begins a background scan. Manager callbacks arrive on another queue, hop to
 * the main queue through onMain and reach the underscore-named methods, which update m_update and
 * m_download and call transitionToState. That method derives the title cell, install row, progress
 * bar and table contents from the new state, so m_update has to be settled before it is called. A
 * press on the install row goes through the passcode check, then the terms, then the manager, each
 * step handing a callback to the next.
 */
#include "companion/setup/BRVSoftwareUpdateController.h"

#include "companion/app/BRVApplicationSetupFlowHost.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/BRVResetGandleAlert.h"
#include "companion/setup/BRVSetupResetEvent.h"
#include "companion/setup/BRVSoftwareUpdateReleaseNotesDetail.h"
#include "companion/setup/BRVSoftwareUpdateTitleCell.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/UnitFormatters.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/PasscodeKeyBag.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SoftwareUpdateTableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/SetupChannelController.h"
#include "platform/watch/WatchUnlockManager.h"

#include <limits>

using namespace vyra;

namespace {

ClassRegistry::Registrar<BRVSoftwareUpdateController> s_registrar("BRVSoftwareUpdateController");

// These strings are both the keys of the method table and the actions set on the install row, so
// the two uses must stay identical for a press to find its method. The resume action is also
// compared against to tell whether the row still belongs to a stalled download.
constexpr const char* kDownloadAndInstallAction = "downloadAndInstall:";
constexpr const char* kInstallAction = "install:";
constexpr const char* kResumeDownloadAction = "resumeDownload:";
constexpr int64_t kPINModeCheckExisting = PinEntryController::kCheckPIN;
// The distant future of the platform's dates, counted from now: an unknown estimate.
constexpr double kDistantFutureSeconds = 63113904000.0;

std::string describe(const std::optional<WatchUpdateDescriptor>& update)
{
    if (!update)
        return "(null)";
    return update->humanReadableName + " (" + update->productBuildVersion + ")";
}

std::string describe(const std::optional<Error>& error)
{
    return error ? error->description() : "(null)";
}

// Replaces just the first "%@"; a format without one comes back unchanged. For example, "Version
// %@" with "9.1" gives "Version 9.1", and with an empty value it gives "Version ".
std::string fill(std::string format, const std::string& value)
{
    if (auto at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, value);
    return format;
}

// Error codes are numbered per domain, so a code is compared only after the domain matches. The
// same number from another domain means something else and gives false.
bool isServiceError(const Error& error, int64_t code)
{
    return error.domain == WatchUpdateManager::kErrorDomain && error.code == code;
}

// The name of an update as the pane shows it.
std::string BRVHumanReadableUpdateName(const std::optional<WatchUpdateDescriptor>& update)
{
    std::string name;
    std::string build;
    auto devices = PairedWatchRegistry::sharedInstance()->allDevices();
    auto device = devices.empty() ? nullptr : devices.front();
    // With an update, the name and build come from its descriptor. Without one, they describe what
    // the watch runs now, which is how the pane's current version text is made. If no device is
    // registered, the version is empty and the placeholder is simply filled with nothing.
    if (update) {
        name = update->humanReadableName;
        build = update->productBuildVersion;
    } else {
        auto version = device ? device->valueForProperty(PairedWatchDevice::kMarketingVersion).toString() : "";
        name = fill(
            ResourceBundle::mainBundle()->localizedStringForKey("PIRREL_VERSION", "", "Software Update"), version);
        build = device ? device->valueForProperty(PairedWatchDevice::kSystemBuildVersion).toString() : "";
    }
    // The build is appended on internal installs alone: the name "Update 2" with build "20A1"
    // stays "Update 2" elsewhere and becomes "Update 2 (20A1)" here.
    if (!PairingSupportKit::isInternalInstall())
        return name;
    std::string suffix = " (" + build + ")";
    // U+200F is the right-to-left mark. Put in front, it gives the line a right-to-left start even
    // when the name begins with Latin letters or digits, so that the build in parentheses is laid
    // out in the direction of the language.
    if (LocaleServices::isRightToLeftLanguage(LocaleServices::preferredLanguages().front()))
        return "\u200F" + name + suffix;
    return name + suffix;
}

}

// Maps the action strings to member functions and chains to the list controller's table for the
// rest. The function-local static is built once, on first use. An action given to the install row
// needs an entry here.
const MethodTable& BRVSoftwareUpdateController::classMethodTable()
{
    static MethodTable table = [] {
        MethodTable t("BRVSoftwareUpdateController", &ListController::classMethodTable());
        t.add(kDownloadAndInstallAction, &BRVSoftwareUpdateController::downloadAndInstall);
        t.add(kInstallAction, &BRVSoftwareUpdateController::install);
        t.add(kResumeDownloadAction, &BRVSoftwareUpdateController::resumeDownload);
        return t;
    }();
    return table;
}

// Falls back to the application's current host when none is passed; that may still be null, which
// is why later uses of m_host test it. The two group specifiers are made here and kept for the
// life of the pane, so transitionToState can set the footer and reload the group by the same
// pointer each time.
BRVSoftwareUpdateController::BRVSoftwareUpdateController(std::shared_ptr<BRVSetupFlowHost> host)
    : m_host(host ? std::move(host) : BRVApplicationSetupFlowHost::current())
    , m_titleGroup(Specifier::groupSpecifierWithIdentifier(kTitleGroupID))
    , m_installButtonGroup(Specifier::groupSpecifierWithIdentifier(kInstallGroupID))
{
    m_installButtonGroup->setStringProperty(SpecifierKey::kFooterViewClass, "BRVSoftwareUpdateCellFooterView");
}

// Undoes the registrations made in viewDidLoad and startCallingIntoKVD, plus a pending progress
// bar timer. Each is tested first because the pane may be freed before it got that far, for
// instance while still waiting for the compatibility state. Nothing here may call weakSelf, since
// shared_from_this no longer works during destruction.
BRVSoftwareUpdateController::~BRVSoftwareUpdateController()
{
    cancelHidingProgressBarAfterDelay();
    if (m_compatibilityToken)
        m_compatibilityToken->remove();
    if (m_foregroundToken)
        m_foregroundToken->remove();
    if (m_pairedDevice)
        m_pairedDevice->removePropertyObserver(this);
}

// Requires that the pane is already owned by a shared_ptr, so it cannot be used from the
// constructor, where shared_from_this throws. Callbacks capture this weak pointer rather than a
// strong one, so that a pending timer, alert or query does not keep the pane alive.
std::weak_ptr<BRVSoftwareUpdateController> BRVSoftwareUpdateController::weakSelf()
{
    return std::static_pointer_cast<BRVSoftwareUpdateController>(shared_from_this());
}

void BRVSoftwareUpdateController::onMain(std::function<void(BRVSoftwareUpdateController&)> call)
{
    // A freed pane hears nothing.
    auto weak = weakSelf();
    TaskQueues::main()->async([weak, call = std::move(call)] {
        if (auto self = weak.lock())
            call(*self);
    });
}

std::string BRVSoftwareUpdateController::localized(const std::string& key) const
{
    return ResourceBundle::mainBundle()->localizedStringForKey(key, "", kStringsTable);
}

std::string BRVSoftwareUpdateController::stateName(int32_t state) const
{
    return WatchUpdateManager::nameForState(state);
}

// The cast relies on newTableView creating a SoftwareUpdateTableView. The result is null while
// there is no table, which callers that can run early have to check.
std::shared_ptr<SoftwareUpdateTableView> BRVSoftwareUpdateController::updateTableView()
{
    return std::dynamic_pointer_cast<SoftwareUpdateTableView>(table());
}

// MARK: - Presentation

void BRVSoftwareUpdateController::presentWithControllerAnimatedCompletion(
    const std::shared_ptr<ViewController>& presenter, bool animated, std::function<void()> completion)
{
    PAIRING_LOG_WARNING("########### Presenting the software update inside the setup flow");
    // Known before the pane loads, so it waits for compatibility state 2 instead of starting at once.
    m_inSetupFlow = m_host && m_host->isUpdatingPindleInSetupFlow();
    auto navigation = NavigationController::createWithRootViewController(
        std::static_pointer_cast<ViewController>(shared_from_this()));
    navigation->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    navigation->view()->setBackgroundColor(Color::clear());
    if (presenter)
        presenter->presentViewController(navigation, animated, std::move(completion));
    CompanionPalette::styleNavigationBar(*navigation->navigationBar());
    if (auto channel = m_host ? m_host->bridgeController() : nullptr)
        channel->suppressTransportReachabilityTimeout(true);
}

// Returns false without presenting, and without calling the completion, when another controller
// covers this one in the navigation stack. A caller that waits for an answer from the presented
// controller must handle false itself, or its row stays disabled and spinning. With no navigation
// controller the check is skipped and the pane presents directly.
bool BRVSoftwareUpdateController::presentViewControllerAnimatedCompletion(
    const std::shared_ptr<ViewController>& controller, bool animated, std::function<void()> completion)
{
    auto navigation = navigationController();
    if (navigation && navigation->topViewController().get() != this) {
        PAIRING_LOG_WARNING(
            "########### Not presenting (%s): the update pane is not on top", controller->className().c_str());
        return false;
    }
    presentViewController(controller, animated, std::move(completion));
    return true;
}

// Leaves the pane in the way it was brought in: dismissed by its presenter when it is the root of
// its own navigation controller in the setup flow, popped otherwise. Without a navigation
// controller there is nothing to leave and the call does nothing.
void BRVSoftwareUpdateController::closePane()
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    // Inside the setup flow the pane is the root of the controller it was presented in: popping it would
    // leave it on screen.
    if (m_inSetupFlow && !navigation->viewControllers().empty()
        && navigation->viewControllers().front().get() == this) {
        if (auto presenting = navigation->presentingViewController())
            presenting->dismissViewController(true);
        return;
    }
    navigation->popViewControllerAnimated(true);
}

void BRVSoftwareUpdateController::cancelUpdateInSetupPressed()
{
    PAIRING_LOG_WARNING("########### User Backed Out during Update UI: Present Option to Reset Gandle");
    // The host is captured strongly on its own, so the reset can still run if the pane is freed
    // while the alert is up. The unpairing comes first, then the flow is reset for the cancelled
    // update and finally dismissed; its result does not change the later steps.
    auto host = m_host;
    presentViewControllerAnimatedCompletion(BRVResetGandleAlert([host] {
        bool unpaired = BRVUnpairFirstDeviceForReset([] { PAIRING_LOG_WARNING("########### User Reset Gandle!"); });
        (void)unpaired;
        if (!host)
            return;
        host->resetSetupFlowAnimatedForEvent(false, BRVSetupResetEventUserCancelledUpdate);
        host->dismissSetupFlowCompleteAnimated(false, true);
    }),
        true);
}

// MARK: - List controller

std::shared_ptr<TableView> BRVSoftwareUpdateController::newTableView() const
{
    return std::make_shared<SoftwareUpdateTableView>(tableViewStyle());
}

void BRVSoftwareUpdateController::loadView()
{
    // The title cell is made before the base class loads its view, so anything that asks for rows
    // during loading already finds it. This is also the reason ensureTitleCell can obtain the cell
    // by loading the view.
    m_titleCell = std::make_shared<BRVSoftwareUpdateTitleCell>();
    m_titleCell->setListAppearance(listAppearance());
    ListController::loadView();
}

void BRVSoftwareUpdateController::viewDidLoad()
{
    ListController::viewDidLoad();
    auto tableView = updateTableView();
    tableView->setCurrentVersion(BRVHumanReadableUpdateName(std::nullopt));
    tableView->checkingLabel()->setTextColor(CompanionPalette::detailTextColor());
    tableView->subtitleLabel()->setTextColor(CompanionPalette::detailTextColor());
    tableView->currentVersionLabel()->setTextColor(CompanionPalette::textColor());
    tableView->checkingSpinner()->setStyle(ActivityIndicatorViewStyle::White);
    // Puts the table in its checking mode and creates the install row before any manager callback
    // can touch them. transitionToState lets this state through even if the pane is already in it.
    transitionToState(WatchUpdateManager::kStateUnknown);

    auto weak = weakSelf();
    m_foregroundToken = EventCenter::defaultCenter().observe(
        kApplicationWillEnterForegroundNotification,
        [weak](const Notification&) {
            if (auto self = weak.lock())
                self->willEnterForeground();
        },
        nullptr, TaskQueues::main());

    if (!m_inSetupFlow) {
        startCallingIntoKVD();
        return;
    }
    // In the setup flow the manager is left alone until the registry reports that an update is
    // required. The present state is looked at first, because the observer below hears just the
    // changes that come after it is added.
    if (PairedWatchRegistry::sharedInstance()->compatibilityState()
        == PairedWatchRegistry::kCompatibilityStateUpdateRequired) {
        startCallingIntoKVD();
        return;
    }
    // The registry posts on its own queue; the pane's state is the main thread's.
    m_compatibilityToken = EventCenter::defaultCenter().observe(
        PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification,
        [weak](const Notification& event) {
            if (auto self = weak.lock())
                self->enteredCompatibilityState(event);
        },
        nullptr, TaskQueues::main());
}

void BRVSoftwareUpdateController::enteredCompatibilityState(const Notification& event)
{
    auto it = event.userInfo.find(PairedWatchRegistry::kCompatibilityStateKey);
    if (it == event.userInfo.end())
        return;
    auto state = static_cast<uint16_t>(it->second.toInteger());
    if (state != PairedWatchRegistry::kCompatibilityStateUpdateRequired)
        return;
    // The wait is over once the required state arrives, so the observer is removed and the token
    // cleared, and the destructor then has nothing left to remove. Other states return earlier and
    // keep the observer in place.
    if (m_compatibilityToken) {
        m_compatibilityToken->remove();
        m_compatibilityToken.reset();
    }
    startCallingIntoKVD();
}

void BRVSoftwareUpdateController::viewWillAppear(bool animated)
{
    ListController::viewWillAppear(animated);
    if (m_titleCell)
        m_titleCell->setAnimatingGearView(m_kvdState == WatchUpdateManager::kStateDownloading);
}

SpecifierList BRVSoftwareUpdateController::specifiers()
{
    // Rows are built for the present state when none are cached; later changes are made by
    // transitionToState, which replaces the cached rows itself. The Cancel button is added once,
    // in the setup flow only, and the test for an existing left button keeps repeated calls from
    // adding it again.
    if (!hasCachedSpecifiers())
        setCachedSpecifiers(specifiersForState(m_kvdState));
    setTitle(localized("SOFTWARE_UPDATE"));
    if (m_inSetupFlow && !navigationItem()->leftBarButtonItem()) {
        auto weak = weakSelf();
        navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
            BarButtonSystemItem::Cancel,
            [weak](BarButtonItem&) {
                if (auto self = weak.lock())
                    self->cancelUpdateInSetupPressed();
            },
            shared_from_this()));
    }
    return cachedSpecifiers();
}

// The title row must show the one m_titleCell that the state and progress methods write to. A cell
// made by the list for this row would not receive the status text, progress or gear animation.
std::shared_ptr<ListTableCell> BRVSoftwareUpdateController::cellForSpecifier(const SpecifierPtr& specifier)
{
    if (specifier && specifier == m_titleSpecifier && m_titleCell)
        return m_titleCell;
    return ListController::cellForSpecifier(specifier);
}

std::shared_ptr<TableViewCell> BRVSoftwareUpdateController::tableViewCellForRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath)
{
    auto cell = ListController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    // The spinner reaches the screen here, so changing m_installSpinner has no visible effect
    // until the row is reloaded. A null spinner is passed on too, replacing an earlier one. The
    // second test keeps a missing specifier at this index from matching an install row that does
    // not exist yet.
    if (specifierAtIndexPath(indexPath) == m_installButtonSpecifier && m_installButtonSpecifier)
        cell->setAccessoryView(m_installSpinner);
    return cell;
}

double BRVSoftwareUpdateController::tableViewHeightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    if (m_titleCell && specifierAtIndexPath(indexPath) == m_titleSpecifier)
        return m_titleCell->preferredHeightForTable(tableView);
    return ListController::tableViewHeightForRowAtIndexPath(tableView, indexPath);
}

std::shared_ptr<ViewController> BRVSoftwareUpdateController::controllerForSpecifier(const SpecifierPtr& specifier)
{
    auto controller = ListController::controllerForSpecifier(specifier);
    if (auto notes = std::dynamic_pointer_cast<SoftwareUpdateReleaseNotesDetail>(controller)) {
        // One branch is a temporary, so the conditional yields a copy, and binding it to a const
        // reference keeps that copy alive to the end of the block. With no update the release
        // notes become an empty string.
        const auto& bytes = m_update ? m_update->documentation.releaseNotes : Data {};
        notes->setReleaseNotes(std::string(bytes.begin(), bytes.end()));
    }
    return controller;
}

void BRVSoftwareUpdateController::detailedReleaseNotesDonePressed()
{
    dismissViewController(true);
}

// MARK: - Manager

void BRVSoftwareUpdateController::startCallingIntoKVD()
{
    if (m_kvdManager)
        return;
    m_kvdManager = std::make_shared<WatchUpdateManager>(std::static_pointer_cast<WatchUpdateManagerDelegate>(
        std::static_pointer_cast<BRVSoftwareUpdateController>(shared_from_this())));
    // The reply to this query is handled in a later main queue task, by which time the scan below
    // has been requested. If the reply says up to date before a scan has answered, the handler can
    // therefore switch to the checking screen without starting a second scan.
    queryManagerState();
    scanForUpdatesInBackgound(true);
    m_pairedDevice = m_host ? m_host->pairedPindle() : nullptr;
    // The build version is watched because that is what confirms the update: the install counts as
    // successful when the watch reports the build of the tracked update, not when the manager says
    // the installation finished.
    if (m_pairedDevice)
        m_pairedDevice->addPropertyObserver(
            std::static_pointer_cast<PairedWatchDevicePropertyObserver>(
                std::static_pointer_cast<BRVSoftwareUpdateController>(shared_from_this())),
            { PairedWatchDevice::kSystemBuildVersion });
}

void BRVSoftwareUpdateController::queryManagerState()
{
    PAIRING_LOG_WARNING("%s - Querying for current state", __func__);
    if (!m_kvdManager)
        return;
    auto weak = weakSelf();
    // The reply is passed on to the main queue, where the pane's state and table belong. The weak
    // pointer is locked only there, so a reply that comes after the pane is gone is dropped.
    m_kvdManager->managerState(
        [weak](int32_t state, std::optional<WatchUpdateDescriptor> update, std::optional<Error> error) {
            TaskQueues::main()->async([weak, state, update, error] {
                if (auto self = weak.lock())
                    self->handleManagerStateUpdateError(state, update, error);
            });
        });
}

// Brings the pane in line with what the manager reports. An error leaves the state as it is and
// shows an alert; otherwise the reported update replaces the tracked one and the state follows.
void BRVSoftwareUpdateController::handleManagerStateUpdateError(
    int32_t state, const std::optional<WatchUpdateDescriptor>& update, const std::optional<Error>& error)
{
    PAIRING_LOG_WARNING("%s - state: (%s) update: (%s) error: (%s)", __func__, stateName(state).c_str(),
        describe(update).c_str(), describe(error).c_str());
    if (error) {
        handleManagerStateError(*error);
        return;
    }
    if (state == WatchUpdateManager::kStateUpToDate) {
        // An up-to-date report is believed only after a scan has given a valid result. Before that
        // the manager may simply not have looked yet, so the pane shows the checking screen and
        // waits for a scan.
        dropUpdate();
        if (m_hasReceivedValidFirstScanResult)
            transitionToState(WatchUpdateManager::kStateUpToDate);
        else
            scanForUpdatesInBackgound(false);
        return;
    }
    if (state == WatchUpdateManager::kStateScanning) {
        // A manager scanning again for the update already shown does not disturb the pane. Without
        // this return, the rows would give way to the checking screen and the download data would
        // be lost.
        if (m_update && update && *m_update == *update)
            return;
        dropUpdate();
        transitionToState(WatchUpdateManager::kStateScanning);
        return;
    }
    // A different update goes through the unknown state first. transitionToState ignores a state
    // it is already in and keeps the rows when both states show them, so moving from update A
    // available straight to update B available would leave A's name and release notes on screen.
    // The detour removes the rows and lets them be rebuilt for B.
    if (m_update && !(update && *update == *m_update)) {
        dropUpdate();
        transitionToState(WatchUpdateManager::kStateUnknown);
    }
    m_update = update;
    transitionToState(state);
}

void BRVSoftwareUpdateController::dropUpdate()
{
    m_update.reset();
    m_download.reset();
}

// A foreground scan clears the update and shows the checking screen; a background scan leaves the
// screen alone and reports through the same callback. The screen changes even when a scan is
// already running, because the answer to that scan then serves both.
void BRVSoftwareUpdateController::scanForUpdatesInBackgound(bool background)
{
    if (!background) {
        dropUpdate();
        transitionToState(WatchUpdateManager::kStateScanning);
    }
    if (m_isExpectingScanResult || !m_kvdManager)
        return;
    // Set before the request and cleared by the scan callback, so at most one request is
    // outstanding. Without the clearing in the callback, Try Again and the scan on returning to
    // the foreground would do nothing.
    m_isExpectingScanResult = true;
    m_kvdManager->scanForUpdates();
}

void BRVSoftwareUpdateController::willEnterForeground()
{
    // Looks again only while the pane says the watch is up to date, so a return to the app does
    // not interrupt a download or install. After a successful update in this pane the result stays
    // on screen and no new scan is made.
    if (m_kvdState == WatchUpdateManager::kStateUpToDate && !m_hasUpdatedSuccessfully)
        scanForUpdatesInBackgound(false);
}

// Manager callbacks arrive on its queue and go on on the main queue.
void BRVSoftwareUpdateController::managerScanRequestDidLocateUpdateError(
    WatchUpdateManager&, const std::optional<WatchUpdateDescriptor>& update, const std::optional<Error>& error)
{
    // The arguments are references that need not outlive the callback, so the lambda copies them.
    // The same holds for the forwarding methods below; each hands over to the underscore method of
    // its name, which may assume the main queue.
    onMain([update, error](auto& self) { self._managerScanRequestDidLocateUpdateError(update, error); });
}

void BRVSoftwareUpdateController::managerDidChangeProgressOnDownload(
    WatchUpdateManager&, const WatchUpdateDownload& download)
{
    onMain([download](auto& self) { self._managerDidChangeProgressOnDownload(download); });
}

void BRVSoftwareUpdateController::managerDidFailDownloadWithError(
    WatchUpdateManager&, const WatchUpdateDownload& download, const Error& error)
{
    onMain([download, error](auto& self) { self._managerDidFailDownloadWithError(download, error); });
}

void BRVSoftwareUpdateController::managerDidFinishDownloadWillProceedWithInstallationWaitingForAdmissionControl(
    WatchUpdateManager&, const WatchUpdateDownload& download, bool willProceed, bool waiting)
{
    onMain([download, willProceed, waiting](auto& self) {
        self._managerDidFinishDownloadWillProceedWithInstallationWaitingForAdmissionControl(
            download, willProceed, waiting);
    });
}

void BRVSoftwareUpdateController::managerWillProceedWithInstallation(
    WatchUpdateManager&, const WatchUpdateDescriptor& update)
{
    onMain([update](auto& self) { self._managerWillProceedWithInstallation(update); });
}

void BRVSoftwareUpdateController::managerInstallationOfUpdateCanProceed(
    WatchUpdateManager&, const WatchUpdateDescriptor& update, bool canProceed)
{
    onMain([update, canProceed](auto& self) { self._managerInstallationOfUpdateCanProceed(update, canProceed); });
}

void BRVSoftwareUpdateController::managerDidFailInstallationWithError(
    WatchUpdateManager&, const WatchUpdateDescriptor& update, const Error& error)
{
    onMain([update, error](auto& self) { self._managerDidFailInstallationWithError(update, error); });
}

void BRVSoftwareUpdateController::managerDidFinishInstallation(WatchUpdateManager&, const WatchUpdateDescriptor& update)
{
    onMain([update](auto& self) { self._managerDidFinishInstallation(update); });
}

void BRVSoftwareUpdateController::devicePropertyDidChangeFromValue(
    const PairedWatchDevicePtr& device, const std::string& property, const Value&)
{
    // The registry changes records on its own queue; the pane's state and table are the main thread's.
    onMain([device, property](auto& self) { self._devicePropertyDidChange(device, property); });
}

// Guards against callbacks for another update: with none tracked the reported one is adopted, and
// with an equal one the stored descriptor is refreshed. A different one is logged under the
// caller's name and false tells the caller to change nothing. Replacing a tracked update is left
// to handleManagerStateUpdateError, which also rebuilds the rows.
bool BRVSoftwareUpdateController::adoptUpdate(const WatchUpdateDescriptor& update, const char* function)
{
    if (m_update && !(*m_update == update)) {
        PAIRING_LOG_WARNING(
            "%s - Ignoring callback as we are tracking a different update: (%s)", function, describe(update).c_str());
        return false;
    }
    m_update = update;
    return true;
}

void BRVSoftwareUpdateController::_managerScanRequestDidLocateUpdateError(
    const std::optional<WatchUpdateDescriptor>& update, const std::optional<Error>& error)
{
    m_isExpectingScanResult = false;
    // Both an empty answer and the specific "no update found" error count as a successful scan
    // with nothing to offer. They set the flag that lets later up-to-date reports from the manager
    // be believed.
    if ((!update && !error) || (error && isServiceError(*error, WatchUpdateManager::kErrorNoUpdateFound))) {
        m_hasReceivedValidFirstScanResult = true;
        dropUpdate();
        transitionToState(WatchUpdateManager::kStateUpToDate);
        return;
    }
    if (error) {
        handleScanError(*error);
        return;
    }
    // Here there is no error and the update has a value, since the cases above have returned
    // otherwise. If the pane already tracks this update past the checking stage, a background scan
    // has brought nothing new and the state is left as it is.
    if (m_kvdState != WatchUpdateManager::kStateUnknown && m_kvdState != WatchUpdateManager::kStateScanning && m_update
        && *update == *m_update)
        return;
    m_hasReceivedValidFirstScanResult = true;
    // The located update is not stored directly. The manager is asked instead, because it knows
    // whether the update is merely available, already downloading or ready to install, and its
    // reply brings the state and descriptor together.
    queryManagerState();
}

void BRVSoftwareUpdateController::_managerDidChangeProgressOnDownload(const WatchUpdateDownload& download)
{
    if (!adoptUpdate(download.descriptor, __func__))
        return;
    // Stored before the transitions below, which read it: the phase decides whether the install
    // row is enabled, and its presence leaves the choice of progress style to this method.
    m_download = download;
    ensureTitleCell();
    m_titleCell->setProgress(download.progress.portionComplete);
    bool stalled = false;
    switch (download.progress.phase) {
    case WatchUpdateDownloadPhase::Downloading: {
        // The transition comes before the texts because entering the state resets the status
        // message and the row name. Later progress reports find the state unchanged, so the
        // transition returns at once and only the texts below are refreshed.
        transitionToState(WatchUpdateManager::kStateDownloading);
        m_titleCell->setProgressDisplayStyle(SoftwareUpdateTitleCell::kProgressBar);
        double remaining = download.progress.estimatedTimeRemaining;
        if (remaining < 0)
            remaining = kDistantFutureSeconds;
        // Zero and anything above the longest shown estimate give the "estimating" text, and a
        // negative value is an unknown estimate that is first turned into the distant future.
        // Otherwise one unit is shown at most, so an estimate of 3,700 seconds within the limit is
        // worded as about an hour rather than as an hour and a minute.
        if (remaining > kLongestShownEstimate || remaining <= 0) {
            m_titleCell->setStatusMessage(localized("ESTIMATING_TIME_REMAINING"));
        } else {
            DurationFormatter formatter;
            formatter.setUnitsStyle(DurationFormatter::UnitsStyle::Full);
            formatter.setAllowedUnits(DurationFormatter::kDay | DurationFormatter::kHour | DurationFormatter::kMinute
                | DurationFormatter::kSecond);
            formatter.setMaximumUnitCount(1);
            formatter.setIncludesApproximationPhrase(true);
            formatter.setIncludesTimeRemainingPhrase(true);
            formatter.setFormattingContext(DurationFormatter::FormattingContext::Standalone);
            m_titleCell->setStatusMessage(formatter.stringFromTimeInterval(remaining));
        }
        m_installButtonSpecifier->setName(localized("DOWNLOADING"));
        break;
    }
    case WatchUpdateDownloadPhase::PreparingUpdate:
    case WatchUpdateDownloadPhase::WaitingForAdmissionControl:
        transitionToState(WatchUpdateManager::kStateDownloading);
        m_titleCell->setProgressDisplayStyle(SoftwareUpdateTitleCell::kProgressBar);
        m_titleCell->setStatusMessage(localized("PREPARING"));
        m_installButtonSpecifier->setName(localized("PREPARING"));
        break;
    case WatchUpdateDownloadPhase::Stalled:
        stalled = true;
        transitionToState(WatchUpdateManager::kStateDownloading);
        m_titleCell->setProgressDisplayStyle(SoftwareUpdateTitleCell::kProgressPaused);
        m_titleCell->setStatusMessage(localized("PAUSED"));
        // The row offers to resume, so it must resume and be enabled.
        m_installButtonSpecifier->setName(localized("RESUME_DOWNLOADING"));
        setInstallRowAction(kResumeDownloadAction);
        break;
    default:
        return;
    }
    // When a stalled download goes on, the state stays at downloading, so the similar cleanup in
    // transitionToState is not reached. The resume action is taken back here instead.
    if (!stalled && m_installButtonSpecifier->action() == kResumeDownloadAction)
        setInstallRowAction(kDownloadAndInstallAction);
    m_installButtonGroup->setFooterText(
        stalled ? localized("RESUME_DOWNLOADING_FOOTER_WIFI") : localized("INSTALL_BUTTON_FOOTER"));
    // The enabled state is worked out again on each report, because a change between stalled and
    // moving alters it without any change of state.
    resetInstallButtonEnabledStateAndReloadSpecifier(false);
    reloadSpecifier(m_installButtonGroup, false);
}

void BRVSoftwareUpdateController::_managerDidFailDownloadWithError(
    const WatchUpdateDownload& download, const Error& error)
{
    if (!adoptUpdate(download.descriptor, __func__))
        return;
    m_download = download;
    handleDownloadError(error);
}

void BRVSoftwareUpdateController::_managerDidFinishDownloadWillProceedWithInstallationWaitingForAdmissionControl(
    const WatchUpdateDownload& download, bool willProceed, bool waiting)
{
    if (!adoptUpdate(download.descriptor, __func__))
        return;
    // The progress record is of no use after the download. The two flags then choose among four
    // states: proceeding gives waiting for admission or installing, and not proceeding gives
    // waiting to install or ready to install, with the waiting flag picking the first of each
    // pair.
    m_download.reset();
    if (willProceed)
        transitionToState(
            waiting ? WatchUpdateManager::kStateDownloadedWaitingForAdmission : WatchUpdateManager::kStateInstalling);
    else
        transitionToState(
            waiting ? WatchUpdateManager::kStateWaitingToInstall : WatchUpdateManager::kStateReadyToInstall);
}

void BRVSoftwareUpdateController::_managerWillProceedWithInstallation(const WatchUpdateDescriptor& update)
{
    if (!adoptUpdate(update, __func__))
        return;
    m_download.reset();
    transitionToState(WatchUpdateManager::kStateInstalling);
}

void BRVSoftwareUpdateController::_managerInstallationOfUpdateCanProceed(
    const WatchUpdateDescriptor& update, bool canProceed)
{
    if (!adoptUpdate(update, __func__))
        return;
    m_download.reset();
    transitionToState(
        canProceed ? WatchUpdateManager::kStateReadyToInstall : WatchUpdateManager::kStateWaitingToInstall);
}

void BRVSoftwareUpdateController::_managerDidFailInstallationWithError(
    const WatchUpdateDescriptor& update, const Error& error)
{
    if (!adoptUpdate(update, __func__))
        return;
    m_download.reset();
    handleInstallationError(error);
}

void BRVSoftwareUpdateController::_managerDidFinishInstallation(const WatchUpdateDescriptor& update)
{
    if (m_update && !(*m_update == update)) {
        PAIRING_LOG_WARNING(
            "%s - Ignoring callback as we are tracking a different update: (%s)", __func__, describe(update).c_str());
        return;
    }
    // After success the tracked update has been dropped, so the comparison above would let a late
    // callback through. Without this test it would adopt the update again and take the pane back
    // from up to date to installing.
    if (m_hasUpdatedSuccessfully) {
        PAIRING_LOG_WARNING("%s - Ignoring callback as the update has succeeded", __func__);
        return;
    }
    m_update = update;
    m_download.reset();
    // The installed state still shows the "installing" text. The pane moves on when the watch
    // reports its new build in _devicePropertyDidChange.
    transitionToState(WatchUpdateManager::kStateInstalled);
}

void BRVSoftwareUpdateController::_devicePropertyDidChange(
    const PairedWatchDevicePtr& device, const std::string& property)
{
    if (property != PairedWatchDevice::kSystemBuildVersion || !device || !m_update)
        return;
    // Compared before the update is dropped, since the expected build is stored in it. A build
    // other than the tracked one changes nothing, so an unrelated change of this property does not
    // end the installation screen.
    if (device->valueForProperty(PairedWatchDevice::kSystemBuildVersion).toString() != m_update->productBuildVersion)
        return;
    dropUpdate();
    m_hasUpdatedSuccessfully = true;
    if (auto tableView = updateTableView())
        tableView->setCurrentVersion(BRVHumanReadableUpdateName(std::nullopt));
    transitionToState(WatchUpdateManager::kStateUpToDate);
}

// MARK: - States

bool BRVSoftwareUpdateController::shouldShowTableViewForState(int32_t state)
{
    return static_cast<uint32_t>(state) < 3;
}

void BRVSoftwareUpdateController::ensureTitleCell()
{
    if (!m_titleCell)
        loadViewIfNeeded();
}

// Builds the rows for a state, or none when the table shows its own screen. The title and install
// specifiers are created once and reused, because cells and heights are matched to them by
// pointer; the release notes link is made anew, as it depends on the tracked update. Callers also
// use this to get the install specifier created.
SpecifierList BRVSoftwareUpdateController::specifiersForState(int32_t state)
{
    if (shouldShowTableViewForState(state))
        return {};
    ensureTitleCell();
    SpecifierList rows { m_titleGroup };
    if (!m_titleSpecifier) {
        m_titleSpecifier = Specifier::create({}, nullptr, {}, {}, {}, CellType::StaticText);
        m_titleSpecifier->setIdentifier(kTitleRowID);
    }
    rows.push_back(m_titleSpecifier);
    // A named empty value, so that both branches below are existing objects and the reference can
    // bind to either without copying the documentation. It has to stay in scope as long as the
    // reference is used.
    const WatchUpdateDocumentation empty;
    const auto& documentation = m_update ? m_update->documentation : empty;
    m_titleCell->setReleaseNotesSummary(documentation.releaseNotesSummary.empty()
            ? std::nullopt
            : std::optional<std::string>(documentation.releaseNotesSummary));
    m_titleCell->releaseNotesSummaryView()->stringByEvaluatingJavaScriptFromString(
        "document.body.style.color='#FFFFFF';");
    if (!documentation.releaseNotes.empty()) {
        auto link = Specifier::create(
            localized("LEARN_MORE"), nullptr, {}, {}, "BRVSoftwareUpdateReleaseNotesDetail", CellType::Link);
        link->setIdentifier(kReleaseNotesRowID);
        rows.push_back(link);
    }
    if (!m_installButtonSpecifier) {
        m_installButtonSpecifier = Specifier::buttonSpecifier({},
            std::static_pointer_cast<MethodTarget>(
                std::static_pointer_cast<BRVSoftwareUpdateController>(shared_from_this())),
            {});
        m_installButtonSpecifier->setIdentifier(kInstallRowID);
        // The row starts disabled and stays so until
        // resetInstallButtonEnabledStateAndReloadSpecifier finds a state that accepts a press.
        m_installButtonSpecifier->setEnabled(false);
    }
    rows.push_back(m_installButtonGroup);
    rows.push_back(m_installButtonSpecifier);
    return rows;
}

void BRVSoftwareUpdateController::setInstallRowAction(const char* action)
{
    m_installButtonSpecifier->setAction(action);
}

void BRVSoftwareUpdateController::transitionToState(int32_t state)
{
    int32_t old = m_kvdState;
    // Repeated reports of the same state are dropped, which keeps texts set by a progress report
    // from being reset. The unknown state is excepted, so the first call from viewDidLoad does its
    // setup even if the pane begins in that state.
    if (state == old && state != WatchUpdateManager::kStateUnknown)
        return;
    PAIRING_LOG_WARNING("%s - from (%s) to (%s)", __func__, stateName(old).c_str(), stateName(state).c_str());
    m_kvdState = state;
    ensureTitleCell();
    // Called for its side effect of creating m_installButtonSpecifier, which the code below uses
    // without a test; the returned rows are discarded. The state passed must be one that has rows,
    // because for the others the function returns before creating anything.
    if (!m_installButtonSpecifier)
        specifiersForState(WatchUpdateManager::kStateUpdateAvailable);
    if (m_update) {
        m_titleCell->setDetailText(m_update->publisher);
        m_titleCell->setText(BRVHumanReadableUpdateName(m_update));
    }
    m_titleCell->setAnimatingGearView(state == WatchUpdateManager::kStateDownloading);
    // Cleared first, so a state whose case below sets no message does not keep the text of the one
    // before it. Ready to install, for example, shows no status line after a download that showed
    // its remaining time.
    m_titleCell->setStatusMessage(std::nullopt);
    m_installButtonGroup->setFooterText(localized("INSTALL_BUTTON_FOOTER"));

    std::optional<std::string> size;
    if (m_update)
        size = ByteCountFormatter::stringFromByteCount(m_update->downloadSize);
    switch (state) {
    case WatchUpdateManager::kStateUpdateAvailable:
        m_titleCell->setStatusMessage(size);
        m_installButtonSpecifier->setName(localized("DOWNLOAD_AND_INSTALL"));
        setInstallRowAction(kDownloadAndInstallAction);
        break;
    case WatchUpdateManager::kStateDownloading:
        m_titleCell->setStatusMessage(size);
        m_installButtonSpecifier->setName(localized("DOWNLOADING"));
        break;
    case WatchUpdateManager::kStateDownloadQueued:
        m_titleCell->setStatusMessage(size);
        m_installButtonSpecifier->setName(localized("DOWNLOADING"));
        break;
    case WatchUpdateManager::kStateReadyToInstall:
        m_installButtonSpecifier->setName(localized("INSTALL"));
        setInstallRowAction(kInstallAction);
        break;
    case WatchUpdateManager::kStateWaitingToInstall:
    case WatchUpdateManager::kStateDownloadedWaitingForAdmission:
        m_titleCell->setStatusMessage(localized("WAITING_TO_INSTALL"));
        m_installButtonSpecifier->setName(localized("INSTALL"));
        setInstallRowAction(kInstallAction);
        break;
    case WatchUpdateManager::kStateInstalling:
    case WatchUpdateManager::kStateInstalled:
        m_titleCell->setStatusMessage(localized("INSTALLING"));
        m_installButtonSpecifier->setName(localized("INSTALLING"));
        break;
    default:
        break;
    }
    // Entering the download cancels a pending hide, which would otherwise remove the bar in the
    // middle of it. With no progress report yet the plain bar is shown; when a report caused the
    // transition, the caller sets the style, which may be the paused one.
    if (state == WatchUpdateManager::kStateDownloading) {
        cancelHidingProgressBarAfterDelay();
        if (!m_download)
            m_titleCell->setProgressDisplayStyle(SoftwareUpdateTitleCell::kProgressBar);
    } else {
        hideProgressBarAfterDelay();
    }
    // A row left over from the stalled download resumes only while the download is stalled.
    if (state != WatchUpdateManager::kStateDownloading && m_installButtonSpecifier->action() == kResumeDownloadAction)
        setInstallRowAction(kDownloadAndInstallAction);
    resetInstallButtonEnabledStateAndReloadSpecifier(false);

    if (!isViewLoaded())
        return;
    updateTableViewWithTask([&] {
        bool oldShows = shouldShowTableViewForState(old);
        bool newShows = shouldShowTableViewForState(state);
        if (oldShows || newShows) {
            int32_t mode = SoftwareUpdateTableView::kModeRows;
            if (state == WatchUpdateManager::kStateUnknown || state == WatchUpdateManager::kStateScanning)
                mode = SoftwareUpdateTableView::kModeChecking;
            else if (state == WatchUpdateManager::kStateUpToDate)
                mode = SoftwareUpdateTableView::kModeCurrentVersion;
            updateTableView()->setMode(mode);
        }
        // Rows are replaced when the table moves between its own screen and the rows, or when none
        // are cached. From scanning to available the rows are inserted; from downloading to
        // installing they stay and the group with the new footer is reloaded.
        if (oldShows != newShows || !hasCachedSpecifiers()) {
            removeAllSpecifiers(true);
            insertContiguousSpecifiers(specifiersForState(state), 0, true);
        } else {
            reloadSpecifier(m_installButtonGroup, true);
        }
    });
}

// Runs the task at once between beginUpdates and endUpdates, so its removals, insertions and
// reloads are applied as one batch. Because the task does not outlive the call, the caller may
// capture its locals by reference.
void BRVSoftwareUpdateController::updateTableViewWithTask(const std::function<void()>& task)
{
    auto tableView = table();
    tableView->beginUpdates();
    task();
    tableView->endUpdates();
}

// A timer that is already running is kept, so several transitions in a row do not push the hiding
// further back. The timer clears itself when it fires, which allows the next one to be scheduled,
// and the strong pointer taken in its callback holds the pane until that is done.
void BRVSoftwareUpdateController::hideProgressBarAfterDelay()
{
    if (m_hidingProgressBarSource)
        return;
    auto weak = weakSelf();
    m_hidingProgressBarSource = Timer::scheduled(
        kHideProgressBarDelay, false,
        [weak](Timer&) {
            auto self = weak.lock();
            if (!self)
                return;
            if (self->m_titleCell)
                self->m_titleCell->setProgressDisplayStyle(SoftwareUpdateTitleCell::kProgressNone);
            self->cancelHidingProgressBarAfterDelay();
        },
        TaskQueues::main());
}

void BRVSoftwareUpdateController::cancelHidingProgressBarAfterDelay()
{
    if (!m_hidingProgressBarSource)
        return;
    m_hidingProgressBarSource->invalidate();
    m_hidingProgressBarSource.reset();
}

// The waiting states accept a press as well: install() then looks at the denial and can tell the
// user why nothing proceeds. While downloading, the row is enabled for a stalled download alone,
// and a download without a progress report yet keeps it disabled.
bool BRVSoftwareUpdateController::isInstallRowEnabledForState() const
{
    switch (m_kvdState) {
    case WatchUpdateManager::kStateUpdateAvailable:
    case WatchUpdateManager::kStateReadyToInstall:
    case WatchUpdateManager::kStateWaitingToInstall:
    case WatchUpdateManager::kStateDownloadedWaitingForAdmission:
        return true;
    case WatchUpdateManager::kStateDownloading:
        // A stalled download waits for the user to resume it.
        return m_download && m_download->progress.phase == WatchUpdateDownloadPhase::Stalled;
    default:
        return false;
    }
}

void BRVSoftwareUpdateController::resetInstallButtonEnabledStateAndReloadSpecifier(bool reload)
{
    if (!m_installButtonSpecifier)
        return;
    bool enabled = isInstallRowEnabledForState();
    m_installButtonSpecifier->setEnabled(enabled);
    // The spinner is removed when the row becomes enabled, but a disabled row keeps whatever
    // spinner it has. Callers that want it gone in both cases also call
    // displayInstallButtonSpinnerReloadSpecifier with false.
    if (enabled)
        displayInstallButtonSpinnerReloadSpecifier(false, false);
    if (reload)
        reloadSpecifier(m_installButtonSpecifier, false);
}

void BRVSoftwareUpdateController::displayInstallButtonSpinnerReloadSpecifier(bool show, bool reload)
{
    if (show) {
        auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
        spinner->startAnimating();
        m_installSpinner = spinner;
    } else {
        m_installSpinner.reset();
    }
    if (reload && m_installButtonSpecifier)
        reloadSpecifier(m_installButtonSpecifier, false);
}

void BRVSoftwareUpdateController::setInstallRow(bool enabled, bool spinning)
{
    m_installButtonSpecifier->setEnabled(enabled);
    displayInstallButtonSpinnerReloadSpecifier(spinning, true);
}

// MARK: - Download and install

void BRVSoftwareUpdateController::downloadAndInstall()
{
    if (!m_update)
        return;
    auto weak = weakSelf();
    presentTermsIfNecessaryWithAcceptanceAction([weak] {
        if (auto self = weak.lock())
            self->downloadTermsAccepted();
    });
}

// Goes straight to the manager, with no passcode or terms step. The row is disabled and spinning
// meanwhile, so a second press cannot send the request twice, and the next progress report decides
// its state again.
void BRVSoftwareUpdateController::resumeDownload()
{
    if (!m_update || !m_kvdManager)
        return;
    PAIRING_LOG_WARNING("%s - Resuming the download of (%s)", __func__, describe(m_update).c_str());
    setInstallRow(false, true);
    m_kvdManager->resumeDownload(*m_update);
}

void BRVSoftwareUpdateController::install()
{
    if (!m_update)
        return;
    // An update without a denial goes on to the terms and the installation. A denial comes in two
    // shapes: a service error carrying the reason bits in its details, with 0 if they are missing,
    // or an admission control error whose code is itself the bit mask. Any other denial is logged
    // and nothing is installed.
    const auto& denial = m_update->denialReasons;
    if (!denial) {
        auto weak = weakSelf();
        presentTermsIfNecessaryWithAcceptanceAction([weak] {
            if (auto self = weak.lock())
                self->_reallyInstall();
        });
        return;
    }
    if (isServiceError(*denial, WatchUpdateManager::kErrorInstallationDenied)) {
        auto it = denial->details.find(WatchUpdateManager::kDenialReasonsKey);
        auto bits = it == denial->details.end() ? 0 : it->second.toInteger();
        presentAlertForPomrayDenialCondition(static_cast<uint64_t>(bits));
        return;
    }
    if (denial->domain == WatchUpdateManager::kAdmissionControlDenialDomain) {
        presentAlertForPomrayDenialCondition(static_cast<uint64_t>(static_cast<int64_t>(denial->code)));
        return;
    }
    PAIRING_LOG_WARNING("%s - Not installing: (%s)", __func__, denial->description().c_str());
}

void BRVSoftwareUpdateController::downloadTermsAccepted()
{
    PAIRING_LOG_WARNING("%s - Starting the download of (%s)", __func__, describe(m_update).c_str());
    // Tested again, although downloadAndInstall did so, because the passcode and terms steps take
    // time and the update may have been dropped in between.
    if (!m_update || !m_kvdManager)
        return;
    // The acceptance is reported before the download is requested. The pane then moves to
    // downloading at once, without waiting for the first progress report, with the bar set back to
    // 0 in case it still holds an earlier value.
    m_kvdManager->userDidAcceptTermsAndConditionsForUpdate(*m_update);
    m_kvdManager->startDownload(*m_update);
    m_titleCell->setProgress(0);
    transitionToState(WatchUpdateManager::kStateDownloading);
}

void BRVSoftwareUpdateController::_reallyInstall()
{
    PAIRING_LOG_WARNING("%s - Installing (%s)", __func__, describe(m_update).c_str());
    if (!m_update || !m_kvdManager)
        return;
    m_kvdManager->userDidAcceptTermsAndConditionsForUpdate(*m_update);
    m_kvdManager->installUpdate(*m_update);
    transitionToState(WatchUpdateManager::kStateInstalling);
}

// Runs the action after the passcode check has passed and the licence is accepted, or at once when
// there is no licence or it was accepted before. The row is disabled and spinning from the start,
// so another press cannot begin a second round while the first is still asking.
void BRVSoftwareUpdateController::presentTermsIfNecessaryWithAcceptanceAction(std::function<void()> action)
{
    setInstallRow(false, true);
    auto weak = weakSelf();
    presentPasscodePromptIfNecessaryWithHandler([weak, action](bool passed) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!passed) {
            self->setInstallRow(true, false);
            return;
        }
        // The conditional yields a copy that the reference keeps alive, so the licence text does
        // not depend on m_update staying in place. If the update has gone by now the licence is
        // empty and the action runs; both actions test m_update again before they call the
        // manager.
        const auto& license = self->m_update ? self->m_update->documentation.licenseAgreement : Data {};
        if ((self->m_update && self->m_update->userDidAcceptTermsAndConditions) || license.empty()) {
            self->setInstallRow(false, false);
            action();
            return;
        }
        // Kept in a member because the answer comes later from the toolbar buttons. It is set
        // before the sheet is presented and has to be cleared on each way out.
        self->m_termsAcceptanceAction = action;

        auto terms = std::make_shared<ViewController>();
        terms->setTitle(self->localized("TERMS_AND_CONDITIONS"));
        auto text = std::make_shared<TextView>();
        text->setText(WebView::plainTextFromHTML(std::string(license.begin(), license.end())));
        text->setFont(Font::systemFont(13));
        text->setAutoresizingMask(AutoresizingMask::kFlexibleWidth | AutoresizingMask::kFlexibleHeight);
        text->setEditable(false);
        text->setTextColor(CompanionPalette::textColor());
        text->setTintColor(CompanionPalette::tintColor());
        text->setBackgroundColor(CompanionPalette::backgroundColor());
        terms->setView(text);
        // The licence starts below the bar rather than under it.
        terms->setEdgesForExtendedLayout(RectEdge::kNone);
        auto navigation = NavigationController::createWithRootViewController(terms);
        CompanionPalette::styleNavigationBar(*navigation->navigationBar());
        auto disagree = std::make_shared<BarButtonItem>(
            self->localized("DISAGREE"), BarButtonItemStyle::Plain, [weak](BarButtonItem&) {
                if (auto self = weak.lock())
                    self->_termsDisagree();
            });
        auto agree = std::make_shared<BarButtonItem>(
            self->localized("AGREE"), BarButtonItemStyle::Done, [weak](BarButtonItem&) {
                if (auto self = weak.lock())
                    self->_termsAgree();
            });
        auto space = std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace);
        for (auto& item : { disagree, agree })
            item->setTintColor(CompanionPalette::tintColor());
        terms->setToolbarItems({ disagree, space, agree });
        navigation->setToolbarHidden(false);
        navigation->toolbar()->setBarStyle(BarStyle::Black);
        navigation->toolbar()->setTranslucent(true);
        navigation->toolbar()->setTintColor(CompanionPalette::tintColor());
        navigation->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
        if (!self->presentViewControllerAnimatedCompletion(navigation, true)) {
            // Not shown: nothing will ever agree or disagree, so the row comes back now.
            self->m_termsAcceptanceAction = nullptr;
            self->resetInstallButtonEnabledStateAndReloadSpecifier(true);
            self->displayInstallButtonSpinnerReloadSpecifier(false, true);
        }
    });
}

void BRVSoftwareUpdateController::_termsAgree()
{
    dismissViewController(true);
    // The action is taken out of the member before it runs, so an action that starts a new round
    // cannot have its callback overwritten afterwards. The explicit null is needed because a
    // moved-from std::function is left in an unspecified state.
    auto action = std::move(m_termsAcceptanceAction);
    m_termsAcceptanceAction = nullptr;
    if (action)
        action();
}

void BRVSoftwareUpdateController::_termsDisagree()
{
    m_termsAcceptanceAction = nullptr;
    resetInstallButtonEnabledStateAndReloadSpecifier(true);
    displayInstallButtonSpinnerReloadSpecifier(false, true);
    dismissViewController(true);
}

// Calls the handler with whether the user may go on. With no passcode set this happens before the
// method returns; otherwise it happens later on the main queue, and not at all if the pane is gone
// by then.
void BRVSoftwareUpdateController::presentPasscodePromptIfNecessaryWithHandler(std::function<void(bool)> handler)
{
    if (!PasscodeKeyBag::shared().isPasscodeSet()) {
        handler(true);
        return;
    }
    PAIRING_LOG_WARNING("%s - Checking auto-unlock", __func__);
    auto paired = PairedWatchRegistry::sharedInstance()->pairedDevices();
    std::string identifier = paired.empty() ? std::string() : paired.front()->pairingID();
    auto weak = weakSelf();
    WatchUnlockManager::shared().unlockStateForDevice(
        identifier, [weak, handler](bool unlockWithPhone, bool watchHasPasscode, std::optional<Error> error) {
            TaskQueues::main()->async([weak, handler, unlockWithPhone, watchHasPasscode, error] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (error) {
                    PAIRING_LOG_WARNING(
                        "presentPasscodePromptIfNecessaryWithHandler - error: (%s)", error->description().c_str());
                    auto alert = CompanionPaneController::watchUnreachableAlert([handler] { handler(false); });
                    // The alert calls the handler when it is closed. If it could not be shown,
                    // that would never happen, so the handler is called here and the caller can
                    // enable the row again.
                    if (!self->presentViewControllerAnimatedCompletion(alert, true))
                        handler(false);
                    return;
                }
                PAIRING_LOG_WARNING("presentPasscodePromptIfNecessaryWithHandler - unlock with phone: %d, watch "
                                    "passcode: %d",
                    unlockWithPhone ? 1 : 0, watchHasPasscode ? 1 : 0);
                // The prompt is skipped in one case: the watch has a passcode of its own and does
                // not unlock with the phone. With unlocking by phone, or no passcode on the watch,
                // the entry sheet is shown first.
                if (unlockWithPhone || !watchHasPasscode)
                    self->presentPasscodePromptWithCompletionHandler(handler);
                else
                    handler(true);
            });
        });
}

// The result comes in two steps: didAcceptEnteredPIN records that a PIN was accepted, and
// pinEntryControllerDidDismiss reports it when the sheet closes. The flag is cleared first so that
// an earlier entry does not count for this one.
void BRVSoftwareUpdateController::presentPasscodePromptWithCompletionHandler(std::function<void(bool)> handler)
{
    m_didEnterDevicePasscode = false;
    auto weak = weakSelf();
    m_devicePasscodeCompletion = [weak, handler](bool passed) {
        if (!passed) {
            if (auto self = weak.lock())
                self->resetInstallButtonEnabledStateAndReloadSpecifier(true);
        }
        handler(passed);
    };
    // These properties tell the sheet which controller and pane to use and that an existing PIN is
    // to be checked, so they are set on the specifier before the sheet is created from it.
    m_installButtonSpecifier->setStringProperty(
        PinEntryController::kCustomControllerClassKey, "BRVSoftwareUpdatePINController");
    m_installButtonSpecifier->setEditPaneClass(PinEntryController::kPaneClassName);
    m_installButtonSpecifier->setProperty(PinEntryController::kModeKey, kPINModeCheckExisting);
    auto sheet = PinEntryController::createPINSheet(*this, m_installButtonSpecifier);
    if (!presentViewControllerAnimatedCompletion(sheet, true)) {
        // Not shown: the sheet never reports, so the refusal is reported here.
        auto completion = std::move(m_devicePasscodeCompletion);
        m_devicePasscodeCompletion = nullptr;
        if (completion)
            completion(false);
        return;
    }
    CompanionPalette::styleNavigationBar(*sheet->navigationBar());
}

void BRVSoftwareUpdateController::didAcceptEnteredPIN(const std::string&)
{
    m_didEnterDevicePasscode = true;
}

void BRVSoftwareUpdateController::pinEntryControllerDidDismiss(PinEntryController&)
{
    // Both members are reset before the completion runs, because it may present the next step. A
    // sheet closed without an accepted PIN reports false, and a second dismissal finds no
    // completion and does nothing.
    auto completion = std::move(m_devicePasscodeCompletion);
    m_devicePasscodeCompletion = nullptr;
    bool passed = m_didEnterDevicePasscode;
    m_didEnterDevicePasscode = false;
    if (completion)
        completion(passed);
}

void BRVSoftwareUpdateController::presentAlertForPomrayDenialCondition(uint64_t reasons)
{
    // While the pane is waiting to install, the alert is shown whatever the bits say, even for 0.
    // In other states it needs the low battery bit; a ready update denied without that bit shows
    // nothing.
    bool waiting = m_kvdState == WatchUpdateManager::kStateWaitingToInstall
        || m_kvdState == WatchUpdateManager::kStateDownloadedWaitingForAdmission;
    if (!waiting && !(reasons & WatchUpdateManager::kDenialReasonBatteryLow))
        return;
    auto alert = AlertController::create(
        localized("INSTALLATION_PAUSED"), localized("INSTALLATION_PAUSED_BATTERY"), AlertControllerStyle::Alert);
    alert->addAction(AlertAction::create(localized("OK"), AlertActionStyle::Default));
    presentViewControllerAnimatedCompletion(alert, true);
}

// MARK: - Errors

void BRVSoftwareUpdateController::handleManagerStateError(const Error& error)
{
    PAIRING_LOG_WARNING("%s - error: (%s)", __func__, error.description().c_str());
    auto weak = weakSelf();
    auto alert = CompanionPaneController::watchUnreachableAlert([weak] {
        if (auto self = weak.lock())
            self->closePane();
    });
    presentViewControllerAnimatedCompletion(alert, true);
}

void BRVSoftwareUpdateController::handleScanError(const Error& error)
{
    PAIRING_LOG_WARNING("%s - error: (%s)", __func__, error.description().c_str());
    // Once the pane has something to show, a failed scan is only logged. The user did not ask for
    // that scan, and an alert whose Cancel closes the pane would interrupt a download or
    // installation.
    if (m_kvdState != WatchUpdateManager::kStateUnknown && m_kvdState != WatchUpdateManager::kStateScanning) {
        PAIRING_LOG_WARNING(
            "Ignoring scan error as this is a background scan. State: (%s)", stateName(m_kvdState).c_str());
        return;
    }
    int64_t code = error.code;
    // This error means a scan is already running, so there is nothing to tell the user and the
    // pane stays on the checking screen.
    if (code == WatchUpdateManager::kErrorScanInProgress)
        return;
    bool network = code == WatchUpdateManager::kErrorNoNetwork || code == WatchUpdateManager::kErrorNetworkTimeout
        || code == WatchUpdateManager::kErrorServerUnavailable;
    std::string message = localized(network ? "NETWORK_SCAN_ERROR" : "GENERIC_SCAN_ERROR");
    // Internal installs get the raw error description after the user's message, with a hint for
    // the network, catalog and modified system codes. A timeout, for example, shows the network
    // message followed by the connection hint; an unlisted code adds the description without a
    // hint.
    if (PairingSupportKit::isInternalInstall()) {
        std::string hint;
        if (network || code == WatchUpdateManager::kErrorCatalogUnavailable
            || code == WatchUpdateManager::kErrorCatalogInvalid)
            hint = "Check you are connected to an Internal Network. Trigger VPN manually if applicable.\n\n";
        else if (code == WatchUpdateManager::kErrorUnsupportedSystem
            || code == WatchUpdateManager::kErrorModifiedSystem)
            hint = "Check there isn't any root installed on your Watch.\n\n";
        message += "\n\n[Internal Only]\n" + hint + error.description();
    }
    auto alert = AlertController::create(localized("UNABLE_TO_CHECK_FOR_UPDATE"), message, AlertControllerStyle::Alert);
    auto weak = weakSelf();
    alert->addAction(AlertAction::create(localized("CANCEL"), AlertActionStyle::Cancel, [weak](AlertAction&) {
        if (auto self = weak.lock())
            self->closePane();
    }));
    alert->addAction(AlertAction::create(localized("TRY_AGAIN"), AlertActionStyle::Default, [weak](AlertAction&) {
        // The scan callback has cleared the expecting flag before this alert is made, so the
        // foreground scan started here sends a new request unless another one has begun since.
        if (auto self = weak.lock())
            self->scanForUpdatesInBackgound(false);
    }));
    presentViewControllerAnimatedCompletion(alert, true);
}

// The error is not shown. The tracked update is dropped, the checking screen returns and the
// manager is asked where it stands; its reply is then taken as new and rebuilds the rows for
// whatever state it reports.
void BRVSoftwareUpdateController::handleDownloadError(const Error&)
{
    dropUpdate();
    transitionToState(WatchUpdateManager::kStateUnknown);
    queryManagerState();
}

void BRVSoftwareUpdateController::handleInstallationError(const Error& error)
{
    // A denied installation is a pause and not a failure: the update stays tracked and the row
    // stays enabled for another press. Other errors are handled like a failed download, by
    // starting over from the manager's own state.
    if (isServiceError(error, WatchUpdateManager::kErrorInstallationDenied)) {
        transitionToState(WatchUpdateManager::kStateWaitingToInstall);
        return;
    }
    dropUpdate();
    transitionToState(WatchUpdateManager::kStateUnknown);
    queryManagerState();
}
