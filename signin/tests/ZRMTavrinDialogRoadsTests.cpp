/*
 * Runs whole sign-ins from facade()->authenticate() through the engine and a dialog to the client.
 * DialogClient answers the engine's questions and notes the calls in one list, which shows their
 * order, while the responses are collected in authentications. Its answers and the request choose
 * among the standard, the alert-style and the custom dialog, and decide whether the standard one
 * stays after a success. Tests set the answers before authenticate(), since the engine starts
 * asking during that call.
 */
#include "signin/Mobile/Common/Sources/ZRMError.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialogCustom.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialogSimple.h"
#include "signin/Mobile/Common/Sources/ZRMSonnikSignInDialog.h"
#include "signin/Mobile/External/Sources/ZRMTavrinExternal.h"
#include "signin/tests/SigninEngineTest.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kPassword = "correct horse";

// A client screen that hosts the dialogs: its callbacks in order, its answers settable.
class DialogClient : public RecordingClient {
public:
    std::shared_ptr<vyra::ViewController> tavrinParentViewController(ZRMTavrin&) override { return parent; }
    // Notes the end in the same list as the dialog's calls, so one comparison can show that the
    // dialog was hidden before the response came. The base class then takes the response.
    void tavrinAuthenticationDidEndWithResponse(
        ZRMTavrin& tavrin, const std::shared_ptr<ZRMAuthenticationResponse>& response) override
    {
        events.push_back("didEnd");
        RecordingClient::tavrinAuthenticationDidEndWithResponse(tavrin, response);
    }
    void tavrinWillShowSignInDialog(ZRMTavrin&) override { events.push_back("willShow"); }
    void tavrinDidShowSignInDialog(ZRMTavrin&) override { events.push_back("didShow"); }
    void tavrinWillHideSignInDialog(ZRMTavrin&) override { events.push_back("willHide"); }
    void tavrinDidHideSignInDialog(ZRMTavrin&) override { events.push_back("didHide"); }
    void tavrinSignInDialogWillBecomeEnabled(ZRMTavrin&) override { events.push_back("willEnable"); }
    void tavrinSignInDialogDidBecomeEnabled(ZRMTavrin&) override { events.push_back("didEnable"); }
    void tavrinSignInDialogWillBecomeDisabled(ZRMTavrin&) override { events.push_back("willDisable"); }
    void tavrinSignInDialogDidBecomeDisabled(ZRMTavrin&) override { events.push_back("didDisable"); }
    // Noted as a question, so that a test can also prove it was not asked. Without a value a
    // success hides the standard dialog; false keeps it up.
    std::optional<bool> tavrinCanHideSignInDialog(ZRMTavrin&) override
    {
        events.push_back("canHide?");
        return canHide;
    }
    std::optional<bool> tavrinUseCustomAppearance(ZRMTavrin&) override { return custom; }
    std::optional<vyra::Point> tavrinWidgetPosition(ZRMTavrin&) override { return vyra::Point { 0, 80 }; }
    std::shared_ptr<vyra::Object> tavrinSignInButton(ZRMTavrin&) override { return signInButton; }
    std::optional<bool> tavrinShouldAuthenticateOnUserInput(ZRMTavrin&) override
    {
        events.push_back("onInput?");
        return true;
    }
    std::optional<bool> tavrinSignInAnimated(ZRMTavrin&) override { return false; }

    // Returns the list and empties it, so each call covers what happened since the last one.
    std::vector<std::string> take()
    {
        auto out = events;
        events.clear();
        return out;
    }

    std::shared_ptr<vyra::ViewController> parent;
    std::optional<bool> canHide;
    std::optional<bool> custom;
    std::shared_ptr<vyra::Object> signInButton;
    std::vector<std::string> events;
};

