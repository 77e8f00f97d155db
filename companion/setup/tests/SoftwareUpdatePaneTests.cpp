/*
 * Checks what the update pane shows and which state it takes in answer to manager callbacks,
 * registry events and taps. Most tests use an idle pane and call its callbacks directly; two run a
 * whole or a stalled download against a paired simulated watch, moving simulated time by hand; the
 * last two look at the footer view and the title cell alone. The table-driven tests make a new
 * pane for each case and dismiss it at the end, because the next showIdle() presents on the same
 * root. Expected texts come from the same string table or formatters as the pane's, so a failure
 * points to a wrong choice of text, not to wording.
 */
#include "SoftwareUpdatePaneTestSupport.h"

#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "companion/setup/update/BRVSoftwareUpdateCellFooterView.h"
#include "companion/setup/update/BRVSoftwareUpdateController.h"
#include "companion/setup/update/BRVSoftwareUpdatePINController.h"
#include "companion/setup/update/BRVSoftwareUpdateReleaseNotesDetail.h"
#include "companion/setup/update/BRVSoftwareUpdateTitleCell.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/UnitFormatters.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/PasscodeKeyBag.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SoftwareUpdateAnimatedIcon.h"
#include "platform/ui/SoftwareUpdateTableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/WatchAttributeController.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vyra;
using namespace vyra::testing;
using State = WatchUpdateManager::State;

namespace {

TEST_F(SoftwareUpdatePaneTest, EveryManagerStateShowsItsRowsTitleActionAndEnabledFlag)
{
    // One row of expectations per state. An empty action means the install row does nothing when
    // tapped, and a missing status means the title cell shows no status line.
    struct Case {
        int32_t state;
        int32_t mode;
        bool rows;
        const char* title; // nullptr: unchanged (empty on a fresh pane)
        const char* action;
        bool enabled;
        std::optional<std::string> status;
        bool barShown;
    };
    // Formatted from the same byte count that makeUpdate() puts in the update, so the expectation
    // follows the sample if its size changes.
    auto size = ByteCountFormatter::stringFromByteCount(makeUpdate().downloadSize);
    // Queued and downloading share the title DOWNLOADING, but only downloading keeps the bar. The
    // values 11 and -1 match no named state: the rows still appear, while the install row stays
    // untitled, disabled and without an action.
    const Case cases[] = {
        { State::kStateUnknown, SoftwareUpdateTableView::kModeChecking, false, nullptr, "", false, std::nullopt,
            false },
        { State::kStateUpToDate, SoftwareUpdateTableView::kModeCurrentVersion, false, nullptr, "", false, std::nullopt,
            false },
        { State::kStateScanning, SoftwareUpdateTableView::kModeChecking, false, nullptr, "", false, std::nullopt,
            false },
        { State::kStateUpdateAvailable, SoftwareUpdateTableView::kModeRows, true, "DOWNLOAD_AND_INSTALL",
            "downloadAndInstall:", true, size, false },
        { State::kStateDownloading, SoftwareUpdateTableView::kModeRows, true, "DOWNLOADING", "", false, size, true },
        { State::kStateDownloadQueued, SoftwareUpdateTableView::kModeRows, true, "DOWNLOADING", "", false, size,
            false },
        { State::kStateReadyToInstall, SoftwareUpdateTableView::kModeRows, true, "INSTALL", "install:", true,
            std::nullopt, false },
        { State::kStateWaitingToInstall, SoftwareUpdateTableView::kModeRows, true, "INSTALL", "install:", true,
            text("WAITING_TO_INSTALL"), false },
        { State::kStateDownloadedWaitingForAdmission, SoftwareUpdateTableView::kModeRows, true, "INSTALL",
            "install:", true, text("WAITING_TO_INSTALL"), false },
        { State::kStateInstalling, SoftwareUpdateTableView::kModeRows, true, "INSTALLING", "", false,
            text("INSTALLING"), false },
        { State::kStateInstalled, SoftwareUpdateTableView::kModeRows, true, "INSTALLING", "", false, text("INSTALLING"),
            false },
        { 11, SoftwareUpdateTableView::kModeRows, true, nullptr, "", false, std::nullopt, false },
        { -1, SoftwareUpdateTableView::kModeRows, true, nullptr, "", false, std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state));
        showIdle();
        auto update = makeUpdate();
        // The bar is switched on by hand first. Otherwise the later check that it has gone could
        // pass without the pane having hidden anything.
        pane->titleCell()->setProgressDisplayStyle(SoftwareUpdateTitleCell::kProgressBar);
        pane->handleManagerStateUpdateError(c.state, update, std::nullopt);
        if (c.state == State::kStateUpToDate) {
            // Before any scan answer, an up-to-date manager is asked again with a foreground scan.
            EXPECT_EQ(pane->kvdState(), State::kStateScanning);
            // Neither an update nor an error means the scan found nothing; only this answer makes
            // up to date final.
            pane->_managerScanRequestDidLocateUpdateError(std::nullopt, std::nullopt);
        }
        EXPECT_EQ(pane->kvdState(), c.state);
        EXPECT_EQ(pane->updateTableView()->mode(), c.mode);
        EXPECT_EQ(rowIDs(*pane), c.rows ? kRowsWithNotes : std::vector<std::string> {});
        auto install = pane->installButtonSpecifier();
        ASSERT_TRUE(install);
        EXPECT_EQ(install->name(), c.title ? text(c.title) : std::string());
        EXPECT_EQ(install->action(), c.action);
        EXPECT_EQ(install->enabled(), c.enabled);
        EXPECT_EQ(pane->titleCell()->statusMessage(), c.status);
        // The gear turns in the downloading state alone, so a queued download shows a still
        // picture.
        EXPECT_EQ(pane->titleCell()->animatingGearView(), c.state == State::kStateDownloading);
        if (c.rows) {
            EXPECT_EQ(pane->titleCell()->text(), "Watch OS 2.1");
            EXPECT_EQ(pane->titleCell()->detailText(), "Vyra");
        }
        // The bar hides 0.5 s after any state but 4.
        EXPECT_EQ(pane->isHidingProgressBarPending(), !c.barShown);
        // Advancing by exactly the delay is enough for the timer to fire; where the bar should
        // stay, the same wait shows that no timer was running.
        env.advance(BRVSoftwareUpdateController::kHideProgressBarDelay);
        EXPECT_EQ(pane->titleCell()->progressDisplayStyle(),
            c.barShown ? SoftwareUpdateTitleCell::kProgressBar : SoftwareUpdateTitleCell::kProgressNone);
        root->dismissViewController(false);
        ui->settle();
    }
}

