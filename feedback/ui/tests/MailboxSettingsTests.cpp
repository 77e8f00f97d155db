// The settings sheet: its footer, resetting the agreements, and signing out with reports still on their way.
#include "feedback/core/session/PLXLoginManager.h"
#include "feedback/core/settings/uPLXConstants.h"
#include "feedback/ui/PLXLoginFlowViewController.h"
#include "feedback/ui/PLXProjectListViewController.h"
#include "feedback/ui/settings/uPLXPreferencesViewController.h"
#include "feedback/ui/tests/MailboxFixture.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace {

// Shares one login manager and one open sheet among the tests. Call openSheet() first: resetRow(),
// alert() and choose() read m_sheet without checking it.
class SettingsSheetTest : public MailboxTest {
protected:
    SettingsSheetTest()
    {
        // The links run both ways, the manager reporting to m_data as its delegate and m_data
        // holding the manager. Both are in place before a test opens the sheet, so a confirmed
        // sign-out can clear the current user.
        m_manager = PLXLoginManager::createWithAPI(m_data->api());
        m_manager->setDelegate(m_data);
        m_data->setLoginManager(m_manager);
    }
    // The sheet as the project list's settings button opens it.
    std::shared_ptr<uPLXPreferencesViewController> openSheet()
    {
        showRoot(true);
        auto projects
            = std::dynamic_pointer_cast<PLXProjectListViewController>(primaryStack()->viewControllers().front());
        EXPECT_TRUE(projects->navigationItem()->leftBarButtonItem());
        projects->showSettings();
        settle();
        // The sheet comes up inside a navigation controller of its own, so the cast goes to that
        // stack first and then to its top controller. settle() has to run before this, or the
        // presentation may not have happened yet.
        auto stack = std::dynamic_pointer_cast<vyra::NavigationController>(m_rootController->presentedViewController());
        EXPECT_TRUE(stack);
        m_sheet
            = stack ? std::dynamic_pointer_cast<uPLXPreferencesViewController>(stack->topViewController()) : nullptr;
        EXPECT_TRUE(m_sheet);
        return m_sheet;
    }
    std::shared_ptr<vyra::TableViewCell> resetRow()
    {
        // Asks the data source method directly rather than the table for a displayed cell, so the
        // colour can be read straight after a reset, without a reload.
        return m_sheet->tableViewCellForRowAtIndexPath(*m_sheet->tableView(), { 1, 0 });
    }
    std::shared_ptr<vyra::AlertController> alert()
    {
        // Presented by whichever controller up the chain presents for the sheet.
        auto stack = m_sheet->navigationController();
        auto shown = m_sheet->presentedViewController() ? m_sheet->presentedViewController()
                                                        : (stack ? stack->presentedViewController() : nullptr);
        // Null when nothing is presented or when it is not an alert, which lets a test use
        // EXPECT_FALSE(alert()) to mean that no alert came up.
        return std::dynamic_pointer_cast<vyra::AlertController>(shown);
    }
    // Plays a tap on the alert's button: the alert is dismissed first, then the handler runs, then
    // the queue drains. A title that matches no action runs nothing and reports nothing here, so
    // the caller's next checks have to notice it.
    void choose(const std::string& title)
    {
        auto shown = alert();
        ASSERT_TRUE(shown);
        for (auto& action : shown->actions()) {
            if (action->title() == title) {
                shown->dismissViewController(false);
                if (action->handler())
                    action->handler()(*action);
            }
        }
        settle();
    }

    std::shared_ptr<PLXLoginManager> m_manager;
    std::shared_ptr<uPLXPreferencesViewController> m_sheet;
};

