/*
 * Checks the alert-style sign-in dialog in its two looks, chosen by the foundation version that
 * shown() sets before it makes the dialog. Input goes to the alert's fields and buttons, where
 * index 0 cancels and index 1 signs in, and the outcome is read from m_engine. The newer look
 * shows a fixed user name as the alert's message, the older one in a field that ignores touches.
 * The alert inside may be closed but kept, let go, or replaced by a new one, and the tests tell
 * these cases apart.
 */
#include "signin/Mobile/Common/Sources/ZRMSonnikSignInDialog.h"
#include "signin/tests/SigninDialogTest.h"

#include "platform/runtime/EventCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

namespace {

class ZRMSonnikSignInDialogTest : public SigninDialogTest {
protected:
    void TearDown() override
    {
        // The orientation lives in the application object, so it is put back here, which also
        // happens when a test ends early on an ASSERT.
        m_application->setStatusBarOrientation(vyra::InterfaceOrientation::Portrait);
        SigninDialogTest::TearDown();
    }
    // Made and shown the way the engine does it.
    std::shared_ptr<ZRMSonnikSignInDialog> shown(double foundation, std::optional<std::string> user = std::nullopt,
        std::optional<std::string> prompt = std::nullopt)
    {
        // This is an EXPECT because a gtest ASSERT cannot stand in a function that returns a
        // value. The version has to be set before dialog() picks the look.
        EXPECT_TRUE(vyra::DeviceInfo::setFoundationVersionNumber(foundation).ok());
        auto made = request(user);
        made->setUseAlertView(true);
        made->setAlertViewPrompt(std::move(prompt));
        auto dialog = ZRMSonnikSignInDialog::dialog();
        // Only a non-empty name is fixed: "ada" cannot be edited, while nullopt and "" both leave
        // the name editable.
        dialog->setUserNameEditable(!user || user->empty());
        dialog->setDelegate(m_engine);
        dialog->setRequest(made);
        dialog->showWithParentViewControllerAnimated(m_root, true);
        m_environment.advance(1);
        return dialog;
    }
    // The notice carries no orientation, so the status bar has to be turned first; otherwise the
    // dialog would lay itself out for the old one.
    void rotateTo(vyra::InterfaceOrientation orientation)
    {
        m_application->setStatusBarOrientation(orientation);
        vyra::EventCenter::defaultCenter().post(vyra::kDeviceOrientationDidChangeNotification);
    }
    static std::string repeated(size_t count) { return std::string(count, 'x'); }
};

}

TEST_F(ZRMSonnikSignInDialogTest, TheTitleKeepsSeventyCharactersOfThePrompt)
{
    // A cut title is 70 characters plus the ellipsis. The third prompt starts as 71 bytes of y and
    // swaps the first for a two-byte é, giving 71 characters in 72 bytes; it is cut after é and 69
    // y. An empty prompt and an absent one fall back to the same text.
    struct Case {
        const char* what;
        std::optional<std::string> prompt;
        std::string title;
    } cases[] = {
        { "70 characters", repeated(70), repeated(70) },
        { "71 characters", repeated(71), repeated(70) + "…" },
        { "characters, not bytes", std::string(71 / 1, 'y').replace(0, 1, "é"), "é" + std::string(69, 'y') + "…" },
        { "an empty prompt", std::string(), "Vellor password" },
        { "no prompt", std::nullopt, "Vellor password" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto dialog = ZRMSonnikSignInDialog::dialog();
        auto made = request();
        made->setAlertViewPrompt(c.prompt);
        dialog->setRequest(made);
        EXPECT_EQ(dialog->dialogTitle(), c.title);
        EXPECT_EQ(dialog->signInDialog()->title(), c.title);
    }
}

TEST_F(ZRMSonnikSignInDialogTest, AFixedUserNameIsTheMessageAndSignInWaitsForAPassword)
{
    auto dialog = shown(kModernFoundation, "ada");
    auto alert = dialog->signInDialog();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->message(), "ada");
    EXPECT_EQ(alert->alertViewStyle(), vyra::AlertViewStyle::SecureTextInput);
    EXPECT_EQ(dialog->accountNameField(), nullptr);
    auto signIn = alert->alertController()->actions()[1];
    EXPECT_FALSE(signIn->isEnabled());
    auto password = dialog->passwordField();
    ASSERT_TRUE(password->becomeFirstResponder());
    password->insertText("s3cret-pass");
    EXPECT_TRUE(signIn->isEnabled());
    // The password is entered securely: the screen shows none of it.
    vyra::testing::UIDriver driver(m_window, &m_environment);
    EXPECT_EQ(driver.screenText().find("s3cret-pass"), std::string::npos);
    EXPECT_EQ(dialog->userNameString(), "ada");

    alert->clickButtonAtIndex(1);
    EXPECT_EQ(m_engine->events.back(), "signIn");
    EXPECT_EQ(m_engine->passwords.back(), "s3cret-pass");
    EXPECT_EQ(dialog->request()->userName(), std::optional<std::string>("ada"));
}