// Updates are matched by build here: "13S200" is the tracked one and "13S300" stands for another.
TEST_F(SoftwareUpdatePaneTest, ManagerAnswersForTheSameStateOrAnotherUpdate)
{
    showIdle();
    auto update = makeUpdate();
    pane->handleManagerStateUpdateError(State::kStateUpdateAvailable, update, std::nullopt);
    auto install = pane->installButtonSpecifier();
    // Applying the state again would write the real title over this name, so the marker surviving
    // shows that the repeated answer was dropped.
    install->setName("marker");
    // The same state again changes nothing (only state 0 is applied again).
    pane->handleManagerStateUpdateError(State::kStateUpdateAvailable, update, std::nullopt);
    EXPECT_EQ(install->name(), "marker");
    pane->handleManagerStateUpdateError(State::kStateUnknown, update, std::nullopt);
    pane->handleManagerStateUpdateError(State::kStateUnknown, update, std::nullopt);
    EXPECT_EQ(pane->kvdState(), State::kStateUnknown);

    // Scanning for the tracked update changes nothing; for another one it drops it.
    pane->handleManagerStateUpdateError(State::kStateUpdateAvailable, update, std::nullopt);
    pane->handleManagerStateUpdateError(State::kStateScanning, update, std::nullopt);
    EXPECT_EQ(pane->kvdState(), State::kStateUpdateAvailable);
    // A different build means the tracked update no longer counts: the pane goes to scanning and
    // forgets it, where the same build one step earlier left it at update available.
    pane->handleManagerStateUpdateError(State::kStateScanning, makeUpdate("13S300"), std::nullopt);
    EXPECT_EQ(pane->kvdState(), State::kStateScanning);
    EXPECT_FALSE(pane->update());

    // Another update in a row state replaces the tracked one.
    pane->handleManagerStateUpdateError(State::kStateUpdateAvailable, update, std::nullopt);
    // Both the state and the tracked update change here; keeping the old descriptor would make
    // later callbacks for 13S300 look foreign and be ignored.
    pane->handleManagerStateUpdateError(State::kStateReadyToInstall, makeUpdate("13S300"), std::nullopt);
    EXPECT_EQ(pane->update()->productBuildVersion, "13S300");
    EXPECT_EQ(pane->kvdState(), State::kStateReadyToInstall);
}

TEST_F(SoftwareUpdatePaneTest, RowStatesReloadTheInstallGroupAndTheOtherStatesReplaceAllRows)
{
    showIdle();
    auto update = makeUpdate();
    // Rows are compared by identity, not content: the same object means the row was kept, a
    // different one means the list was built again.
    auto notesRow = [&] { return pane->specifierForID(BRVSoftwareUpdateController::kReleaseNotesRowID); };
    pane->handleManagerStateUpdateError(State::kStateUpdateAvailable, update, std::nullopt);
    auto first = notesRow();
    ASSERT_TRUE(first);
    // Between two row states the rows stay; only the install group is reloaded.
    pane->transitionToState(State::kStateReadyToInstall);
    EXPECT_EQ(notesRow(), first);
    pane->transitionToState(State::kStateInstalling);
    EXPECT_EQ(notesRow(), first);
    // Through a state without rows, they are made again.
    pane->transitionToState(State::kStateScanning);
    // Leaving the row states empties the list at once instead of hiding it, which is why the next
    // row state has to make new specifiers.
    EXPECT_EQ(rowIDs(*pane), std::vector<std::string> {});
    pane->transitionToState(State::kStateUpdateAvailable);
    ASSERT_TRUE(notesRow());
    EXPECT_NE(notesRow(), first);
    // No release notes: no learn-more row, even with a summary.
    auto bare = makeUpdate("13S300");
    // Only the full notes are removed. The learn-more row depends on them, whereas the summary
    // belongs to the title cell and still has to reach it.
    bare.documentation.releaseNotes.clear();
    pane->handleManagerStateUpdateError(State::kStateReadyToInstall, bare, std::nullopt);
    EXPECT_EQ(
        rowIDs(*pane), (std::vector<std::string> { "TITLE_GROUP", "title", "INSTALL_BUTTON_GROUP", "INSTALL_BUTTON" }));
    EXPECT_EQ(pane->titleCell()->releaseNotesSummary(), bare.documentation.releaseNotesSummary);
}

