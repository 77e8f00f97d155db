#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVResetController.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/watch/PairedWatchRegistry.h"

#include <vector>

using namespace vyra;

namespace {

using Kind = SimulatedWatchSystemSettings::RequestKind;

class ResetPaneTest : public vyra::testing::SettingsHostTest {
protected:
    void SetUp() override
    {
        SettingsHostTest::SetUp();
        pairWatch();
    }
    void TearDown() override
    {
        pane.reset();
        SettingsHostTest::TearDown();
    }
    void open()
    {
        pane = std::make_shared<BRVResetController>();
        showPage(pane);
    }
    bool eraseEnabled() { return pane->specifierForID(BRVResetController::kFullEraseRowID)->enabled(); }
    std::string text(const char* key) { return pane->localizedString(key, "Reset"); }
    void confirmErase()
    {
        ASSERT_TRUE(driver->tap(text("FULL_ERASE")).ok());
        driver->settle(0.5);
        ASSERT_TRUE(driver->chooseAlertAction(text("FULL_ERASE_CONFIRMATION_ACCEPT")).ok());
    }

    std::shared_ptr<BRVResetController> pane;
};

TEST_F(ResetPaneTest, TheEraseRowWaitsDisabledForTheAnswerAndStaysSoOnSuccess)
{
    open();
    ASSERT_TRUE(eraseEnabled());
    confirmErase();
    driver->settle(0.5);
    EXPECT_FALSE(eraseEnabled()) << "disabled while the watch has not answered";
    EXPECT_TRUE(Application::shared() == nullptr || Application::shared()->isNetworkActivityIndicatorVisible());
    environment.advance(PairedWatchRegistry::kUnpairDelay + 2);
    driver->settle();
    EXPECT_FALSE(eraseEnabled());
    EXPECT_FALSE(driver->currentAlert());
    EXPECT_TRUE(PairedWatchRegistry::sharedInstance()->pairedDevices().empty()) << "the erase unpairs";
}

TEST_F(ResetPaneTest, AFailedEraseAlertsAndEnablesTheRowAgain)
{
    watch->systemSettings().failNextRequest(Kind::Erase, 5);
    open();
    confirmErase();
    environment.advance(2);
    driver->settle();
    EXPECT_TRUE(driver->currentAlert());
    EXPECT_TRUE(eraseEnabled());
    EXPECT_EQ(PairedWatchRegistry::sharedInstance()->pairedDevices().size(), 1u);
}

TEST_F(ResetPaneTest, AWatchThatNeverAnswersGivesTheRowBackAfterTheTimeOut)
{
    watch->systemSettings().silenceNextRequest(Kind::Erase);
    open();
    confirmErase();
    environment.advance(WatchSystemSettings::kRequestTimeout + 1);
    driver->settle();
    EXPECT_TRUE(driver->currentAlert());
    EXPECT_TRUE(eraseEnabled());
}

TEST_F(ResetPaneTest, ContactsArePostedBeforeCalendars)
{
    open();
    std::vector<std::string> posted;
    auto contacts = CrossProcessNotify::registerDispatch(BRVResetController::kContactsFullSyncNotification,
        TaskQueues::main(), [&](int) { posted.push_back("contacts"); });
    auto calendars = CrossProcessNotify::registerDispatch(BRVResetController::kCalendarFullSyncNotification,
        TaskQueues::main(), [&](int) { posted.push_back("calendars"); });
    ASSERT_TRUE(contacts.ok() && calendars.ok());
    pane->resetSyncState(*pane->specifierForID("RESET_SYNC_CELL_ID"));
    environment.runUntilIdle();
    EXPECT_EQ(posted, (std::vector<std::string> { "contacts", "calendars" }));
    CrossProcessNotify::cancel(contacts.value());
    CrossProcessNotify::cancel(calendars.value());
}

TEST_F(ResetPaneTest, WithoutTheLayoutBundleTheIconResetOnlyLogs)
{
    open();
    pane->resetAppLayoutConfirmed(*pane->specifierForID("RESET_LAYOUT_CELL_ID"));
    driver->settle();
    EXPECT_FALSE(driver->currentAlert());
}

}