TEST_F(ZRMSonnikSignInDialogTest, AnEditableNameGivesBothFieldsAndThePasswordItsLimit)
{
    auto dialog = shown(kModernFoundation);
    auto alert = dialog->signInDialog();
    EXPECT_EQ(alert->alertViewStyle(), vyra::AlertViewStyle::LoginAndPasswordInput);
    EXPECT_EQ(alert->message(), "");
    auto account = dialog->accountNameField();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->placeholder(), "Vellor");
    EXPECT_EQ(dialog->passwordField()->placeholder(), "Password");
    ASSERT_TRUE(dialog->passwordField()->becomeFirstResponder());
    dialog->passwordField()->insertText(repeated(33));
    EXPECT_EQ(dialog->passwordField()->text(), repeated(32));
    EXPECT_FALSE(alert->alertController()->actions()[1]->isEnabled());
    ASSERT_TRUE(account->becomeFirstResponder());
    account->insertText("Ada");
    EXPECT_TRUE(alert->alertController()->actions()[1]->isEnabled());
}

TEST_F(ZRMSonnikSignInDialogTest, CancelDisablesThenCancels)
{
    for (double foundation : { kModernFoundation, kLegacyFoundation }) {
        SCOPED_TRACE(foundation);
        auto dialog = shown(foundation);
        m_engine->take();
        dialog->signInDialog()->clickButtonAtIndex(0);
        m_environment.advance(1);
        // The disabling pair comes before the cancel in both looks. Cancelling on the way to the
        // background, tested further down, sends the cancel alone.
        EXPECT_EQ(m_engine->take(), (std::vector<std::string> { "willDisable", "didDisable", "cancel" }));
    }
}

TEST_F(ZRMSonnikSignInDialogTest, TheReturnKeySignsInAndClosesOnlyWithBothTexts)
{
    auto dialog = shown(kModernFoundation, "ada");
    auto password = dialog->passwordField();
    ASSERT_TRUE(password->becomeFirstResponder());
    password->insertText("\n");
    EXPECT_TRUE(m_engine->take().empty());
    EXPECT_TRUE(dialog->signInDialog()->isVisible());
    // A line break acts as the return key: on the empty field it changed nothing, here it follows
    // two typed characters and signs in.
    password->insertText("pw\n");
    m_environment.advance(1);
    EXPECT_EQ(m_engine->take(), (std::vector<std::string> { "signIn" }));
    // The IfLoaded variant is asked because signInDialog() gives an alert even for a dialog that
    // was not shown, as the title test relies on.
    EXPECT_EQ(dialog->signInDialogIfLoaded(), nullptr);
}

TEST_F(ZRMSonnikSignInDialogTest, EnablingShowsTheClosedAlertAgain)
{
    auto dialog = shown(kModernFoundation, "ada");
    auto password = dialog->passwordField();
    ASSERT_TRUE(password->becomeFirstResponder());
    password->insertText("pw");
    // Signing in closes the alert, but the dialog keeps it together with its fields. Disabling
    // leaves it closed; enabling is what brings it back.
    dialog->signInDialog()->clickButtonAtIndex(1);
    m_environment.advance(1);
    EXPECT_FALSE(dialog->signInDialog()->isVisible());
    dialog->disableControls(true);
    EXPECT_FALSE(dialog->signInDialog()->isVisible());
    dialog->disableControls(false);
    EXPECT_TRUE(dialog->signInDialog()->isVisible());
    // The same alert, with what was typed.
    EXPECT_EQ(dialog->passwordField()->text(), "pw");
}

TEST_F(ZRMSonnikSignInDialogTest, GoingToTheBackgroundCancelsWhenTheRequestAsks)
{
    auto dialog = shown(kModernFoundation, "ada");
    // Without the flag in the request the call leaves the alert up, so cancelling is not the
    // default.
    dialog->applicationDidEnterBackground();
    EXPECT_TRUE(dialog->signInDialog()->isVisible());
    dialog->request()->setAutomaticallyCancelWhenSwitchingToBackground(true);
    m_engine->take();
    dialog->applicationDidEnterBackground();
    EXPECT_EQ(dialog->signInDialogIfLoaded(), nullptr);
    EXPECT_EQ(m_engine->take(), (std::vector<std::string> { "cancel" }));
}