TEST_F(SoftwareUpdatePaneTest, DownloadProgressPhasesAndTheTimeRemainingText)
{
    struct Case {
        const char* name;
        WatchUpdateDownloadPhase phase;
        double remaining;
        std::optional<std::string> status;
        const char* title;
        int32_t style;
        const char* footer;
        bool enabled;
    };
    // Set up to give the text expected at the upper limit. With one unit at most and days as the
    // largest, 604800 seconds is 7 × 86400 and comes out in days alone.
    DurationFormatter week;
    week.setAllowedUnits(
        DurationFormatter::kDay | DurationFormatter::kHour | DurationFormatter::kMinute | DurationFormatter::kSecond);
    week.setMaximumUnitCount(1);
    week.setIncludesApproximationPhrase(true);
    week.setIncludesTimeRemainingPhrase(true);
    week.setFormattingContext(DurationFormatter::FormattingContext::Standalone);
    auto estimating = text("ESTIMATING_TIME_REMAINING");
    using P = WatchUpdateDownloadPhase;
    // An estimate is shown only when it is above 0 and at most 604800 seconds: -1, 0 and 604801
    // all give the estimating text, and 90 seconds reads as about 2 minutes. In the preparing,
    // admission and stalled phases the 10 seconds passed in are ignored, because the phase decides
    // the status.
    const Case cases[] = {
        { "unknown estimate", P::Downloading, -1, estimating, "DOWNLOADING", 1, "INSTALL_BUTTON_FOOTER", false },
        { "zero estimate", P::Downloading, 0, estimating, "DOWNLOADING", 1, "INSTALL_BUTTON_FOOTER", false },
        { "a week exactly is shown", P::Downloading, 604800, week.stringFromTimeInterval(604800), "DOWNLOADING", 1,
            "INSTALL_BUTTON_FOOTER", false },
        { "more than a week", P::Downloading, 604801, estimating, "DOWNLOADING", 1, "INSTALL_BUTTON_FOOTER", false },
        { "minutes", P::Downloading, 90, std::string("About 2 minutes remaining"), "DOWNLOADING", 1,
            "INSTALL_BUTTON_FOOTER", false },
        { "preparing", P::PreparingUpdate, 10, text("PREPARING"), "PREPARING", 1, "INSTALL_BUTTON_FOOTER", false },
        { "waiting for admission", P::WaitingForAdmissionControl, 10, text("PREPARING"), "PREPARING", 1,
            "INSTALL_BUTTON_FOOTER", false },
        { "stalled: the row resumes", P::Stalled, 10, text("PAUSED"), "RESUME_DOWNLOADING", 2,
            "RESUME_DOWNLOADING_FOOTER_WIFI", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showIdle();
        auto update = makeUpdate();
        // The pane starts at update available, so the progress callback alone has to bring it to
        // downloading.
        pane->handleManagerStateUpdateError(State::kStateUpdateAvailable, update, std::nullopt);
        pane->_managerDidChangeProgressOnDownload(downloadOf(update, c.phase, c.remaining));
        EXPECT_EQ(pane->kvdState(), State::kStateDownloading);
        EXPECT_EQ(pane->titleCell()->statusMessage(), c.status);
        // The 0.25 is the default portion from downloadOf(); the progress is kept in every phase,
        // also when the status says preparing or paused.
        EXPECT_FLOAT_EQ(pane->titleCell()->progress(), 0.25f);
        EXPECT_EQ(pane->installButtonSpecifier()->name(), text(c.title));
        EXPECT_EQ(pane->titleCell()->progressDisplayStyle(), c.style);
        EXPECT_EQ(pane->installButtonGroup()->footerText(), text(c.footer));
        EXPECT_EQ(pane->installButtonSpecifier()->enabled(), c.enabled);
        // Stalled is the only phase in which the row resumes; in the others this action must not
        // be set.
        EXPECT_EQ(pane->installButtonSpecifier()->action() == "resumeDownload:", c.phase == P::Stalled);
        root->dismissViewController(false);
        ui->settle();
    }
}

// Follows one title cell through two hide timers. The first is cancelled by a return to
// downloading, the second is left to run while the state changes again.
TEST_F(SoftwareUpdatePaneTest, TheHideTimerRunsOnceAndStateFourCancelsIt)
{
    showIdle();
    auto update = makeUpdate();
    auto cell = pane->titleCell();
    pane->handleManagerStateUpdateError(State::kStateDownloading, update, std::nullopt);
    EXPECT_EQ(cell->progressDisplayStyle(), SoftwareUpdateTitleCell::kProgressBar);
    // Leaving 4 hides the bar 0.5 s later ...
    pane->transitionToState(State::kStateDownloadQueued);
    // Stops at 0.3 of the 0.5 seconds, so the timer is still pending when downloading returns.
    env.advance(0.3);
    // ... unless 4 comes back first; entering 4 again and again never restarts anything.
    pane->transitionToState(State::kStateDownloading);
    // Progress callbacks also report downloading; repeating them must neither start a hide timer
    // nor touch the bar.
    pane->_managerDidChangeProgressOnDownload(downloadOf(update, WatchUpdateDownloadPhase::Downloading));
    pane->_managerDidChangeProgressOnDownload(downloadOf(update, WatchUpdateDownloadPhase::Downloading));
    EXPECT_FALSE(pane->isHidingProgressBarPending());
    // Goes well past the moment the first timer was due, which shows it was cancelled and not just
    // no longer reported as pending.
    env.advance(1);
    EXPECT_EQ(cell->progressDisplayStyle(), SoftwareUpdateTitleCell::kProgressBar);

    // A pending timer is not restarted by later states.
    pane->transitionToState(State::kStateDownloadQueued);
    env.advance(0.3);
    pane->transitionToState(State::kStateReadyToInstall);
    // Brings the time since the queued state to 0.3 + 0.19 = 0.49 seconds, just before the bar is
    // due to go.
    env.advance(0.19);
    EXPECT_EQ(cell->progressDisplayStyle(), SoftwareUpdateTitleCell::kProgressBar);
    // At 0.51 seconds the bar is gone. Had ready to install restarted the timer, it would have
    // stayed until 0.3 + 0.5 = 0.8.
    env.advance(0.02);
    EXPECT_EQ(cell->progressDisplayStyle(), SoftwareUpdateTitleCell::kProgressNone);
    EXPECT_FALSE(pane->isHidingProgressBarPending());
}

// A late callback may concern an update the pane has since replaced, so each one is checked
// against the tracked update before it changes anything.
TEST_F(SoftwareUpdatePaneTest, CallbacksAboutAnotherUpdateAreIgnored)
{
    showIdle();
    auto update = makeUpdate();
    pane->handleManagerStateUpdateError(State::kStateDownloading, update, std::nullopt);
    // Name and version equal those of the tracked update, so the build alone has to tell the two
    // apart.
    auto other = makeUpdate("13S999");
    pane->_managerDidFinishDownloadWillProceedWithInstallationWaitingForAdmissionControl(
        downloadOf(other, WatchUpdateDownloadPhase::Finished), true, false);
    pane->_managerWillProceedWithInstallation(other);
    pane->_managerInstallationOfUpdateCanProceed(other, true);
    pane->_managerDidFinishInstallation(other);
    pane->_managerDidChangeProgressOnDownload(downloadOf(other, WatchUpdateDownloadPhase::Stalled));
    // For the tracked update these calls would have led to states such as installing, ready to
    // install or installed; still being at downloading shows that they were all dropped.
    EXPECT_EQ(pane->kvdState(), State::kStateDownloading);
    EXPECT_EQ(pane->update()->productBuildVersion, "13S200");
}

TEST_F(SoftwareUpdatePaneTest, EndOfDownloadAndInstallationCallbacksPickTheirStates)
{
    struct Case {
        const char* name;
        std::function<void(BRVSoftwareUpdateController&, const WatchUpdateDescriptor&)> call;
        int32_t state;
    };
    // Makes the end-of-download call for one pair of flags, so the table can list the four
    // combinations side by side.
    auto finished = [](bool proceed, bool waiting) {
        return [proceed, waiting](BRVSoftwareUpdateController& p, const WatchUpdateDescriptor& u) {
            p._managerDidFinishDownloadWillProceedWithInstallationWaitingForAdmissionControl(
                WatchUpdateDownload { u, {} }, proceed, waiting);
        };
    };
    // The two flags are read together: proceeding while waiting is a state of its own, proceeding
    // alone means installing, waiting alone means waiting to install, and with neither the user
    // has to start the install.
    const Case cases[] = {
        { "proceed and waiting", finished(true, true), State::kStateDownloadedWaitingForAdmission },
        { "proceed", finished(true, false), State::kStateInstalling },
        { "waiting", finished(false, true), State::kStateWaitingToInstall },
        { "neither", finished(false, false), State::kStateReadyToInstall },
        { "will proceed", [](auto& p, auto& u) { p._managerWillProceedWithInstallation(u); }, State::kStateInstalling },
        { "can proceed", [](auto& p, auto& u) { p._managerInstallationOfUpdateCanProceed(u, true); },
            State::kStateReadyToInstall },
        { "cannot proceed", [](auto& p, auto& u) { p._managerInstallationOfUpdateCanProceed(u, false); },
            State::kStateWaitingToInstall },
        { "installation denied (18)",
            [](auto& p, auto& u) {
                // A denied installation is not a failure. The update stays tracked and the pane
                // waits, so the install can be tried again later.
                p._managerDidFailInstallationWithError(
                    u, Error(WatchUpdateManager::kErrorDomain, WatchUpdateManager::kErrorInstallationDenied));
            },
            State::kStateWaitingToInstall },
        { "installation failed",
            [](auto& p, auto& u) {
                // Any other installation error listed here drops the update and takes the pane
                // back to unknown.
                p._managerDidFailInstallationWithError(
                    u, Error(WatchUpdateManager::kErrorDomain, WatchUpdateManager::kErrorInstallFailed));
            },
            State::kStateUnknown },
        { "download failed",
            [](auto& p, auto& u) {
                // A failed download ends the same way as a failed installation, with no update
                // tracked.
                p._managerDidFailDownloadWithError(WatchUpdateDownload { u, {} },
                    Error(WatchUpdateManager::kErrorDomain, WatchUpdateManager::kErrorDownloadFailed));
            },
            State::kStateUnknown },
        { "installed", [](auto& p, auto& u) { p._managerDidFinishInstallation(u); }, State::kStateInstalled },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showIdle();
        auto update = makeUpdate();
        pane->handleManagerStateUpdateError(State::kStateDownloading, update, std::nullopt);
        c.call(*pane, update);
        EXPECT_EQ(pane->kvdState(), c.state);
        EXPECT_FALSE(pane->download());
        // The update is given up only together with the unknown state; in the other states it has
        // to stay, since the rows and later callbacks need it.
        EXPECT_EQ(pane->update().has_value(), c.state != State::kStateUnknown);
        root->dismissViewController(false);
        ui->settle();
    }
}

// The state at the time of the error decides who learns of it: in scanning or unknown the user is
// waiting for an answer, while with an update already on screen the failure stays silent.
TEST_F(SoftwareUpdatePaneTest, ScanErrorsAlertOnlyForAScanTheUserSees)
{
    struct Case {
        const char* name;
        int32_t state;
        int64_t code;
        bool internal;
        std::optional<std::string> message; // none: no alert
        int32_t after;
    };
    using M = WatchUpdateManager;
    // Builds the text expected on an internal install: the ordinary message, the marker line, the
    // hint if there is one, then the error's own description.
    auto internal = [](const std::string& message, const std::string& hint, int64_t code) {
        return message + "\n\n[Internal Only]\n" + hint + Error(M::kErrorDomain, code).description();
    };
    // The hints carry their own trailing blank line, so without a hint the description follows the
    // marker line directly.
    const std::string network
        = "Check you are connected to an Internal Network. Trigger VPN manually if applicable.\n\n";
    const std::string rootHint = "Check there isn't any root installed on your Watch.\n\n";
    // Two of the codes never alert: no update found leads to up to date, and a scan already
    // running leaves the pane scanning for that scan's answer. Among the others, the network and
    // server codes give the network message and the remaining ones the generic message.
    const Case cases[] = {
        { "no update is no error", State::kStateScanning, M::kErrorNoUpdateFound, false, std::nullopt,
            State::kStateUpToDate },
        { "a scan already running", State::kStateScanning, M::kErrorScanInProgress, false, std::nullopt,
            State::kStateScanning },
        { "no network", State::kStateScanning, M::kErrorNoNetwork, false, text("NETWORK_SCAN_ERROR"),
            State::kStateScanning },
        { "time-out", State::kStateUnknown, M::kErrorNetworkTimeout, false, text("NETWORK_SCAN_ERROR"),
            State::kStateUnknown },
        { "server", State::kStateScanning, M::kErrorServerUnavailable, false, text("NETWORK_SCAN_ERROR"),
            State::kStateScanning },
        { "catalogue", State::kStateScanning, M::kErrorCatalogUnavailable, false, text("GENERIC_SCAN_ERROR"),
            State::kStateScanning },
        { "background scan", State::kStateUpdateAvailable, M::kErrorNoNetwork, false, std::nullopt,
            State::kStateUpdateAvailable },
        { "internal: network hint", State::kStateScanning, M::kErrorCatalogInvalid, true,
            internal(text("GENERIC_SCAN_ERROR"), network, M::kErrorCatalogInvalid), State::kStateScanning },
        { "internal: root hint", State::kStateScanning, M::kErrorModifiedSystem, true,
            internal(text("GENERIC_SCAN_ERROR"), rootHint, M::kErrorModifiedSystem), State::kStateScanning },
        { "internal: no hint", State::kStateScanning, M::kErrorNotEnoughSpace, true,
            internal(text("GENERIC_SCAN_ERROR"), "", M::kErrorNotEnoughSpace), State::kStateScanning },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each case, also to false, because the flag is process-wide and the value of the
        // previous case would otherwise remain.
        PairingSupportKit::setInternalInstallForTesting(c.internal);
        showIdle();
        auto update = makeUpdate();
        // A new pane tracks no update yet, so reporting scanning together with one does move it to
        // scanning.
        pane->handleManagerStateUpdateError(c.state, update, std::nullopt);
        pane->_managerScanRequestDidLocateUpdateError(std::nullopt, Error(M::kErrorDomain, c.code));
        ui->settle();
        auto alert = ui->currentAlert();
        EXPECT_EQ(alert != nullptr, c.message.has_value());
        // EXPECT does not stop the test, so both values are checked again before they are used.
        if (alert && c.message) {
            EXPECT_EQ(alert->title(), text("UNABLE_TO_CHECK_FOR_UPDATE"));
            EXPECT_EQ(alert->message(), *c.message);
            // Try again scans in the foreground.
            ASSERT_TRUE(ui->chooseAlertAction(text("TRY_AGAIN")).ok());
            ui->settle();
            // Holds for the time-out case too, which began in unknown: the retry itself moves the
            // pane to scanning.
            EXPECT_EQ(pane->kvdState(), State::kStateScanning);
        } else {
            EXPECT_EQ(pane->kvdState(), c.after);
        }
        root->dismissViewController(false);
        ui->settle();
    }
}

// Nothing is fed to the pane by hand until the very end; the simulated watch answers, and the test
// only taps and moves time.
TEST_F(SoftwareUpdatePaneTest, AWholeUpdateRunsFromScanToInstalled)
{
    pairWatch();
    // The offer and the durations are in place before the pane appears, since showing it is what
    // starts the scan.
    watch->offerUpdate(makeUpdate());
    watch->setDownloadDuration(10);
    watch->setInstallDuration(5);
    showInSettings();
    ui->settle();
    EXPECT_TRUE(pane->kvdManager());
    EXPECT_EQ(pane->kvdState(), State::kStateUpdateAvailable);
    EXPECT_TRUE(ui->isShowing(text("DOWNLOAD_AND_INSTALL")));
    EXPECT_TRUE(ui->isShowing(text("LEARN_MORE")));
    render("update-available.png");

    // The release notes open in their page.
    ASSERT_TRUE(ui->tap(text("LEARN_MORE")).ok());
    ui->settle();
    auto notes = std::dynamic_pointer_cast<BRVSoftwareUpdateReleaseNotesDetail>(navigation->topViewController());
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->title(), text("ABOUT_THIS_UPDATE"));
    // The page holds the notes from makeUpdate() as HTML; the heading and paragraph become
    // separate lines and the entity becomes a plain ampersand.
    EXPECT_EQ(notes->webView()->documentText(), "2.1\nBetter battery life & faster apps.");
    EXPECT_FALSE(notes->webView()->allowsTextSelection());
    EXPECT_TRUE(notes->webView()->bodyTextColor().has_value());
    render("update-release-notes.png");
    navigation->popViewControllerAnimated(false);
    ui->settle();

    // Download: the terms first (no phone passcode here).
    ASSERT_TRUE(ui->tap(text("DOWNLOAD_AND_INSTALL")).ok());
    ui->settle();
    // While the terms are open the row is disabled and spinning, so a second tap cannot start the
    // download twice.
    EXPECT_FALSE(pane->installButtonSpecifier()->enabled());
    EXPECT_TRUE(pane->isInstallButtonSpinning());
    auto terms = std::dynamic_pointer_cast<NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(terms);
    auto licence = std::dynamic_pointer_cast<TextView>(terms->topViewController()->view());
    ASSERT_TRUE(licence);
    EXPECT_EQ(licence->text(), "You agree to the terms.");
    EXPECT_EQ(terms->topViewController()->title(), text("TERMS_AND_CONDITIONS"));
    render("update-terms.png");
    ASSERT_TRUE(ui->tap(text("AGREE")).ok());
    ui->settle();
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_EQ(pane->kvdState(), State::kStateDownloading);
    // Three of the ten seconds, so the bar is caught partway with an estimate to show.
    env.advance(3);
    ui->settle(0);
    ASSERT_TRUE(pane->download());
    // Compared with the pane's own download record rather than a fixed fraction, so the check does
    // not depend on how often the watch reports progress.
    EXPECT_FLOAT_EQ(pane->titleCell()->progress(), pane->download()->progress.portionComplete);
    EXPECT_GT(pane->titleCell()->progress(), 0.f);
    auto seconds = std::lround(pane->download()->progress.estimatedTimeRemaining);
    EXPECT_EQ(pane->titleCell()->statusMessage(),
        std::optional<std::string>("About " + std::to_string(seconds) + " seconds remaining"));
    render("update-downloading.png");

    // Completes the ten seconds set as the download time. The pane then stops at ready to install:
    // installing takes a tap of its own.
    env.advance(7);
    ui->settle();
    EXPECT_EQ(pane->kvdState(), State::kStateReadyToInstall);
    EXPECT_TRUE(ui->isShowing(text("INSTALL")));

    ASSERT_TRUE(ui->tap(text("INSTALL")).ok());
    ui->settle();
    EXPECT_EQ(pane->kvdState(), State::kStateInstalling);
    env.advance(5);
    ui->settle();
    EXPECT_TRUE(pane->hasUpdatedSuccessfully());
    // The pane does not stay at installed; after success it settles on up to date and shows the
    // current version.
    EXPECT_EQ(pane->kvdState(), State::kStateUpToDate);
    EXPECT_EQ(watch->identity().buildVersion, "13S200");
    EXPECT_EQ(pane->updateTableView()->mode(), SoftwareUpdateTableView::kModeCurrentVersion);
    render("update-up-to-date.png");

    // A late installation-finished callback and a return to the foreground change nothing now.
    pane->_managerDidFinishInstallation(makeUpdate());
    // Returning to the foreground must not start a new scan once the update has succeeded, so the
    // state is read straight after it.
    pane->willEnterForeground();
    EXPECT_EQ(pane->kvdState(), State::kStateUpToDate);
}

