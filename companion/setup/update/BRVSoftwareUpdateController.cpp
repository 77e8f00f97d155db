/*
 * Runs the watch update pane as a state machine: m_kvdState decides the rows, the title cell's
 * status and what the install row says and does. transitionToState() is the centre; it records the
 * state, adjusts the title cell and the install row, and then has the table take rows from
 * specifiersForState(). viewDidLoad() calls startCallingIntoKVD() at once or, inside the setup
 * flow, only when the registry reports that an update is required. The pane's state belongs to the
 * main thread, so notifications and timers are delivered on the main queue and hold the pane
 * weakly.
 */
#include "companion/setup/update/BRVSoftwareUpdateController.h"

#include "companion/app/BRVApplicationSetupFlowHost.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVResetGandleAlert.h"
#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "companion/setup/update/BRVSoftwareUpdateControllerInternal.h"
#include "companion/setup/update/BRVSoftwareUpdateReleaseNotesDetail.h"
#include "companion/setup/update/BRVSoftwareUpdateTitleCell.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/UnitFormatters.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/TaskQueues.h"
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
#include "platform/ui/WebView.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/SetupChannelController.h"

#include <limits>
using namespace vyra;
using namespace BRVSoftwareUpdateControllerInternal;

namespace {

ClassRegistry::Registrar<BRVSoftwareUpdateController> s_registrar("BRVSoftwareUpdateController");

constexpr const char* kInstallAction = "install:";

// Replaces only the first %@, which is two characters long; a format without one comes back
// unchanged. "Version %@" with "4.1" gives "Version 4.1".
std::string fill(std::string format, const std::string& value)
{
    if (auto at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, value);
    return format;
}

}

// Names the given update or, without one, the version installed on the first known device. With no
// device either, version and build are empty strings. Internal installs also get the build in
// brackets: "Version 4.1" with build "12A3" becomes "Version 4.1 (12A3)".
std::string BRVSoftwareUpdateControllerInternal::BRVHumanReadableUpdateName(
    const std::optional<WatchUpdateDescriptor>& update)
{
    std::string name;
    std::string build;
    auto devices = PairedWatchRegistry::sharedInstance()->allDevices();
    auto device = devices.empty() ? nullptr : devices.front();
    if (update) {
        name = update->humanReadableName;
        build = update->productBuildVersion;
    } else {
        auto version = device ? device->valueForProperty(PairedWatchDevice::kMarketingVersion).toString() : "";
        name = fill(
            ResourceBundle::mainBundle()->localizedStringForKey("PIRREL_VERSION", "", "Software Update"), version);
        build = device ? device->valueForProperty(PairedWatchDevice::kSystemBuildVersion).toString() : "";
    }
    if (!PairingSupportKit::isInternalInstall())
        return name;
    std::string suffix = " (" + build + ")";
    // U+200F is the right-to-left mark. Placed first, it keeps the line running right to left even
    // when the name starts with Latin letters or digits.
    if (LocaleServices::isRightToLeftLanguage(LocaleServices::preferredLanguages().front()))
        return "\u200F" + name + suffix;
    return name + suffix;
}

// Maps action strings to methods, with the list controller's table as parent. The install row
// stores only such a string, so an action passed to setInstallRowAction() needs an entry here. The
// table is built once, on the first call.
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

// Without a host the application's current one is used. The methods below still test m_host before
// they use it.
BRVSoftwareUpdateController::BRVSoftwareUpdateController(std::shared_ptr<BRVSetupFlowHost> host)
    : m_host(host ? std::move(host) : BRVApplicationSetupFlowHost::current())
    , m_titleGroup(Specifier::groupSpecifierWithIdentifier(kTitleGroupID))
    , m_installButtonGroup(Specifier::groupSpecifierWithIdentifier(kInstallGroupID))
{
    m_installButtonGroup->setStringProperty(SpecifierKey::kFooterViewClass, "BRVSoftwareUpdateCellFooterView");
}

// The device knows this pane by its raw address, so that registration must end before the object
// does. The timer and the two notification callbacks hold weak pointers and would do nothing
// afterwards, but they would stay registered.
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

// shared_from_this() needs a shared_ptr that already owns the pane, so this cannot be used in the
// constructor or the destructor.
std::weak_ptr<BRVSoftwareUpdateController> BRVSoftwareUpdateController::weakSelf()
{
    return std::static_pointer_cast<BRVSoftwareUpdateController>(shared_from_this());
}