TEST_F(ZRMSonnikSignInDialogTest, TheOlderLookPlacesItsFieldsBelowALongTitleAndRefitsAfterARotation)
{
    // A title between 190 and 380 points wide in the system font: one further title line.
    std::string title = "Sign in to the feedback service of the team";
    // The width is measured first, because the frames below hold only for a title that needs one
    // further line.
    double width = vyra::Font::systemFont(14).measure(title).width;
    ASSERT_GT(width, 190);
    ASSERT_LT(width, 380);
    auto dialog = std::dynamic_pointer_cast<ZRMSonnikSignInDialog_Legacy>(shown(kLegacyFoundation, {}, title));
    ASSERT_TRUE(dialog);
    auto alert = dialog->signInDialog();
    EXPECT_EQ(alert->title(), title + "\n\n\n\n");
    // The name field is 30 high and starts at 20 + 48 = 68, so the password field at 20 + 78 = 98
    // follows without a gap. The four line breaks added to the title keep this space free in the
    // alert.
    EXPECT_EQ(dialog->userNameFrame(), vyra::Rect(12, 20 + 48, 260, 30));
    EXPECT_EQ(dialog->passwordFrame(), vyra::Rect(12, 20 + 78, 260, 30));
    EXPECT_EQ(dialog->accountNameField()->frame(), dialog->userNameFrame());
    EXPECT_EQ(dialog->passwordField()->frame(), dialog->passwordFrame());
    EXPECT_EQ(dialog->accountNameField()->superview() != nullptr, true);
    EXPECT_TRUE(dialog->accountNameField()->isFirstResponder());
    // An odd rounded height puts the centre on a half point, which keeps the edges on whole
    // points: a height of 201 around 140.5 starts at 40, and so does one of 200 around 140.
    EXPECT_EQ(alert->center().y, std::lround(alert->bounds().height()) % 2 ? 140.5 : 140);

    rotateTo(vyra::InterfaceOrientation::LandscapeLeft);
    // In landscape the title is cut to 19 characters and the ellipsis, with six line breaks after
    // it instead of four.
    EXPECT_EQ(alert->title(), "Sign in to the feed…\n\n\n\n\n\n");
    EXPECT_EQ(alert->bounds().height(), 158);
    rotateTo(vyra::InterfaceOrientation::Portrait);
    EXPECT_EQ(alert->title(), title + "\n\n\n\n");
    // After turning back the title is as before, but the fields sit 10 lower than when first
    // shown, at 78 and 108.
    EXPECT_EQ(dialog->accountNameField()->frame().y(), 20 + 48 + 10);
    EXPECT_EQ(dialog->passwordField()->frame().y(), 20 + 78 + 10);
    EXPECT_EQ(alert->bounds().height(), 218);
}

TEST_F(ZRMSonnikSignInDialogTest, TheOlderLookRebuildsTheAlertWithTheAccountTextOnAnEmptyPassword)
{
    auto dialog = shown(kLegacyFoundation);
    auto first = dialog->signInDialog();
    auto account = dialog->accountNameField();
    account->insertText("ada");
    first->clickButtonAtIndex(1);
    m_environment.advance(1);
    EXPECT_TRUE(std::find(m_engine->events.begin(), m_engine->events.end(), "signIn") == m_engine->events.end());
    auto second = dialog->signInDialog();
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(dialog->accountNameField()->text(), "ada");
    EXPECT_EQ(dialog->editTracking().accountNameText, std::optional<std::string>("ada"));
    EXPECT_EQ(dialog->passwordField()->text(), "");
}

TEST_F(ZRMSonnikSignInDialogTest, TheOlderLookShowsAFixedNameInAFieldThatIgnoresTouches)
{
    auto dialog = shown(kLegacyFoundation, "ada");
    auto account = dialog->accountNameField();
    EXPECT_EQ(account->text(), "ada");
    EXPECT_FALSE(account->isUserInteractionEnabled());
    EXPECT_FALSE(account->isAccessibilityEnabled());
    EXPECT_TRUE(dialog->passwordField()->isFirstResponder());
    EXPECT_TRUE(dialog->passwordField()->isSecureTextEntry());
}

TEST_F(ZRMSonnikSignInDialogTest, AnAlertOverTheDialogTakesTheFocusAwayAndGivesItBack)
{
    auto dialog = shown(kLegacyFoundation, "ada");
    EXPECT_TRUE(dialog->passwordField()->isFirstResponder());
    auto over = std::make_shared<vyra::AlertView>("", "Oops", std::weak_ptr<vyra::AlertViewDelegate> {}, "OK");
    over->show();
    // While the other alert is in front, the dialog remembers which field had the focus. The value
    // goes back to none once the focus is returned, so it does not tell which field is focused
    // now.
    EXPECT_EQ(dialog->currentFirstResponder(), ZRMSonnikSignInDialog::kFirstResponderPassword);
    EXPECT_FALSE(dialog->passwordField()->isFirstResponder());
    over->clickButtonAtIndex(0);
    EXPECT_TRUE(dialog->passwordField()->isFirstResponder());
    EXPECT_EQ(dialog->currentFirstResponder(), ZRMSonnikSignInDialog::kFirstResponderNone);
}