TEST_F(SoftwareUpdatePaneTest, AStalledDownloadResumesFromItsRow)
{
    pairWatch();
    // Without a licence, and with the phone passcode cleared in SetUp(), the tap starts the
    // download directly.
    watch->offerUpdate(makeUpdate("13S200", false));
    watch->setDownloadDuration(10);
    showInSettings();
    ASSERT_TRUE(ui->tap(text("DOWNLOAD_AND_INSTALL")).ok());
    ui->settle();
    env.advance(3);
    watch->stallDownload(true);
    // Gives the watch time to report the stall; the pane learns of it through a progress report.
    env.advance(2);
    ui->settle();
    ASSERT_TRUE(pane->download());
    EXPECT_EQ(pane->download()->progress.phase, WatchUpdateDownloadPhase::Stalled);
    // The same specifier is read again after resuming, so the later checks also show that the row
    // was changed in place and not replaced.
    auto row = pane->installButtonSpecifier();
    EXPECT_EQ(row->name(), text("RESUME_DOWNLOADING"));
    EXPECT_TRUE(row->enabled());
    render("update-paused.png");
    // Kept to show that resuming carries on from where the download stood: progress has to end
    // above this value.
    float before = pane->titleCell()->progress();

    ASSERT_TRUE(ui->tap(text("RESUME_DOWNLOADING")).ok());
    env.advance(2);
    ui->settle();
    EXPECT_EQ(pane->download()->progress.phase, WatchUpdateDownloadPhase::Downloading);
    EXPECT_GT(pane->titleCell()->progress(), before);
    EXPECT_EQ(row->name(), text("DOWNLOADING"));
    EXPECT_FALSE(row->enabled());
    // Leaving the stalled phase puts the ordinary action back in place of resumeDownload:, even
    // though the row is disabled while downloading.
    EXPECT_EQ(row->action(), "downloadAndInstall:");
    // Ten seconds cover whatever is left, since part of the ten-second download is already done.
    env.advance(10);
    ui->settle();
    EXPECT_EQ(pane->kvdState(), State::kStateReadyToInstall);
}