void BRVSoftwareUpdateController::onMain(std::function<void(BRVSoftwareUpdateController&)> call)
{
    // A freed pane hears nothing.
    auto weak = weakSelf();
    // The strong pointer from lock() keeps the pane alive until the call returns, even if the last
    // other owner lets go meanwhile.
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

std::shared_ptr<SoftwareUpdateTableView> BRVSoftwareUpdateController::updateTableView()
{
    // newTableView() makes a table of this class, so the cast succeeds once the table exists.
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
    // This style leaves the presenter's view in place behind the pane, and the clear background
    // lets it show through.
    navigation->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    navigation->view()->setBackgroundColor(Color::clear());
    // Without a presenter nothing is shown and the completion does not run, but the bar styling
    // and the timeout setting below still take place.
    if (presenter)
        presenter->presentViewController(navigation, animated, std::move(completion));
    CompanionPalette::styleNavigationBar(*navigation->navigationBar());
    if (auto channel = m_host ? m_host->bridgeController() : nullptr)
        channel->suppressTransportReachabilityTimeout(true);
}

bool BRVSoftwareUpdateController::presentViewControllerAnimatedCompletion(
    const std::shared_ptr<ViewController>& controller, bool animated, std::function<void()> completion)
{
    auto navigation = navigationController();
    // Presents only while this pane is on top of its navigation stack. Otherwise it returns false
    // and the completion is not called. Without a navigation controller there is no stack to
    // check, and it goes ahead.
    if (navigation && navigation->topViewController().get() != this) {
        PAIRING_LOG_WARNING(
            "########### Not presenting (%s): the update pane is not on top", controller->className().c_str());
        return false;
    }
    presentViewController(controller, animated, std::move(completion));
    return true;
}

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
    // The alert's action captures the host and not the pane, so it still works if the pane has
    // been freed when the user answers.
    auto host = m_host;
    presentViewControllerAnimatedCompletion(BRVResetGandleAlert([host] {
        // The result is ignored: the setup flow is reset and dismissed whether or not a device
        // could be unpaired.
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
    // Made before the base class loads the view, because building rows and measuring the title row
    // both use this cell.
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
    // Passes the same-state check even if the pane is already in the unknown state, so this first
    // call sets up the title cell, the install row and the checking display.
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
    // The registry may have reached this state before the pane loaded, and then no further
    // notification can be counted on. The current value is therefore checked before observing.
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
    // The observer is removed before the start, so a later notification cannot start the calls a
    // second time.
    if (m_compatibilityToken) {
        m_compatibilityToken->remove();
        m_compatibilityToken.reset();
    }
    startCallingIntoKVD();
}

void BRVSoftwareUpdateController::viewWillAppear(bool animated)
{
    ListController::viewWillAppear(animated);
    // The gear's motion is worked out from the state at each appearance, so it does not depend on
    // what happened while the pane was hidden.
    if (m_titleCell)
        m_titleCell->setAnimatingGearView(m_kvdState == WatchUpdateManager::kStateDownloading);
}

SpecifierList BRVSoftwareUpdateController::specifiers()
{
    if (!hasCachedSpecifiers())
        setCachedSpecifiers(specifiersForState(m_kvdState));
    setTitle(localized("SOFTWARE_UPDATE"));
    // Later calls find a left item in place and leave it, so the Cancel item is added once, and
    // only inside the setup flow.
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

std::shared_ptr<ListTableCell> BRVSoftwareUpdateController::cellForSpecifier(const SpecifierPtr& specifier)
{
    // The title row has one lasting cell, so its status, progress and gear carry over when the
    // table reloads. The first test keeps a null specifier from matching m_titleSpecifier before
    // that has been made.
    if (specifier && specifier == m_titleSpecifier && m_titleCell)
        return m_titleCell;
    return ListController::cellForSpecifier(specifier);
}

std::shared_ptr<TableViewCell> BRVSoftwareUpdateController::tableViewCellForRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath)
{
    auto cell = ListController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    // The second test stops two null specifiers from counting as a match. The accessory is set
    // even when m_installSpinner is null, so that a cell used before loses its old spinner.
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
        // One branch is a stored object and the other a temporary, so the expression yields a new
        // Data, which the reference keeps alive to the end of the block. Without an update the
        // notes are empty.
        const auto& bytes = m_update ? m_update->documentation.releaseNotes : Data {};
        notes->setReleaseNotes(std::string(bytes.begin(), bytes.end()));
    }
    return controller;
}

void BRVSoftwareUpdateController::detailedReleaseNotesDonePressed()
{
    dismissViewController(true);
}

// MARK: - States

bool BRVSoftwareUpdateController::shouldShowTableViewForState(int32_t state)
{
    // The cast turns negative values into very large ones, so a single comparison accepts just 0,
    // 1 and 2; -1 becomes 4294967295 and is rejected. In the accepted states specifiersForState()
    // returns no rows.
    return static_cast<uint32_t>(state) < 3;
}

void BRVSoftwareUpdateController::ensureTitleCell()
{
    // loadView() is what makes the title cell, so loading the view is the way to get one.
    if (!m_titleCell)
        loadViewIfNeeded();
}

// Builds the rows in display order: title, an optional link to the release notes, then the install
// group and its button. The title and install specifiers are made once and reused, so their
// settings survive and the pointer comparisons in the cell methods hold. The link is made anew
// each time. A call also refreshes the title cell's summary.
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
    const WatchUpdateDocumentation empty;
    const auto& documentation = m_update ? m_update->documentation : empty;
    m_titleCell->setReleaseNotesSummary(documentation.releaseNotesSummary.empty()
            ? std::nullopt
            : std::optional<std::string>(documentation.releaseNotesSummary));
    // The summary sits in a web view, which takes its text colour from the document, so the colour
    // is set by script.
    m_titleCell->releaseNotesSummaryView()->stringByEvaluatingJavaScriptFromString(
        "document.body.style.color='#FFFFFF';");
    if (!documentation.releaseNotes.empty()) {
        auto link = Specifier::create(
            localized("LEARN_MORE"), nullptr, {}, {}, "BRVSoftwareUpdateReleaseNotesDetail", CellType::Link);
        link->setIdentifier(kReleaseNotesRowID);
        rows.push_back(link);
    }
    // The button starts disabled and without a name or an action; transitionToState() fills these
    // in for the current state.
    if (!m_installButtonSpecifier) {
        m_installButtonSpecifier = Specifier::buttonSpecifier({},
            std::static_pointer_cast<MethodTarget>(
                std::static_pointer_cast<BRVSoftwareUpdateController>(shared_from_this())),
            {});
        m_installButtonSpecifier->setIdentifier(kInstallRowID);
        m_installButtonSpecifier->setEnabled(false);
    }
    rows.push_back(m_installButtonGroup);
    rows.push_back(m_installButtonSpecifier);
    return rows;
}

// Needs the install specifier to exist, which transitionToState() makes sure of before it calls
// this.
void BRVSoftwareUpdateController::setInstallRowAction(const char* action)
{
    m_installButtonSpecifier->setAction(action);
}

// Entering the current state again does nothing, except for the unknown state. The title cell and
// install row are updated even when the view is not loaded; only the table work at the end depends
// on it.
void BRVSoftwareUpdateController::transitionToState(int32_t state)
{
    int32_t old = m_kvdState;
    if (state == old && state != WatchUpdateManager::kStateUnknown)
        return;
    PAIRING_LOG_WARNING("%s - from (%s) to (%s)", __func__, stateName(old).c_str(), stateName(state).c_str());
    m_kvdState = state;
    ensureTitleCell();
    // Called for its side effect: a state that has rows makes the install specifier, which the
    // lines below use without a test.
    if (!m_installButtonSpecifier)
        specifiersForState(WatchUpdateManager::kStateUpdateAvailable);
    if (m_update) {
        m_titleCell->setDetailText(m_update->publisher);
        m_titleCell->setText(BRVHumanReadableUpdateName(m_update));
    }
    m_titleCell->setAnimatingGearView(state == WatchUpdateManager::kStateDownloading);
    // Clears the status left by the previous state; cases of the switch that set none then show
    // none.
    m_titleCell->setStatusMessage(std::nullopt);
    m_installButtonGroup->setFooterText(localized("INSTALL_BUTTON_FOOTER"));

    // Stays empty without an update, in which case the cases below that pass it on show no status.
    std::optional<std::string> size;
    if (m_update)
        size = ByteCountFormatter::stringFromByteCount(m_update->downloadSize);
    switch (state) {
    case WatchUpdateManager::kStateUpdateAvailable:
        m_titleCell->setStatusMessage(size);
        m_installButtonSpecifier->setName(localized("DOWNLOAD_AND_INSTALL"));
        setInstallRowAction(kDownloadAndInstallAction);
        break;
    // The action is left alone here and in the queued and installing states. The row is disabled
    // in them, except while a download is stalled.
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
    if (state == WatchUpdateManager::kStateDownloading) {
        // A hide timer from the previous state may still be pending. Left running, it would take
        // the progress bar away in the middle of the new download.
        cancelHidingProgressBarAfterDelay();
        // With no download record yet the plain bar is chosen here; with one, the current display
        // style is kept.
        if (!m_download)
            m_titleCell->setProgressDisplayStyle(SoftwareUpdateTitleCell::kProgressBar);
    } else {
        hideProgressBarAfterDelay();
    }
    // A row left over from the stalled download resumes only while the download is stalled.
    if (state != WatchUpdateManager::kStateDownloading && m_installButtonSpecifier->action() == kResumeDownloadAction)
        setInstallRowAction(kDownloadAndInstallAction);
    // No reload is asked for, because the view may not be loaded yet and the table update below
    // deals with the rows.
    resetInstallButtonEnabledStateAndReloadSpecifier(false);

    if (!isViewLoaded())
        return;
    // The task runs before updateTableViewWithTask() returns, so the locals it captures by
    // reference are still there.
    updateTableViewWithTask([&] {
        bool oldShows = shouldShowTableViewForState(old);
        bool newShows = shouldShowTableViewForState(state);
        // Leaving or entering a state without rows changes what the table displays. Between two
        // states with rows the mode is already right and is not touched.
        if (oldShows || newShows) {
            int32_t mode = SoftwareUpdateTableView::kModeRows;
            if (state == WatchUpdateManager::kStateUnknown || state == WatchUpdateManager::kStateScanning)
                mode = SoftwareUpdateTableView::kModeChecking;
            else if (state == WatchUpdateManager::kStateUpToDate)
                mode = SoftwareUpdateTableView::kModeCurrentVersion;
            updateTableView()->setMode(mode);
        }
        // Rows are rebuilt only when the list appears, disappears or was not cached. From scanning
        // to update available the rows are inserted; from update available to downloading only the
        // install group is reloaded, which also brings in its new footer text.
        if (oldShows != newShows || !hasCachedSpecifiers()) {
            removeAllSpecifiers(true);
            insertContiguousSpecifiers(specifiersForState(state), 0, true);
        } else {
            reloadSpecifier(m_installButtonGroup, true);
        }
    });
}

void BRVSoftwareUpdateController::updateTableViewWithTask(const std::function<void()>& task)
{
    auto tableView = table();
    tableView->beginUpdates();
    task();
    tableView->endUpdates();
}

void BRVSoftwareUpdateController::hideProgressBarAfterDelay()
{
    // A pending timer is kept, so several state changes in a row do not push the hiding further
    // back.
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
            // The timer fires once but its pointer would stay set, and the check at the top would
            // then block every later hide. Clearing it here lets the next one be scheduled.
            self->cancelHidingProgressBarAfterDelay();
        },
        TaskQueues::main());
}

