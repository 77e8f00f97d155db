/*
 * Runs dialogs through showing, hiding, waiting and destruction on a clock the tests move by hand,
 * then checks the sign-in notices and the undo tracking of text fields. Dialogs share one
 * on-flight flag: while it is up, a further show or hide waits and tries again every 0.1 s, so the
 * timing tests stop the clock just before and just after a try. The sign-in dialog reports to
 * m_engine, whose take() hands over the events since the last call. The tracking tests need no
 * dialog and accept a change before altering the field's text.
 */
#include "signin/Mobile/Common/Sources/ZRMDialog.h"
#include "signin/Mobile/Common/Sources/ZRMFieldEditTracking.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialog.h"
#include "signin/tests/SigninDialogTest.h"

#include "platform/runtime/EventCenter.h"
#include "platform/ui/UndoManager.h"

#include <gtest/gtest.h>

using vyra::StatusBarStyle;

namespace {

class ZRMDialogTest : public SigninDialogTest {
protected:
    // The dialog comes back wired but not yet shown, so the engine has no notice from it. Delegate
    // and request both have to be set first: notices and actions go to the delegate, and signing
    // in writes the user name into the request.
    std::shared_ptr<ZRMSignInDialog> signInDialog()
    {
        auto dialog = std::make_shared<ZRMSignInDialog>();
        dialog->setDelegate(m_engine);
        dialog->setRequest(request());
        return dialog;
    }
};

}

TEST_F(ZRMDialogTest, AShowWhileADismissalAnimatesStartsOnTheFirstRetryAfterIt)
{
    auto first = std::make_shared<ZRMDialog>();
    auto second = std::make_shared<ZRMDialog>();
    // Without animation the presentation is complete when the call returns, so the flag is already
    // down with no step of the clock.
    first->showWithParentViewControllerAnimated(m_root, false);
    EXPECT_EQ(m_root->presentedViewController(), first);
    EXPECT_FALSE(ZRMDialog::dialogOnFlight());

    first->hideWithParentViewControllerAnimated(m_root, true);
    EXPECT_TRUE(ZRMDialog::dialogOnFlight());
    second->showWithParentViewControllerAnimated(m_root, false);
    // Retries at 0.1, 0.2 and 0.3 find the dismissal (0.35 s) still moving.
    m_environment.advance(0.32);
    EXPECT_NE(m_root->presentedViewController(), second);
    // The clock stands at 0.36. The dismissal ended at 0.35 and lowered the flag, but the end of a
    // dismissal does not wake the waiting dialog; that one acts at its own next try, so for now
    // the root presents nothing.
    m_environment.advance(0.04);
    EXPECT_FALSE(ZRMDialog::dialogOnFlight());
    EXPECT_EQ(m_root->presentedViewController(), nullptr);
    // The retry at 0.4, at most 0.1 s after the dismissal ended.
    m_environment.advance(0.05);
    EXPECT_EQ(m_root->presentedViewController(), second);
}

TEST_F(ZRMDialogTest, AHideRightAfterAShowWaitsForThePresentation)
{
    auto dialog = std::make_shared<ZRMDialog>();
    dialog->showWithParentViewControllerAnimated(m_root, true);
    // The presentation has just started, so this hide is put off instead of cutting it short.
    dialog->hideWithParentViewControllerAnimated(m_root, true);
    // At 0.36 the presentation (0.35 s) is over, but the tries at 0.1, 0.2 and 0.3 all came too
    // early and the next is due at 0.4. The dialog is therefore fully up.
    m_environment.advance(0.36);
    EXPECT_EQ(m_root->presentedViewController(), dialog);
    EXPECT_EQ(dialog->appearanceState(), vyra::ViewController::AppearanceState::Appeared);
    // The dismissal starts with the retry at 0.4 and animates.
    m_environment.advance(0.05);
    EXPECT_TRUE(ZRMDialog::dialogOnFlight());
    // The clock reaches 0.76, just past 0.4 + 0.35 = 0.75, where the animated dismissal ends.
    m_environment.advance(0.35);
    EXPECT_EQ(m_root->presentedViewController(), nullptr);
    EXPECT_FALSE(ZRMDialog::dialogOnFlight());
}

TEST_F(ZRMDialogTest, AHideWithoutAnimationEndsAtOnce)
{
    auto dialog = std::make_shared<ZRMDialog>();
    // The options hold the same two values, parent and animation, that the longer method names
    // take as separate arguments.
    dialog->showWithOptions({ m_root, false });
    dialog->hideWithOptions({ m_root, false });
    EXPECT_EQ(m_root->presentedViewController(), nullptr);
    EXPECT_FALSE(ZRMDialog::dialogOnFlight());
}