// m_dialogClient and m_client are the same object here: the first gives access to the answers and
// the list of calls, the second is the handle through which the responses are read.
class ZRMTavrinDialogRoadsTest : public SigninEngineTest {
protected:
    void SetUp() override
    {
        SigninEngineTest::SetUp();
        // The version is set before a dialog is made, as the look depends on it. If this fails,
        // gtest does not run the test body.
        ASSERT_TRUE(vyra::DeviceInfo::setFoundationVersionNumber(1000).ok());
        // The flag is set on the class and not on one dialog, so it outlasts a test. It is cleared
        // before and after each one to keep a dialog left up from affecting the next.
        ZRMDialog::setDialogOnFlight(false);
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        m_dialogClient->parent = m_root;
        m_client = m_dialogClient;
        m_environment.runUntilIdle();
    }
    void TearDown() override
    {
        ZRMDialog::setDialogOnFlight(false);
        SigninEngineTest::TearDown();
    }
    std::shared_ptr<ZRMTavrinExternal> engine()
    {
        // static_pointer_cast does no check at run time, so this is valid only while the facade's
        // engine is a ZRMTavrinExternal.
        return std::static_pointer_cast<ZRMTavrinExternal>(facade()->engine());
    }
    // Types into the standard dialog and taps Sign In, then lets the exchange run.
    void signInWithStandardDialog(const std::string& password)
    {
        auto simple = std::dynamic_pointer_cast<ZRMSignInDialogSimple>(engine()->signInDialog());
        ASSERT_TRUE(simple);
        // A password already in the field stays and the argument is ignored, so a test that wants
        // another one in a kept dialog has to empty the field first.
        if (simple->passwordField()->text().empty()) {
            ASSERT_TRUE(simple->passwordField()->becomeFirstResponder());
            simple->passwordField()->insertText(password);
        }
        // A tap is sent as its two halves, touch down and lift inside. The environment then runs,
        // so that the answer and the dialog's reaction are in before the test goes on.
        simple->loginButton()->sendActionsForControlEvents(vyra::ControlEvents::kTouchDown);
        simple->loginButton()->sendActionsForControlEvents(vyra::ControlEvents::kTouchUpInside);
        m_environment.runUntilIdle();
        m_environment.advance(1);
    }
    // Needs at least one shown alert, as back() on an empty list is undefined.
    std::shared_ptr<vyra::AlertView> frontAlert() { return engine()->shownAlerts().back(); }

    std::shared_ptr<DialogClient> m_dialogClient = std::make_shared<DialogClient>();
    std::shared_ptr<vyra::Window> m_window = std::make_shared<vyra::Window>(vyra::Rect(0, 0, 375, 667));
    std::shared_ptr<vyra::ViewController> m_root = std::make_shared<vyra::ViewController>();
};

}

TEST_F(ZRMTavrinDialogRoadsTest, ASuccessFromTheStandardDialogHidesItAndTheClientHearsInOrder)
{
    facade()->authenticate(request("Ada"));
    EXPECT_EQ(m_root->presentedViewController(), engine()->signInDialog());
    signInWithStandardDialog(kPassword);
    // The controls are enabled within the showing, before didShow. They then go off, on and off
    // again before the client is asked about hiding. didEnd comes after didHide, so the client
    // gets the response with the dialog already gone.
    EXPECT_EQ(m_dialogClient->take(),
        (std::vector<std::string> { "willShow", "willEnable", "didEnable", "didShow", "willDisable", "didDisable",
            "willEnable", "didEnable", "willDisable", "didDisable", "canHide?", "willHide", "didHide", "didEnd" }));
    ASSERT_EQ(m_client->authentications.size(), 1u);
    EXPECT_EQ(codeOf(m_client->authentications[0]), 0);
    EXPECT_TRUE(m_client->authentications[0]->token().has_value());
    // The request said "Ada"; the response has the name in lower case.
    EXPECT_EQ(m_client->authentications[0]->userName(), std::optional<std::string>("ada"));
    EXPECT_EQ(engine()->signInDialog(), nullptr);
    EXPECT_EQ(m_root->presentedViewController(), nullptr);
}