TEST_F(SettingsSheetTest, TheResetRowIsGreyUntilSomethingWasAgreedAndTheResetForgetsAll)
{
    openSheet();
    EXPECT_EQ(m_sheet->navigationItem()->title(), "Settings");
    EXPECT_EQ(m_sheet->versionLabel()->text(), "Plexa 1.0 (1)");
    EXPECT_EQ(resetRow()->textLabel()->text(), "Reset Warnings");
    EXPECT_EQ(resetRow()->textLabel()->textColor(), vyra::Color::gray());
    // Tapping the grey row must do nothing, so no alert may follow.
    m_sheet->tableView()->userSelectRowAtIndexPath({ 1, 0 });
    settle();
    EXPECT_FALSE(alert());

    auto defaults = vyra::PrefsDomainStore::standard();
    struct Case {
        const char* name;
        const char* key;
        Value value;
    } cases[] = {
        { "agreement accepted", PLXAgreedLegalVersionKey, Value(int64_t(5)) },
        { "privacy notice suppressed", PLXSuppressPrivacyNoticeKey, Value(true) },
        { "suppressed for a user", PLXSuppressPrivacyNoticeUserKey, Value("user") },
    };
    // The "Yes" at the end of a case removes all three keys, so the next case starts from a grey
    // row and shows that its own key is enough to enable it.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(defaults->setObjectForKey(c.value, c.key).ok());
        m_sheet->tableView()->reloadData();
        EXPECT_EQ(resetRow()->textLabel()->textColor(), uPLXConstants::tintColor());
        m_sheet->tableView()->userSelectRowAtIndexPath({ 1, 0 });
        settle();
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), "Reset Warnings");
        choose("No");
        // True while there is something to forget: "No" leaves the stored key alone, and "Yes"
        // turns this false.
        EXPECT_TRUE(uPLXPreferencesViewController::isWarningsOn());
        m_sheet->tableView()->userSelectRowAtIndexPath({ 1, 0 });
        settle();
        choose("Yes");
        EXPECT_FALSE(uPLXPreferencesViewController::isWarningsOn());
        for (auto key : { PLXAgreedLegalVersionKey, PLXSuppressPrivacyNoticeKey, PLXSuppressPrivacyNoticeUserKey })
            EXPECT_FALSE(defaults->hasValueForKey(key)) << key;
        EXPECT_EQ(resetRow()->textLabel()->textColor(), vyra::Color::gray());
    }
}

TEST_F(SettingsSheetTest, SigningOutWithAnUploadWarnsAndStopsItWhenConfirmed)
{
    // Stage 2 counts as still uploading, which is what brings up the warning below.
    auto uploading = response(90, "Uploading", 2);
    openSheet();
    m_sheet->tableView()->userSelectRowAtIndexPath({ 0, 0 });
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Reports Still Uploading");
    choose("Cancel");
    EXPECT_TRUE(m_data->currentUser());
    EXPECT_EQ(uploading->valueForKey("localSubmissionStage").toInteger(), 2);
    // Cancelling closes the alert but leaves the sheet: the root still presents the sheet's stack,
    // and that stack presents nothing.
    EXPECT_EQ(m_rootController->presentedViewController()->presentedViewController(), nullptr);

    // With an upload record, the confirmed sign-out takes it back: stage 0, record gone.
    auto task = m_context->insertNewObjectForEntityForName("UploadTask");
    uploading->setObjectForKey(task, "uploadTask");
    ASSERT_TRUE(m_context->save().ok());
    m_sheet->tableView()->userSelectRowAtIndexPath({ 0, 0 });
    settle();
    choose("Sign Out");
    EXPECT_FALSE(m_data->currentUser());
    EXPECT_EQ(m_manager->loginState(), PLXLoginStateSignedOut);
    // Looked up again by its remote ID, which also shows that the report itself outlives the
    // sign-out.
    auto stored = std::dynamic_pointer_cast<PLXFormResponse>(m_data->fetchEntityWithRemoteID("FormResponse", 90));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->valueForKey("localSubmissionStage").toInteger(), 0);
    EXPECT_FALSE(stored->objectForKey("uploadTask"));
    // The sheet goes and the sign-in flow comes.
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<PLXLoginFlowViewController>(m_rootController->presentedViewController()));
}

TEST_F(SettingsSheetTest, ReportsPastTheirUploadSignOutWithoutAWarning)
{
    // Gives reports 94 and 95, at stages 4 and 5. Neither counts as uploading, so the tap signs
    // out at once with no alert to confirm.
    for (int64_t stage : { 4, 5 })
        response(90 + stage, "Past upload", stage);
    openSheet();
    m_sheet->tableView()->userSelectRowAtIndexPath({ 0, 0 });
    settle();
    EXPECT_FALSE(alert());
    EXPECT_FALSE(m_data->currentUser());
}

}