TEST_F(SoftwareUpdatePaneTest, RegistryEventsFromOtherThreadsAreHandledOnTheMainThread)
{
    pairWatch();
    // The watch is paired, yet the pane still has no manager, because showIdle() marks it as in
    // setup. The second half of the test relies on that.
    showIdle();
    auto update = makeUpdate("13S100");
    pane->handleManagerStateUpdateError(State::kStateInstalling, update, std::nullopt);

    // The build version changes on a platform queue.
    int32_t seenThere = -2;
    Semaphore done;
    auto queue = TaskQueues::createSerial("test.registry");
    // The block uses locals by reference. Waiting on the semaphore keeps them alive until it has
    // finished and makes seenThere readable here.
    queue->async([&] {
        pane->devicePropertyDidChangeFromValue(host->device, PairedWatchDevice::kSystemBuildVersion, Value("13S000"));
        // Read on the queue right after the event, before the main thread has had a chance to
        // handle it.
        seenThere = pane->kvdState();
        done.signal();
    });
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(seenThere, State::kStateInstalling) << "nothing changes off the main thread";
    // Runs the work the pane passed on to the main thread. A changed build while installing counts
    // as success, so the pane goes to up to date.
    env.runUntilIdle();
    EXPECT_EQ(pane->kvdState(), State::kStateUpToDate);
    EXPECT_TRUE(pane->hasUpdatedSuccessfully());

    // The compatibility event too.
    EXPECT_FALSE(pane->kvdManager());
    // Two compatibility events are posted in order from the same queue, and the manager is
    // expected once both have been handled on the main thread.
    queue->async([&] {
        EventCenter::defaultCenter().post(PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification, nullptr,
            Dictionary { { PairedWatchRegistry::kCompatibilityStateKey,
                Value(static_cast<int64_t>(PairedWatchRegistry::kCompatibilityStateConfigure)) } });
        EventCenter::defaultCenter().post(PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification, nullptr,
            Dictionary { { PairedWatchRegistry::kCompatibilityStateKey,
                Value(static_cast<int64_t>(PairedWatchRegistry::kCompatibilityStateUpdateRequired)) } });
        done.signal();
    });
    ASSERT_TRUE(done.wait());
    // Both events are out, but the manager must not be made on the posting thread; it appears only
    // after the main work has run.
    EXPECT_FALSE(pane->kvdManager());
    env.runUntilIdle();
    EXPECT_TRUE(pane->kvdManager());
}