TEST_F(ZRMTavrinDialogRoadsTest, AWrongPasswordShowsTheResetAlertAndTheClientHearsNothing)
{
    facade()->authenticate(request("ada"));
    signInWithStandardDialog("wrong");
    EXPECT_TRUE(m_client->authentications.empty());
    ASSERT_EQ(engine()->shownAlerts().size(), 1u);
    auto alert = frontAlert();
    EXPECT_EQ(alert->tag(), ZRMTavrinExternal::kOmbridAlertTag);
    EXPECT_EQ(alert->title(), "");
    // Button 0 is the reset here and 1 just closes, the other way round from the widget's own
    // reset question, where 1 is the reset.
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Ombrid…");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "OK");
    auto simple = std::dynamic_pointer_cast<ZRMSignInDialogSimple>(engine()->signInDialog());
    EXPECT_FALSE(simple->passwordField()->isEnabled());

    // "OK" enables the dialog again and opens nothing.
    alert->clickButtonAtIndex(1);
    m_environment.advance(1);
    EXPECT_TRUE(simple->passwordField()->isEnabled());
    EXPECT_TRUE(m_application->openedURLs().empty());
    EXPECT_TRUE(engine()->shownAlerts().empty());

    // "Ombrid…" opens the realm's reset page.
    signInWithStandardDialog("wrong");
    frontAlert()->clickButtonAtIndex(0);
    m_environment.advance(1);
    ASSERT_EQ(m_application->openedURLs().size(), 1u);
    EXPECT_EQ(m_application->openedURLs()[0], engine()->settings()->OmbridLinkForRealm(kProductionRealm));
    EXPECT_TRUE(m_client->authentications.empty());
}

TEST_F(ZRMTavrinDialogRoadsTest, ADialogTheClientKeepsStaysUntilItHidesItAndIsReusedWithoutShowingAgain)
{
    m_dialogClient->canHide = false;
    facade()->authenticate(request("ada"));
    auto dialog = engine()->signInDialog();
    signInWithStandardDialog(kPassword);
    ASSERT_EQ(m_client->authentications.size(), 1u);
    EXPECT_EQ(codeOf(m_client->authentications[0]), 0);
    // The response has been delivered, yet the dialog is still presented: in this state a later
    // request can take it over.
    EXPECT_EQ(engine()->tavrinState(), ZRMTavrinExternal::kTavrinStateKeepsDialog);
    EXPECT_EQ(engine()->signInDialog(), dialog);
    EXPECT_EQ(m_root->presentedViewController(), dialog);

    m_dialogClient->take();
    facade()->authenticate(request("ada"));
    auto events = m_dialogClient->take();
    // The second request takes over the kept dialog, enables it and returns to the normal state,
    // with no new showing.
    EXPECT_EQ(std::count(events.begin(), events.end(), "willShow"), 0);
    EXPECT_EQ(engine()->tavrinState(), ZRMTavrinExternal::kTavrinStateNormal);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZRMSignInDialogSimple>(dialog)->passwordField()->isEnabled());

    signInWithStandardDialog(kPassword);
    EXPECT_EQ(engine()->tavrinState(), ZRMTavrinExternal::kTavrinStateKeepsDialog);
    // An absent value means the dialog was hidden. The second call finds none to hide and returns
    // the error.
    EXPECT_FALSE(facade()->hideTavrinSignInDialog().has_value());
    EXPECT_EQ(engine()->signInDialog(), nullptr);
    EXPECT_EQ(m_root->presentedViewController(), nullptr);
    auto refused = facade()->hideTavrinSignInDialog();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code, kZRMErrorCannotHideDialog);
}

TEST_F(ZRMTavrinDialogRoadsTest, CancelFromTheDialogGivesTheUsersCancellation)
{
    facade()->authenticate(request("ada"));
    auto simple = std::dynamic_pointer_cast<ZRMSignInDialogSimple>(engine()->signInDialog());
    simple->cancelButton()->sendActionsForControlEvents(vyra::ControlEvents::kTouchUpInside);
    // The environment is not run in between: the response arrives during the tap itself.
    ASSERT_EQ(m_client->authentications.size(), 1u);
    EXPECT_EQ(codeOf(m_client->authentications[0]), kZRMErrorCanceledByUser);
    EXPECT_EQ(engine()->signInDialog(), nullptr);
}