TEST_F(ZRMDialogTest, ARefusedPresentationOrNothingToDismissLeavesNoDialogWaiting)
{
    auto shown = std::make_shared<ZRMDialog>();
    shown->showWithParentViewControllerAnimated(m_root, false);
    // The root already presents one: the second is refused and must not hold every later dialog back.
    auto refused = std::make_shared<ZRMDialog>();
    refused->showWithParentViewControllerAnimated(m_root, false);
    EXPECT_FALSE(ZRMDialog::dialogOnFlight());
    shown->hideWithParentViewControllerAnimated(m_root, false);
    // The first hide already emptied the root, so this one finds nothing to dismiss. No animation
    // will end later to lower the flag, which is why it must be down when the call returns.
    shown->hideWithParentViewControllerAnimated(m_root, false);
    EXPECT_FALSE(ZRMDialog::dialogOnFlight());
}

TEST_F(ZRMDialogTest, DestroyingADialogCancelsItsRetriesAndClearsTheFlag)
{
    auto moving = std::make_shared<ZRMDialog>();
    moving->showWithParentViewControllerAnimated(m_root, true);
    auto waiting = std::make_shared<ZRMDialog>();
    auto other = std::make_shared<vyra::ViewController>();
    // This dialog has a different parent and still has to wait, because the flag is shared by all
    // dialogs and not kept for each parent.
    waiting->showWithParentViewControllerAnimated(other, false);
    waiting.reset();
    // The flag is down as soon as the waiting dialog is destroyed, without the clock moving,
    // although the presentation that raised it has not had its 0.35 s.
    EXPECT_FALSE(ZRMDialog::dialogOnFlight());
    // One second leaves room for several 0.1 s tries. A try that survived its dialog would show up
    // as a presentation on the other parent.
    m_environment.advance(1);
    EXPECT_EQ(other->presentedViewController(), nullptr);
}

TEST_F(ZRMDialogTest, TheStatusBarStyleIsSavedAndRestoredAroundTheDialog)
{
    // The style has to differ from Default and be set before the show, since showing saves the
    // current style and then switches to Default. Starting from Default, a missing restore would
    // go unnoticed.
    m_application->setStatusBarStyle(StatusBarStyle::LightContent);
    auto dialog = std::make_shared<ZRMDialog>();
    dialog->showWithParentViewControllerAnimated(m_root, false);
    EXPECT_EQ(m_application->statusBarStyle(), StatusBarStyle::Default);
    EXPECT_EQ(dialog->savedStatusBarStyle(), StatusBarStyle::LightContent);
    dialog->hideWithParentViewControllerAnimated(m_root, false);
    EXPECT_EQ(m_application->statusBarStyle(), StatusBarStyle::LightContent);
}

TEST_F(ZRMDialogTest, TheRootViewReachesUnderTheStatusBar)
{
    auto dialog = std::make_shared<ZRMDialog>();
    // Asking for the view builds it without presenting the dialog. Its frame starts at y = 0 with
    // the height of 568 not reduced for the bar, and the base dialog adds no subviews of its own.
    auto root = dialog->view();
    EXPECT_EQ(root->frame(), vyra::Rect(0, 0, 320, 568));
    EXPECT_EQ(root->backgroundColor(), vyra::Color::clear());
    EXPECT_TRUE(root->autoresizesSubviews());
    EXPECT_TRUE(root->subviews().empty());
}

TEST_F(ZRMDialogTest, AppearingAndDisappearingSendTheStateNotices)
{
    auto dialog = signInDialog();
    dialog->showWithParentViewControllerAnimated(m_root, false);
    EXPECT_EQ(m_engine->take(), (std::vector<std::string> { "willEnable", "didEnable" }));
    EXPECT_EQ(dialog->signInDialogState(), ZRMSignInDialog::kSignInDialogStateEnabled);
    dialog->hideWithParentViewControllerAnimated(m_root, false);
    EXPECT_EQ(m_engine->take(), (std::vector<std::string> { "willDisable", "didDisable" }));
    EXPECT_EQ(dialog->signInDialogState(), ZRMSignInDialog::kSignInDialogStateDisabled);

    // Disappearing while disabled sends nothing.
    dialog->showWithParentViewControllerAnimated(m_root, false);
    // Drops the two enabling notices, so that the last check sees what the hide alone sends.
    m_engine->take();
    // Disables the dialog by hand while it stays on screen. The hide below then finds the state
    // already disabled and has no change to report.
    dialog->controlsWillChangeState(true);
    dialog->controlsDidChangeState(true);
    m_engine->take();
    dialog->hideWithParentViewControllerAnimated(m_root, false);
    EXPECT_TRUE(m_engine->take().empty());
}