// Does both halves of the job: invalidating stops the timer, and the reset marks that none is
// pending. With no timer set it does nothing, so it can be called at any time.
void BRVSoftwareUpdateController::cancelHidingProgressBarAfterDelay()
{
    if (!m_hidingProgressBarSource)
        return;
    m_hidingProgressBarSource->invalidate();
    m_hidingProgressBarSource.reset();
}

// Derives the enabled flag from the state alone, plus the download's phase while downloading. With
// no download record that case gives false.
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

// Works the enabled flag out afresh from the state. An enabled row loses its spinner, while a
// disabled one keeps whatever spinner it has. The inner call does not reload, so the row is
// reloaded at most once, and only if the caller asks. Before the install specifier exists nothing
// happens.
void BRVSoftwareUpdateController::resetInstallButtonEnabledStateAndReloadSpecifier(bool reload)
{
    if (!m_installButtonSpecifier)
        return;
    bool enabled = isInstallRowEnabledForState();
    m_installButtonSpecifier->setEnabled(enabled);
    if (enabled)
        displayInstallButtonSpinnerReloadSpecifier(false, false);
    if (reload)
        reloadSpecifier(m_installButtonSpecifier, false);
}

// Only changes m_installSpinner; the cell picks it up in tableViewCellForRowAtIndexPath(). Without
// a reload, the change is not seen until the row is next requested. Each show makes a new spinner
// that is already turning.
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

// Sets the flag and the spinner directly, without looking at the state, and reloads the row once.
// The setting lasts until resetInstallButtonEnabledStateAndReloadSpecifier() next works the flag
// out from the state. The install specifier must already exist.
void BRVSoftwareUpdateController::setInstallRow(bool enabled, bool spinning)
{
    m_installButtonSpecifier->setEnabled(enabled);
    displayInstallButtonSpinnerReloadSpecifier(spinning, true);
}
