/*
 * Drives the name and password widget on its own and inside the dialog that puts it into a
 * client's screen beside the client's own buttons. The widget tests call m_widget directly and
 * read what it passes on from the events of m_owner. The dialog tests get another widget through
 * customDialog(), press the client's controls and read the calls that reach m_engine. take()
 * empties the engine's list, so a test calls it just before the step it wants to look at.
 */
#include "signin/Mobile/Common/Sources/ZRMSignInDialogCustom.h"
#include "signin/Mobile/Common/Sources/ZRMSignInWidget.h"
#include "signin/tests/SigninDialogTest.h"

#include "platform/runtime/EventCenter.h"
#include "platform/ui/UndoManager.h"

#include <gtest/gtest.h>

namespace {

// A widget owner with a settable answer for the return key.
class RecordingWidgetOwner : public ZRMSignInWidgetDelegate {
public:
    bool shouldAuthenticateOnUserInput() override { return authenticates; }
    void onSignIn(ZRMSignInWidget&) override { events.push_back("signIn"); }
    void onOmbrid(ZRMSignInWidget&) override { events.push_back("ombrid"); }

    bool authenticates = true;
    std::vector<std::string> events;
};

// Each test gets a widget with a recording owner, and four client controls that stay idle until
// customDialog() hands them over. The dialog has a widget of its own, so dialog tests go through
// dialog->widget() and not m_widget.
class ZRMSignInWidgetTest : public SigninDialogTest {
protected:
    void SetUp() override
    {
        SigninDialogTest::SetUp();
        m_widget = ZRMSignInWidget::widget();
        m_widget->setDelegate(m_owner);
        m_root->view()->addSubview(m_widget->table());
        m_environment.runUntilIdle();
    }

    // Made the way the engine sets it up, shown in the root screen.
    std::shared_ptr<ZRMSignInDialogCustom> customDialog(std::shared_ptr<ZRMExternalAuthenticationRequest> made)
    {
        auto dialog = std::make_shared<ZRMSignInDialogCustom>();
        dialog->setWidgetPosition({ 0, 100 });
        dialog->setSignInBarButton(m_signInItem);
        dialog->setCancelBarButton(m_cancelItem);
        dialog->setSignInButton(m_signInButton);
        dialog->setCancelButton(m_cancelButton);
        dialog->setDelegate(m_engine);
        dialog->setRequest(std::move(made));
        dialog->showWithParentViewControllerAnimated(m_root, true);
        m_environment.runUntilIdle();
        return dialog;
    }
    // The order is sign-in item, cancel item, sign-in button, cancel button. So { false, true,
    // false, true } means that both ways to sign in are off while both ways to cancel stay on.
    std::vector<bool> clientControlsEnabled() const
    {
        return { m_signInItem->isEnabled(), m_cancelItem->isEnabled(), m_signInButton->isEnabled(),
            m_cancelButton->isEnabled() };
    }
    // insertText() goes through the focused field as typing does, while setText() sets the whole
    // text. A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
    static void typeInto(const std::shared_ptr<vyra::TextField>& field, const std::string& text)
    {
        ASSERT_TRUE(field->becomeFirstResponder());
        field->insertText(text);
    }

    std::shared_ptr<RecordingWidgetOwner> m_owner = std::make_shared<RecordingWidgetOwner>();
    std::shared_ptr<ZRMSignInWidget> m_widget;
    std::shared_ptr<vyra::BarButtonItem> m_signInItem
        = std::make_shared<vyra::BarButtonItem>("Go", vyra::BarButtonItemStyle::Done);
    std::shared_ptr<vyra::BarButtonItem> m_cancelItem
        = std::make_shared<vyra::BarButtonItem>("Back", vyra::BarButtonItemStyle::Plain);
    std::shared_ptr<vyra::Button> m_signInButton = vyra::Button::buttonWithType(vyra::ButtonType::System);
    std::shared_ptr<vyra::Button> m_cancelButton = vyra::Button::buttonWithType(vyra::ButtonType::System);
};

}