TEST_F(ZRMDialogTest, TheStateMachineSendsEachNoticeOnce)
{
    // One call and what it must cause. The did flag picks the did method over the will method, and
    // disabling is the argument passed. States read 3 after a will-enable, 1 once enabled, 4 after
    // a will-disable and 2 once disabled.
    struct Step {
        const char* what;
        bool did;
        bool disabling;
        std::vector<std::string> notices;
        int state;
    } steps[] = {
        { "will enable from the start", false, false, { "willEnable" }, 3 },
        { "will enable again", false, false, {}, 3 },
        { "did enable", true, false, { "didEnable" }, 1 },
        { "did enable again", true, false, {}, 1 },
        { "will enable while enabled", false, false, {}, 1 },
        { "will disable", false, true, { "willDisable" }, 4 },
        { "did disable", true, true, { "didDisable" }, 2 },
        { "will disable while disabled", false, true, {}, 2 },
        { "did disable again", true, true, {}, 2 },
        { "did enable straight from disabled", true, false, { "didEnable" }, 1 },
    };
    // One dialog serves the whole table, so a row starts in the state the previous row left.
    // Reordering rows or creating the dialog inside the loop would change what they test; the last
    // row, for instance, relies on state 2 from the rows before it to show that enabling works
    // without a will call.
    auto dialog = signInDialog();
    for (auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.did)
            dialog->controlsDidChangeState(step.disabling);
        else
            dialog->controlsWillChangeState(step.disabling);
        EXPECT_EQ(m_engine->take(), step.notices);
        EXPECT_EQ(dialog->signInDialogState(), step.state);
    }
}