TEST_F(ZRMTavrinDialogRoadsTest, CancelRequestsOverTwoAlertsDismissesBothAndOpensNothing)
{
    facade()->authenticate(request("ada"));
    signInWithStandardDialog("wrong");
    engine()->reportError(ZRMErrorWithDescription(kZRMErrorOther, kZRMOopsText));
    m_environment.advance(1);
    ASSERT_EQ(engine()->shownAlerts().size(), 2u);
    // Both alerts are held here because cancelling empties the engine's list.
    auto first = engine()->shownAlerts()[0];
    auto second = engine()->shownAlerts()[1];
    facade()->cancelRequests();
    m_environment.advance(1);
    EXPECT_TRUE(engine()->shownAlerts().empty());
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    // Dismissing must not count as a press of button 0, which would open the reset page.
    EXPECT_TRUE(m_application->openedURLs().empty());
    EXPECT_EQ(engine()->signInDialog(), nullptr);
    ASSERT_EQ(m_client->authentications.size(), 1u);
    EXPECT_EQ(codeOf(m_client->authentications[0]), kZRMErrorCanceledByApplication);
}

TEST_F(ZRMTavrinDialogRoadsTest, TheAlertStyleDialogAlwaysHidesOnSuccessAndCancelsInTheBackground)
{
    // This answer keeps the standard dialog up after a success; for the alert style the client is
    // not even asked.
    m_dialogClient->canHide = false;
    auto made = request("ada");
    made->setUseAlertView(true);
    facade()->authenticate(made);
    m_environment.advance(1);
    auto dialog = std::dynamic_pointer_cast<ZRMSonnikSignInDialog>(engine()->signInDialog());
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isUserNameEditable());
    auto password = dialog->passwordField();
    ASSERT_TRUE(password->becomeFirstResponder());
    password->insertText(kPassword);
    dialog->signInDialog()->clickButtonAtIndex(1);
    m_environment.runUntilIdle();
    m_environment.advance(1);
    ASSERT_EQ(m_client->authentications.size(), 1u);
    EXPECT_EQ(codeOf(m_client->authentications[0]), 0);
    auto events = m_dialogClient->take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "canHide?"), 0);
    EXPECT_EQ(engine()->signInDialog(), nullptr);

    auto again = request("ada");
    again->setUseAlertView(true);
    again->setAutomaticallyCancelWhenSwitchingToBackground(true);
    facade()->authenticate(again);
    m_environment.advance(1);
    // Fetched before the switch, while the engine still has the dialog, so that its visibility can
    // be read afterwards.
    auto alert = std::dynamic_pointer_cast<ZRMSonnikSignInDialog>(engine()->signInDialog())->signInDialog();
    m_application->enterBackground();
    m_environment.advance(1);
    EXPECT_FALSE(alert->isVisible());
    ASSERT_EQ(m_client->authentications.size(), 2u);
    // Going to the background counts as a cancellation by the user, unlike cancelRequests(), which
    // gives the application's code.
    EXPECT_EQ(codeOf(m_client->authentications[1]), kZRMErrorCanceledByUser);
}

TEST_F(ZRMTavrinDialogRoadsTest, TheCustomLookWithoutASignInControlNeverAsksAboutTheReturnKey)
{
    m_dialogClient->custom = true;
    facade()->authenticate(request("ada"));
    auto custom = std::dynamic_pointer_cast<ZRMSignInDialogCustom>(engine()->signInDialog());
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->view()->superview(), m_root->view());
    EXPECT_EQ(custom->widgetPosition(), (vyra::Point { 0, 80 }));
    auto events = m_dialogClient->take();
    // The client gave no sign-in button, so the question is left out; with a button, below, it is
    // asked once.
    EXPECT_EQ(std::count(events.begin(), events.end(), "onInput?"), 0);
    facade()->cancelRequests();

    m_dialogClient->signInButton = vyra::Button::buttonWithType(vyra::ButtonType::System);
    facade()->authenticate(request("ada"));
    events = m_dialogClient->take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "onInput?"), 1);
    auto taken = std::dynamic_pointer_cast<ZRMSignInDialogCustom>(engine()->signInDialog());
    EXPECT_EQ(taken->signInButton(), m_dialogClient->signInButton);
}