TEST_F(ZRMSignInWidgetTest, ThePasswordTakesAtMostThirtyTwoCharactersTypedOrPasted)
{
    auto password = m_widget->passwordField();
    // One insertion of 33 characters is cut to 32 rather than refused, and the tracked text
    // follows what the field kept.
    typeInto(password, std::string(33, 'p'));
    EXPECT_EQ(password->text(), std::string(32, 'p'));
    EXPECT_EQ(m_widget->editTracking().passwordText, std::optional<std::string>(std::string(32, 'p')));

    // A paste that would go past the limit is refused as a whole.
    password->setText(std::string(25, 'p'));
    // Range { 25, 0 } is the end of the text with nothing selected, so the sum is 25 - 0 + 8 = 33,
    // one above the limit, and the field stays as it was.
    EXPECT_FALSE(password->replaceRange({ 25, 0 }, std::string(8, 'q')));
    EXPECT_EQ(password->text(), std::string(25, 'p'));
    // Replacing a selection counts what it takes away; characters count, not bytes.
    EXPECT_TRUE(password->replaceRange({ 0, 5 }, "ééééééé" + std::string(5, 'q')));
    // Here the sum is 25 - 5 + 12 = 32, just within the limit. Each é takes two bytes in UTF-8, so
    // the result has 39 bytes; a limit counted in bytes would refuse it.
    EXPECT_EQ(password->text(), "ééééééé" + std::string(5, 'q') + std::string(20, 'p'));

    auto account = m_widget->accountField();
    typeInto(account, std::string(100, 'a'));
    EXPECT_EQ(account->text().size(), 100u);
}