TEST_F(ZRMDialogTest, SignInStoresTheTrimmedLowerCaseNameBeforeTheEngineHearsIt)
{
    // Spaces and tabs are cut from both ends and letters become lower case. In the second row the
    // trailing space goes while the leading line break stays, giving "\nada".
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {
        { "  Ada.Lovelace@Example.COM\t ", "ada.lovelace@example.com" },
        // Line breaks at the ends stay.
        { "\nAda ", "\nada" },
        { "", "" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto dialog = signInDialog();
        dialog->widget()->accountField()->setText(c.typed);
        dialog->widget()->passwordField()->setText("secret");
        dialog->onSignIn(static_cast<vyra::Object*>(nullptr));
        // The empty input must give an optional that holds an empty text, which is not equal to an
        // absent user name.
        EXPECT_EQ(dialog->request()->userName(), std::optional<std::string>(c.stored));
        // Stops here when no password arrived, because back() on an empty vector is undefined.
        ASSERT_FALSE(m_engine->passwords.empty());
        EXPECT_EQ(m_engine->passwords.back(), "secret");
        EXPECT_EQ(m_engine->events.back(), "signIn");
    }
}

TEST_F(ZRMDialogTest, TheActionsReachTheEngine)
{
    auto dialog = signInDialog();
    dialog->onSignInCancel(nullptr);
    dialog->onOmbrid(nullptr);
    EXPECT_EQ(m_engine->take(), (std::vector<std::string> { "cancel", "ombrid" }));
}

TEST_F(ZRMDialogTest, SignInNeedsAPasswordAndAnAccountTextWhenThereIsAnAccountField)
{
    struct Case {
        const char* what;
        bool accountField;
        const char* account;
        const char* password;
        bool allowed;
    } cases[] = {
        { "password, no account field", false, "", "pw", true },
        { "password and account", true, "ada", "pw", true },
        { "empty account field", true, "", "pw", false },
        { "empty password", true, "ada", "", false },
        { "nothing", false, "", "", false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto dialog = signInDialog();
        auto password = std::make_shared<vyra::TextField>();
        password->setText(c.password);
        dialog->setPasswordField(password);
        // Rows without an account field leave it unset on the dialog, and then the password alone
        // decides. Once a field is set, its empty text blocks signing in even with a password.
        if (c.accountField) {
            auto account = std::make_shared<vyra::TextField>();
            account->setText(c.account);
            dialog->setAccountNameField(account);
        }
        EXPECT_EQ(dialog->shouldSignIn(), c.allowed);
    }
}

TEST(ZRMFieldEditTrackingTest, UndoReturnsToTheTextFromTheStartOfEditingAndRedoBringsBackWhatItReplaced)
{
    // The undo flag chooses between undo and redo, shown is the field's text afterwards, and
    // accepted is the text the tracking holds. It is absent in the first row because nothing is
    // typed there and the undo has nothing to restore.
    struct Case {
        const char* what;
        const char* atBeginning;
        const char* typed;
        bool undo;
        const char* shown;
        std::optional<std::string> accepted;
    } cases[] = {
        { "undo while the field shows its text from the start does nothing", "ada", "", true, "ada", std::nullopt },
        { "undo empties a field that began empty", "", "abc", true, "", "" },
        { "undo returns to the text from the start", "ada", "ms", true, "ada", "ada" },
        { "redo without an undo before it does nothing", "", "abc", false, "abc", "abc" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto account = std::make_shared<vyra::TextField>();
        account->setText(c.atBeginning);
        ZRMFieldEditTracking tracking;
        tracking.beginEditing(*account, true);
        EXPECT_EQ(account->undoManager()->levelsOfUndo(), 1u);
        std::string typed = c.typed;
        if (!typed.empty()) {
            // The range is location and length in the text before the change, so this call must
            // precede setText. For "ada" and "ms" it is { 3, 0 }, the accepted text becomes
            // "adams", and undo brings back "ada".
            tracking.acceptChange(*account, true, { account->text().size(), 0 }, typed);
            account->setText(account->text() + typed);
        }
        if (c.undo)
            tracking.undo(account.get(), nullptr);
        else
            tracking.redo(account.get(), nullptr);
        EXPECT_EQ(account->text(), c.shown);
        EXPECT_EQ(tracking.accountNameText, c.accepted);
    }
}

TEST(ZRMFieldEditTrackingTest, ARedoAfterAnUndoBringsTheTypedTextBackIntoBoth)
{
    auto password = std::make_shared<vyra::TextField>();
    ZRMFieldEditTracking tracking;
    // The second argument tells the account field (true) from the password field (false), and it
    // decides which field a later undo or redo acts on.
    tracking.beginEditing(*password, false);
    EXPECT_EQ(tracking.undoRedoField, ZRMFieldEditTracking::kUndoRedoPassword);
    tracking.acceptChange(*password, false, { 0, 0 }, "pw");
    password->setText("pw");
    // The account field comes first and the password field second; the one not in use may be null.
    tracking.undo(nullptr, password.get());
    EXPECT_EQ(password->text(), "");
    EXPECT_EQ(tracking.passwordText, std::optional<std::string>(""));
    tracking.redo(nullptr, password.get());
    EXPECT_EQ(password->text(), "pw");
    EXPECT_EQ(tracking.passwordText, std::optional<std::string>("pw"));
    // Nothing to act on without a field chosen.
    tracking.undoRedoField = ZRMFieldEditTracking::kUndoRedoNone;
    tracking.undo(nullptr, password.get());
    EXPECT_EQ(password->text(), "pw");
}

// The field's text is changed without acceptChange, so it no longer matches the accepted text.
// checkTextFields puts the accepted text back and then the caret, provided the stored position
// lies within that text; its end counts as within, as the row with 4 of 4 shows.
TEST(ZRMFieldEditTrackingTest, AChangeThatBypassedTheRequestIsRevertedWithTheCaretRule)
{
    struct Case {
        const char* what;
        const char* accepted;
        uint32_t caret;
        size_t caretAfter;
    } cases[] = {
        { "caret inside the accepted text", "abcd", 1, 1 },
        { "caret at the end", "abcd", 4, 4 },
        // A caret past the accepted text is not moved from where setting the text left it.
        { "accepted text shorter than the caret", "ab", 5, 2 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto account = std::make_shared<vyra::TextField>();
        account->setText("changed behind its back");
        ZRMFieldEditTracking tracking;
        tracking.accountNameText = std::string(c.accepted);
        tracking.accountNameFieldCursorPosition = c.caret;
        tracking.checkTextFields(account.get(), nullptr);
        EXPECT_EQ(account->text(), c.accepted);
        EXPECT_EQ(account->selectedRange(), (vyra::TextRange { c.caretAfter, 0 }));
    }
    // Absent and empty texts count alike: nothing is set.
    auto field = std::make_shared<vyra::TextField>();
    field->setSelectedRange({ 0, 0 });
    ZRMFieldEditTracking tracking;
    tracking.passwordFieldCursorPosition = 3;
    tracking.checkTextFields(nullptr, field.get());
    EXPECT_EQ(field->text(), "");
}

TEST(ZRMFieldEditTrackingTest, AChangeRequestAndTheClearButtonSetTheAcceptedTextAndCaret)
{
    auto field = std::make_shared<vyra::TextField>();
    field->setText("adx");
    ZRMFieldEditTracking tracking;
    // Replaces the one character at index 2: "ad" + "a lovelace" gives "ada lovelace". The caret
    // goes behind the inserted text, at 2 + 10 = 12.
    tracking.acceptChange(*field, true, { 2, 1 }, "a lovelace");
    EXPECT_EQ(tracking.accountNameText, std::optional<std::string>("ada lovelace"));
    EXPECT_EQ(tracking.accountNameFieldCursorPosition, 12u);
    // Clearing leaves an empty accepted text and not an absent one, and moves the caret to 0.
    tracking.acceptClear(true);
    EXPECT_EQ(tracking.accountNameText, std::optional<std::string>(""));
    EXPECT_EQ(tracking.accountNameFieldCursorPosition, 0u);
}