// The passcode is asked when the phone has one and the watch either unlocks with the phone or has
// none of its own. In the last case unlock-with-phone is off and the watch has a passcode, so the
// action goes ahead unasked.
TEST_F(SoftwareUpdatePaneTest, ThePhonePasscodeIsAskedUnlessTheWatchGuardsItself)
{
    struct Case {
        const char* name;
        bool phonePasscode;
        bool unlockWithPhone;
        bool watchPasscode;
        bool asked;
    };
    const Case cases[] = {
        { "no phone passcode", false, true, false, false },
        { "unlock with the phone on", true, true, true, true },
        { "no watch passcode", true, false, false, true },
        { "the watch's own passcode", true, false, true, false },
    };
    // One paired watch serves all cases; only its passcode state and the phone's passcode change,
    // while the pane is made anew.
    pairWatch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PasscodeKeyBag::shared().setPasscode(c.phonePasscode ? "2468" : "");
        SimulatedWatch::PasscodeState state;
        state.hasPasscode = c.watchPasscode;
        state.unlockWithPhone = c.unlockWithPhone;
        watch->setPasscodeState(state);
        showIdle();
        // No licence, so the passcode sheet is the only thing that can come up before the action
        // runs.
        auto update = makeUpdate("13S200", false);
        pane->handleManagerStateUpdateError(State::kStateUpdateAvailable, update, std::nullopt);
        bool installed = false;
        pane->presentTermsIfNecessaryWithAcceptanceAction([&] { installed = true; });
        // The environment's queued work runs before the UI settles, so the decision to ask has
        // been made when the presented controller is read.
        env.runUntilIdle();
        ui->settle();
        auto presented = navigation->presentedViewController();
        auto sheet = presented ? std::dynamic_pointer_cast<NavigationController>(presented) : nullptr;
        // A null at either step means no prompt, so cases that present nothing and cases that
        // present the sheet can share the check below.
        auto pin
            = sheet ? std::dynamic_pointer_cast<BRVSoftwareUpdatePINController>(sheet->topViewController()) : nullptr;
        EXPECT_EQ(pin != nullptr, c.asked);
        EXPECT_EQ(installed, !c.asked);
        if (pin) {
            EXPECT_EQ(pin->mode(), PinEntryController::kCheckPIN);
            EXPECT_EQ(pin->stringsTable(), "Software Update");
            ASSERT_TRUE(ui->tapIdentifier("PIN_FIELD").ok());
            // As long as the right passcode but different. Typing alone triggers the check; there
            // is no button to confirm.
            ASSERT_TRUE(ui->type("1111").ok());
            ui->settle();
            EXPECT_TRUE(pin->showsError()) << "a wrong passcode is refused";
            EXPECT_FALSE(installed);
            // Divides the two cases that ask: with unlock-with-phone on, the right passcode
            // follows the wrong one; otherwise the prompt is cancelled.
            if (c.unlockWithPhone) {
                // The field is tapped again before the second entry, after the refused one.
                ASSERT_TRUE(ui->tapIdentifier("PIN_FIELD").ok());
                ASSERT_TRUE(ui->type("2468").ok());
                ui->settle();
                EXPECT_TRUE(installed) << "the right passcode lets the action go on";
            } else {
                // Cancelling must not run the action, and it has to undo the disabled, spinning
                // row just as a refused presentation does.
                pin->cancel();
                ui->settle();
                EXPECT_FALSE(installed);
                EXPECT_TRUE(pane->installButtonSpecifier()->enabled()) << "a cancelled prompt gives the row back";
                EXPECT_FALSE(pane->isInstallButtonSpinning());
            }
            EXPECT_FALSE(navigation->presentedViewController());
        }
        root->dismissViewController(false);
        ui->settle();
    }
}

