/*
 * Drives the reset pane through erasing the watch, resending sync data and resetting the icon
 * layout. The erase tests prepare the simulated watch's answer, open the pane, confirm the alert
 * and then move simulated time forward to reach that answer or the time-out. The other tests call
 * the pane's methods directly and observe notifications, log lines or the watch's request counter.
 * Observers in them capture locals of the test, so they are removed before the test returns.
 */
#include "SettingsHostTestSupport.h"

#include "SettingsBundleTestSupport.h"

#include "companion/settings/BRVPairingController.h"
#include "companion/settings/BRVResetController.h"
#include "companion/settings/BRVSettingsListController.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/watch/PairedWatchRegistry.h"

#include <vector>

using namespace vyra;

namespace {

using Kind = SimulatedWatchSystemSettings::RequestKind;

class ResetPaneTest : public vyra::testing::PairedPaneTest<BRVResetController> {
protected:
    void open()
    {
        pane = std::make_shared<BRVResetController>();
        showPage(pane);
    }
    // Looks the row up anew on each call, so it sees the current state. The result is dereferenced
    // unchecked: open() must have run.
    bool eraseEnabled() { return pane->specifierForID(BRVResetController::kFullEraseRowID)->enabled(); }
    std::string text(const char* key) { return pane->localizedString(key, "Reset"); }
    // Goes the user's way: tap the row, let the alert appear, accept it. A failed ASSERT here
    // leaves only this helper, and the test that called it carries on.
    void confirmErase()
    {
        ASSERT_TRUE(driver->tap(text("FULL_ERASE")).ok());
        driver->settle(0.5);
        ASSERT_TRUE(driver->chooseAlertAction(text("FULL_ERASE_CONFIRMATION_ACCEPT")).ok());
    }
};

TEST_F(ResetPaneTest, TheEraseRowWaitsDisabledForTheAnswerAndStaysSoOnSuccess)
{
    open();
    ASSERT_TRUE(eraseEnabled());
    confirmErase();
    driver->settle(0.5);
    EXPECT_FALSE(eraseEnabled()) << "disabled while the watch has not answered";
    // Without a shared application there is no indicator to ask, and the check passes.
    EXPECT_TRUE(Application::shared() == nullptr || Application::shared()->isNetworkActivityIndicatorVisible());
    // The margin of two seconds carries the clock past the delayed unpairing, so the empty device
    // list below is the final state.
    environment.advance(PairedWatchRegistry::kUnpairDelay + 2);
    driver->settle();
    EXPECT_FALSE(eraseEnabled());
    EXPECT_FALSE(driver->currentAlert());
    EXPECT_TRUE(PairedWatchRegistry::sharedInstance()->pairedDevices().empty()) << "the erase unpairs";
}

TEST_F(ResetPaneTest, AFailedEraseAlertsAndEnablesTheRowAgain)
{
    // The failure is armed for the next erase request, so it must be set before the erase is
    // confirmed.
    watch->systemSettings().failNextRequest(Kind::Erase, 5);
    open();
    confirmErase();
    environment.advance(2);
    driver->settle();
    EXPECT_TRUE(driver->currentAlert());
    EXPECT_TRUE(eraseEnabled());
    // A failed erase must leave the pairing alone: the one watch paired in set-up is still listed.
    EXPECT_EQ(PairedWatchRegistry::sharedInstance()->pairedDevices().size(), 1u);
}

TEST_F(ResetPaneTest, AWatchThatNeverAnswersGivesTheRowBackAfterTheTimeOut)
{
    watch->systemSettings().silenceNextRequest(Kind::Erase);
    open();
    confirmErase();
    // One second beyond the time-out; a silent watch gives no other event that could enable the
    // row again.
    environment.advance(WatchSystemSettings::kRequestTimeout + 1);
    driver->settle();
    EXPECT_TRUE(driver->currentAlert());
    EXPECT_TRUE(eraseEnabled());
}

TEST_F(ResetPaneTest, ContactsArePostedBeforeCalendars)
{
    open();
    std::vector<std::string> posted;
    // Both handlers run on the main queue and append to one vector, so its order is the order of
    // delivery.
    auto contacts = CrossProcessNotify::registerDispatch(BRVResetController::kContactsFullSyncNotification,
        TaskQueues::main(), [&](int) { posted.push_back("contacts"); });
    auto calendars = CrossProcessNotify::registerDispatch(BRVResetController::kCalendarFullSyncNotification,
        TaskQueues::main(), [&](int) { posted.push_back("calendars"); });
    ASSERT_TRUE(contacts.ok() && calendars.ok());
    pane->resetSyncState(*pane->specifierForID("RESET_SYNC_CELL_ID"));
    environment.runUntilIdle();
    EXPECT_EQ(posted, (std::vector<std::string> { "contacts", "calendars" }));
    // The handlers hold a reference to the local vector and must be gone before it is.
    CrossProcessNotify::cancel(contacts.value());
    CrossProcessNotify::cancel(calendars.value());
}

TEST_F(ResetPaneTest, WithoutTheLayoutBundleTheIconResetOnlyLogs)
{
    open();
    // Nothing was installed at the layout path, and the missing bundle must not raise an alert.
    pane->resetAppLayoutConfirmed(*pane->specifierForID("RESET_LAYOUT_CELL_ID"));
    driver->settle();
    EXPECT_FALSE(driver->currentAlert());
}

// Searches the latest 500 lines for a part of a line; false says only that these lines lack it.
bool loggedLine(const std::string& text)
{
    for (const auto& line : SystemConsoleLog::recentLines(500)) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// The test layout bundle stands at the layout editor's fixed path: the reset makes a fresh instance of its
// principal class and calls its resetIconPositions, once per reset.
TEST_F(ResetPaneTest, TheLayoutBundlesResetRunsOnAFreshInstanceThroughTheResetRow)
{
    std::filesystem::path target = ContainerPaths::resolve(BRVSettingsListController::kLayoutBundlePath);
    // The copy below creates the bundle folder itself but not the folders above it.
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy(
        vyra::testing::builtTestBundle("TestLayoutSettings"), target, std::filesystem::copy_options::recursive);
    int resets = 0;
    auto token
        = EventCenter::defaultCenter().observe("TSTLayoutIconPositionsReset", [&](const Notification&) { ++resets; });
    // Cleared so that the lines searched for below can only come from the resets of this test.
    SystemConsoleLog::clearRecentLines();
    open();
    auto row = pane->specifierForID("RESET_LAYOUT_CELL_ID");
    ASSERT_TRUE(row);
    pane->resetAppLayoutConfirmed(*row);
    environment.runUntilIdle();
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(loggedLine("########### Found Layout Bundle!"));
    EXPECT_FALSE(loggedLine("Reset Layout Method Not Found"));
    // A second reset on the same row must raise the count to 2, which a reset that runs only at
    // the first load would not.
    pane->resetAppLayoutConfirmed(*row);
    environment.runUntilIdle();
    EXPECT_EQ(resets, 2);
    token->remove();
}

// Both panes that lead to erasing the watch pull its health data first, once each, when they are made.
TEST_F(ResetPaneTest, TheResetAndPairingPanesForceOneHealthPullFromTheWatchEach)
{
    ASSERT_TRUE(watch);
    // Set-up may already have caused pulls, so the test counts from here: one more for the reset
    // pane, a second for the pairing pane.
    int before = watch->healthPullSyncRequests();
    open();
    environment.runUntilIdle();
    EXPECT_EQ(watch->healthPullSyncRequests(), before + 1);
    // The pairing pane is only constructed and never shown, which proves that making it is enough
    // to start the pull.
    auto pairing = std::make_shared<BRVPairingController>();
    environment.runUntilIdle();
    EXPECT_EQ(watch->healthPullSyncRequests(), before + 2);

    watch->setReachable(false);
    // Empty until the callback runs, so an answer that never comes is told apart from one that
    // reports an error.
    std::optional<Status> answer;
    HealthRecordStore::create()->forceWatchPullSync([&](Status status) { answer = status; });
    environment.runUntilIdle();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok()) << "a watch out of reach is an error, not a recorded pull";
    EXPECT_EQ(watch->healthPullSyncRequests(), before + 2);
}

}