TEST_F(ZRMSignInWidgetTest, TheReturnKeyMovesTheFocusAndSignsInOnlyWithBothTexts)
{
    // inAccount picks the field in which return is pressed; the two texts and authenticates are
    // the starting state, signsIn and passwordKeepsFocus the expected result. In the third row the
    // empty account stops the sign-in and the focus stays put. In the fourth both texts are there
    // and only the owner's answer prevents it.
    struct Case {
        const char* what;
        bool inAccount;
        const char* account;
        const char* password;
        bool authenticates;
        bool signsIn;
        bool passwordKeepsFocus;
    } cases[] = {
        { "account field: the focus moves on", true, "ada", "", true, false, true },
        { "password with both texts signs in", false, "ada", "pw", true, true, false },
        { "password with an empty account does nothing", false, "", "pw", true, false, true },
        { "no sign-in on input: the keyboard only closes", false, "ada", "pw", false, false, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one widget and owner, so old events are dropped here and the password
        // gives up the focus at the end of each pass. Otherwise a row could pass on what the one
        // before it left.
        m_owner->events.clear();
        m_owner->authenticates = c.authenticates;
        auto account = m_widget->accountField();
        auto password = m_widget->passwordField();
        account->setText(c.account);
        password->setText(c.password);
        auto field = c.inAccount ? account : password;
        ASSERT_TRUE(field->becomeFirstResponder());
        // The answer is true in all four rows, even where nothing happens, so the outcome has to
        // be read from the owner's events and the focus.
        EXPECT_TRUE(m_widget->textFieldShouldReturn(*field));
        EXPECT_EQ(m_owner->events.size(), c.signsIn ? 1u : 0u);
        EXPECT_EQ(password->isFirstResponder(), c.passwordKeepsFocus);
        EXPECT_FALSE(account->isFirstResponder());
        password->resignFirstResponder();
    }
}

// The account text at the moment of enabling decides: while it is empty the account field gets the
// focus, with "ada" in it the password field does.
TEST_F(ZRMSignInWidgetTest, EnablingPutsTheFocusWhereTheNextTextGoes)
{
    auto account = m_widget->accountField();
    auto password = m_widget->passwordField();
    m_widget->disableControls(true);
    EXPECT_FALSE(account->isEnabled());
    EXPECT_FALSE(password->isEnabled());
    m_widget->disableControls(false);
    EXPECT_TRUE(account->isFirstResponder());
    // Disabling takes the focus away, so the focus seen after the next enabling was set by that
    // call and is not left over.
    m_widget->disableControls(true);
    EXPECT_FALSE(account->isFirstResponder());
    account->setText("ada");
    m_widget->disableControls(false);
    EXPECT_TRUE(password->isFirstResponder());
    EXPECT_TRUE(account->isEnabled());
}

TEST_F(ZRMSignInWidgetTest, TheRowsCarryTheirTagsTextsAndFrames)
{
    auto table = m_widget->table();
    EXPECT_EQ(table->frame(), vyra::Rect(0, 0, 320, 122));
    EXPECT_EQ(table->separatorInset(), (vyra::EdgeInsets { 0, 8, 0, 0 }));
    EXPECT_FALSE(table->isScrollEnabled());
    auto account = m_widget->accountField();
    EXPECT_EQ(account->tag(), kZRMAccountTextFieldTag);
    EXPECT_EQ(account->frame(), vyra::Rect(128, 6, 168, 31));
    EXPECT_EQ(account->placeholder(), "name@example.com");
    EXPECT_EQ(account->returnKeyType(), vyra::ReturnKeyType::Next);
    auto password = m_widget->passwordField();
    EXPECT_EQ(password->tag(), kZRMPasswordTextFieldTag);
    EXPECT_TRUE(password->isSecureTextEntry());
    EXPECT_EQ(password->placeholder(), "Required");
    EXPECT_EQ(password->returnKeyType(), vyra::ReturnKeyType::Go);
    auto label
        = std::dynamic_pointer_cast<vyra::Label>(m_widget->passwordEditCell()->viewWithTag(kZRMPasswordLabelTag));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Password");
    EXPECT_EQ(m_widget->accountLabel()->text(), "Vellor");
    EXPECT_EQ(m_widget->accountEditCell()->reuseIdentifier(), "ZRMAccountCell");
    EXPECT_EQ(m_widget->passwordEditCell()->reuseIdentifier(), "ZRMPasswordCell");
    m_widget->setPosition({ 10, 60 });
    EXPECT_EQ(table->frame(), vyra::Rect(10, 60, 320, 122));
}

TEST_F(ZRMSignInWidgetTest, TheTwoLooksDifferInHeightAndFonts)
{
    struct Case {
        double foundation;
        const char* kind;
        double height;
        bool boldLabel;
    } cases[] = {
        { kModernFoundation, "ZRMSignInWidget_Modern", 122, false },
        { kLegacyFoundation, "ZRMSignInWidget_Legacy", 112, true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // widget() chooses the look from the foundation version in force when it is called, so the
        // version is set first and each row builds its own widget instead of using m_widget.
        ASSERT_TRUE(vyra::DeviceInfo::setFoundationVersionNumber(c.foundation).ok());
        auto widget = ZRMSignInWidget::widget();
        EXPECT_EQ(widget->className(), c.kind);
        EXPECT_EQ(widget->table()->frame().size.height, c.height);
        EXPECT_EQ(widget->accountLabel()->font().weight() == vyra::Font::Weight::Bold, c.boldLabel);
    }
}

TEST_F(ZRMSignInWidgetTest, TheDidUndoNoticeTakesTheFieldBackToItsTextAtTheStartOfEditing)
{
    auto account = m_widget->accountField();
    typeInto(account, "ada");
    // The notices are posted by hand, with no undo manager at work, so the change comes from the
    // widget's own reaction. Editing began with an empty field: undo goes from "ada" to "" and
    // redo back to "ada".
    vyra::EventCenter::defaultCenter().post(vyra::kUndoManagerDidUndoChangeNotification);
    EXPECT_EQ(account->text(), "");
    EXPECT_EQ(m_widget->editTracking().accountNameText, std::optional<std::string>(""));
    vyra::EventCenter::defaultCenter().post(vyra::kUndoManagerDidRedoChangeNotification);
    EXPECT_EQ(account->text(), "ada");
}

TEST_F(ZRMSignInWidgetTest, TheResetQuestionAsksTheOwnerOnlyForTheResetButton)
{
    m_widget->onOmbrid(nullptr);
    // An alert without texts or buttons is enough, because the index passed along carries the
    // answer: 0 leaves the owner alone, 1 calls its onOmbrid().
    vyra::AlertView alert("", "", {});
    m_widget->alertViewClickedButtonAtIndex(alert, 0);
    EXPECT_TRUE(m_owner->events.empty());
    m_widget->alertViewClickedButtonAtIndex(alert, 1);
    EXPECT_EQ(m_owner->events, (std::vector<std::string> { "ombrid" }));
}

TEST_F(ZRMSignInWidgetTest, TheClientsSignInControlsAreEnabledOnlyWithBothTexts)
{
    auto dialog = customDialog(request());
    EXPECT_EQ(dialog->view()->superview(), m_root->view());
    EXPECT_EQ(dialog->widgetPosition(), (vyra::Point { 0, 100 }));
    EXPECT_EQ(clientControlsEnabled(), (std::vector<bool> { false, true, false, true }));
    auto account = dialog->widget()->accountField();
    auto password = dialog->widget()->passwordField();
    typeInto(account, "ada");
    EXPECT_FALSE(m_signInButton->isEnabled());
    typeInto(password, "pw");
    EXPECT_EQ(clientControlsEnabled(), (std::vector<bool> { true, true, true, true }));
    password->deleteBackward();
    password->deleteBackward();
    EXPECT_FALSE(m_signInItem->isEnabled());
    EXPECT_FALSE(m_signInButton->isEnabled());
}

TEST_F(ZRMSignInWidgetTest, ATouchDownDisablesEverythingAndDraggingOutEnablesItAgain)
{
    auto dialog = customDialog(request("ada"));
    typeInto(dialog->widget()->passwordField(), "pw");
    m_engine->take();
    m_signInButton->sendActionsForControlEvents(vyra::ControlEvents::kTouchDown);
    EXPECT_EQ(clientControlsEnabled(), (std::vector<bool> { false, false, false, false }));
    EXPECT_FALSE(dialog->widget()->accountField()->isEnabled());
    EXPECT_FALSE(dialog->widget()->passwordField()->isEnabled());
    EXPECT_EQ(m_engine->take(), (std::vector<std::string> { "willDisable", "didDisable" }));
    // Lifting the finger outside the button undoes the disabling without signing in; the engine
    // hears just the enabling pair.
    m_signInButton->sendActionsForControlEvents(vyra::ControlEvents::kTouchUpOutside);
    EXPECT_EQ(clientControlsEnabled(), (std::vector<bool> { true, true, true, true }));
    EXPECT_EQ(m_engine->take(), (std::vector<std::string> { "willEnable", "didEnable" }));
    // A second disabling in a row sends nothing more.
    dialog->disableControls(true);
    m_engine->take();
    dialog->disableControls(true);
    EXPECT_TRUE(m_engine->take().empty());
}

TEST_F(ZRMSignInWidgetTest, TheClientsControlsSignInAndCancel)
{
    auto dialog = customDialog(request());
    // The blanks and the capital letter are gone once the request holds the name: "  Ada " becomes
    // "ada".
    typeInto(dialog->widget()->accountField(), "  Ada ");
    typeInto(dialog->widget()->passwordField(), "pw");
    m_engine->take();
    // The button and the bar item lead to the same call, hence a count of 2 for signing in and for
    // cancelling.
    m_signInButton->sendActionsForControlEvents(vyra::ControlEvents::kTouchUpInside);
    m_signInItem->trigger();
    m_cancelButton->sendActionsForControlEvents(vyra::ControlEvents::kTouchUpInside);
    m_cancelItem->trigger();
    auto events = m_engine->take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "signIn"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "cancel"), 2);
    EXPECT_EQ(dialog->request()->userName(), std::optional<std::string>("ada"));
    // Without both texts the sign-in does not reach the engine.
    dialog->widget()->passwordField()->setText("");
    dialog->onSignIn(static_cast<vyra::Object*>(nullptr));
    EXPECT_TRUE(m_engine->take().empty());
}