// Whether install() stops with an alert depends on the state as well as on the reason, so the
// table pairs the two.
TEST_F(SoftwareUpdatePaneTest, DenialReasonsOfAnInstallShowThePausedAlert)
{
    struct Case {
        const char* name;
        int32_t state;
        std::optional<Error> denial;
        bool alert;
    };
    // Packs the reason bits into the error's dictionary, which is where the pane finds them; the
    // error code is the same for all of them.
    auto denied = [](uint64_t bits) {
        return Error(WatchUpdateManager::kErrorDomain, WatchUpdateManager::kErrorInstallationDenied,
            Dictionary { { WatchUpdateManager::kDenialReasonsKey, Value(static_cast<int64_t>(bits)) } });
    };
    // A low battery alerts even when the update is ready. Other bits, here 0x2, alert only while
    // waiting: the same error at ready to install stays silent. An admission-control error alerts
    // by its domain, and an error from an unrelated domain does not.
    const Case cases[] = {
        { "battery bit", State::kStateReadyToInstall, denied(WatchUpdateManager::kDenialReasonBatteryLow), true },
        { "other bits while ready", State::kStateReadyToInstall, denied(0x2), false },
        { "other bits while waiting", State::kStateWaitingToInstall, denied(0x2), true },
        { "admission control", State::kStateDownloadedWaitingForAdmission,
            Error(WatchUpdateManager::kAdmissionControlDenialDomain, 5), true },
        { "another domain", State::kStateWaitingToInstall, Error("com.vyra.other", 1), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showIdle();
        auto update = makeUpdate();
        // The reason travels inside the update, so it has to be set before the pane is given its
        // copy.
        update.denialReasons = c.denial;
        pane->handleManagerStateUpdateError(c.state, update, std::nullopt);
        pane->install();
        ui->settle();
        auto alert = ui->currentAlert();
        EXPECT_EQ(alert != nullptr, c.alert);
        if (alert) {
            EXPECT_EQ(alert->title(), text("INSTALLATION_PAUSED"));
        }
        // Showing the alert, or not showing it, leaves the state alone; a denied attempt must not
        // look like an installation that has started.
        EXPECT_EQ(pane->kvdState(), c.state);
        root->dismissViewController(false);
        ui->settle();
    }
}

// The view keeps a link to its group but copies the text only during layout, so sizes asked for
// before a layout reflect the old text.
TEST_F(SoftwareUpdatePaneTest, TheFooterTakesTheGroupTextWhenItLaysOut)
{
    auto group = Specifier::groupSpecifierWithIdentifier("INSTALL_BUTTON_GROUP");
    auto made = std::make_shared<BRVSoftwareUpdateCellFooterView>();
    auto& footer = *made;
    footer.initWithSpecifier(group);
    EXPECT_EQ(footer.sizeThatFits({ 320, 1000 }), (Size { 0, 0 })) << "no text yet: zero size";
    group->setFooterText("Keep your watch on its charger.");
    EXPECT_EQ(footer.preferredHeightForWidth(320), 0) << "the text is taken only when the view lays out";
    // The first layout comes with the new frame. Later the frame stays the same, so the changed
    // text needs an explicit setNeedsLayout().
    footer.setFrame({ 0, 0, 320, 50 });
    footer.layoutIfNeeded();
    EXPECT_EQ(footer.text(), "Keep your watch on its charger.");
    double height = footer.preferredHeightForWidth(320);
    // More than the two margins together, so the text itself must have added height.
    EXPECT_GT(height, ListMetrics::kFooterTopMargin + ListMetrics::kFooterBottomMargin);
    auto frame = footer.textView()->frame();
    // The text view starts further left than the cell margin by its own inset, which lines the
    // letters up with the text in the cells.
    EXPECT_EQ(frame.origin.x, ListMetrics::kCellLeftMargin - ListMetrics::kTextViewInsets.left);
    EXPECT_EQ(frame.width(), 320 - (ListMetrics::kCellLeftMargin + ListMetrics::kCellRightMargin));
    // Taking the text away has to bring the size back to zero, or an empty band would stay below
    // the row.
    group->setFooterText({});
    footer.setNeedsLayout();
    footer.layoutIfNeeded();
    EXPECT_EQ(footer.sizeThatFits({ 320, 1000 }), (Size { 0, 0 }));
}

TEST_F(SoftwareUpdatePaneTest, TheGearSitsOnThePictureOfThePairedWatch)
{
    // Stands alone, without a host, pane or table, so the picture has to come from what is
    // available with no device.
    BRVSoftwareUpdateTitleCell cell;
    // No paired device: the name of whatever material the controller holds.
    EXPECT_TRUE(cell.gearBackgroundImage());
    auto icon = cell.newSoftwareUpdateAnimatedIconWithFrame({ 0, 0, 60, 60 });
    ASSERT_TRUE(icon);
    // The icon is cut down to one gear: the inner gear and the outer gear's shadow are left out,
    // and only the outer gear remains.
    EXPECT_FALSE(icon->innerGearView());
    EXPECT_FALSE(icon->outerGearShadowView());
    EXPECT_TRUE(icon->outerGearView());
    icon->layoutIfNeeded();
    // Counted after a layout; a second entry would mean the inner gear had come back.
    EXPECT_EQ(icon->gearViews().size(), 1u);
}

}