TEST_F(ZRMSignInWidgetTest, AFixedUserNameIsShownInAFieldThatIgnoresTouches)
{
    auto made = request("ada");
    made->setUserNameFieldEditable(false);
    auto dialog = customDialog(made);
    auto account = dialog->widget()->accountField();
    EXPECT_EQ(account->text(), "ada");
    EXPECT_EQ(dialog->widget()->editTracking().accountNameText, std::optional<std::string>("ada"));
    EXPECT_FALSE(account->isUserInteractionEnabled());
    EXPECT_FALSE(account->isAccessibilityEnabled());
    EXPECT_EQ(account->keyboardType(), vyra::KeyboardType::EmailAddress);
}

TEST_F(ZRMSignInWidgetTest, AfterTheDialogGoesTheClientsButtonsAreEnabledAndSendItNothing)
{
    auto dialog = customDialog(request());
    EXPECT_FALSE(m_signInButton->isEnabled());
    dialog->hideWithParentViewControllerAnimated(m_root, true);
    EXPECT_EQ(dialog->view()->superview(), nullptr);
    // The four controls belong to the fixture and outlive the dialog. An action left on one would
    // aim at a dialog that is gone, and a button left disabled would be of no use to the client,
    // so both are checked after the test lets go of the dialog.
    dialog.reset();
    EXPECT_TRUE(m_signInButton->isEnabled());
    EXPECT_EQ(m_signInButton->actionCount(vyra::ControlEvents::kAllEvents), 0u);
    EXPECT_EQ(m_cancelButton->actionCount(vyra::ControlEvents::kAllEvents), 0u);
    EXPECT_FALSE(m_signInItem->hasAction());
    EXPECT_FALSE(m_cancelItem->hasAction());
}
