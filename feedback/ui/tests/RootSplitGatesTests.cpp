/*
 * Drives the root split controller from the app's storyboard through the screens it can put in
 * front of the projects: agreement, sign-in flow and notices. The fixture builds a window around a
 * fresh root, and a test then calls a method of the root or posts a notification, settles the
 * environment and looks at what is presented over what. Start-up flags are bits, 2 for the
 * agreement and 4 for sign-in, which pass from the root to the flow and are used up there. The
 * main screen, main bundle, cached constants and sign-in facade outlive a single test, so whatever
 * changes them must put them back.
 */
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/settings/uPLXConstants.h"
#include "feedback/core/tests/FeedbackStoreFixture.h"
#include "feedback/ui/PLXEmptyViewController.h"
#include "feedback/ui/PLXLoginFlowViewController.h"
#include "feedback/ui/PLXLoginViewController.h"
#include "feedback/ui/PLXRootSplitViewController.h"
#include "feedback/ui/tests/AppStoryboard.h"
#include "feedback/ui/uPLXLegalViewController.h"
#include "feedback/ui/uPLXNonParticipantViewController.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "signin/Mobile/Common/Sources/ZRMTavrin.h"

#include "platform/foundation/FileUtilities.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/testing/UIDriver.h"
#include "signin/Mobile/External/Sources/ZRMExternalSettings.h"

#include <gtest/gtest.h>

namespace {

// The root from the app's own storyboard in a key window, without the app delegate's start-up.
class RootSplitGatesTest : public FeedbackStoreTest {
protected:
    // A fatal failure in here keeps the test body from running, so a test can use m_root without
    // checking it first.
    void SetUp() override { makeRoot(); }
    void TearDown() override
    {
        // Work still queued runs while the window and the root are alive; only then are they
        // released.
        settle();
        m_window.reset();
        m_root.reset();
        // The screen model is process-wide. A test that chose the tablet would otherwise give the
        // next makeRoot() a two-column root.
        vyra::Screen::setMainScreenModel(vyra::Screen::Model::Medium);
        // Runs what the release itself has queued before the sign-in facade is reset.
        settle();
        // Every sign-in screen starts an authentication in the process's one facade.
        ZRMTavrin::resetSharedInstanceForTesting();
    }
    // Builds root and window for the screen model set at the moment of the call, so a test that
    // wants another model sets it first and calls this again. The second call replaces the pair
    // that SetUp made. It returns void because the ASSERT macros need that.
    void makeRoot()
    {
        auto storyboard = loadAppStoryboard();
        ASSERT_TRUE(storyboard.ok()) << storyboard.error().description();
        auto root = (*storyboard)->instantiateViewControllerWithIdentifier("PLXRootSplit");
        ASSERT_TRUE(root.ok());
        // The storyboard hands out a general controller; the cast also checks that the identifier
        // still belongs to the split class.
        m_root = std::dynamic_pointer_cast<PLXRootSplitViewController>(root.value());
        ASSERT_TRUE(m_root);
        m_window = std::make_shared<vyra::Window>(vyra::Screen::mainScreen().bounds());
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        settle();
    }
    // Presentations and unwinds finish over several turns, and one step may queue the next, such
    // as a notice that follows a dismissal. Four rounds of running until idle and advancing the
    // clock by 1 let such chains end. Call it after each action, before looking at the result.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            m_environment.runUntilIdle();
            m_environment.advance(1);
        }
    }
    // Gives null for a null start, for nothing presented and for a controller of another type
    // alike. Calls can therefore be chained without checks in between, and a single ASSERT on the
    // last result covers the whole chain.
    template <typename T> std::shared_ptr<T> presented(const vyra::ViewControllerPtr& from)
    {
        return from ? std::dynamic_pointer_cast<T>(from->presentedViewController()) : nullptr;
    }
    // The sign-in flow with its screen, as start-up presents it.
    void presentSignIn(
        std::shared_ptr<PLXLoginFlowViewController>& flow, std::shared_ptr<PLXLoginViewController>& login)
    {
        // 4 is the sign-in bit alone, so no agreement comes in front of the screen. The results go
        // out through references because ASSERT only works in a void function; callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE, as a fatal failure here would otherwise end just this
        // helper.
        m_root->presentStartupUI(4);
        settle();
        flow = presented<PLXLoginFlowViewController>(m_root);
        ASSERT_TRUE(flow);
        login = std::dynamic_pointer_cast<PLXLoginViewController>(flow->topViewController());
        ASSERT_TRUE(login);
    }
    // The user field of the sign-in library's widget, as it shows in the sign-in screen.
    std::optional<std::string> widgetUserName()
    {
        // Searches the whole window by class name and takes the first text field that is not
        // secure, which passes over the password. No field at all gives nullopt, so a comparison
        // with "" also proves that the field is there.
        vyra::testing::UIDriver driver(m_window, &m_environment);
        for (auto& view : driver.findByClass("TextField")) {
            auto field = std::dynamic_pointer_cast<vyra::TextField>(view);
            if (field && !field->isSecureTextEntry())
                return field->text();
        }
        return std::nullopt;
    }
    // The agreement sits in a navigation controller of its own, which the flow presents, so it is
    // found in two steps: the presented stack, then its top controller. The result is null when
    // either is something else.
    std::shared_ptr<uPLXLegalViewController> legalOver(const std::shared_ptr<PLXLoginFlowViewController>& flow)
    {
        auto stack = presented<vyra::NavigationController>(flow);
        return stack ? std::dynamic_pointer_cast<uPLXLegalViewController>(stack->topViewController()) : nullptr;
    }
    // Held beside the window so that tests can question the root directly; TearDown lets go of
    // both.
    std::shared_ptr<PLXRootSplitViewController> m_root;
    std::shared_ptr<vyra::Window> m_window;
};

TEST_F(RootSplitGatesTest, StartupFlagsWithoutSignInOrAgreementPresentNothing)
{
    // None of these values has bit 2 or bit 4 set. The pending value must be 0 as well, which
    // shows that ignored bits are not kept for a later presentation.
    for (uint64_t flags : { 0u, 1u, 8u }) {
        SCOPED_TRACE(flags);
        m_root->presentStartupUI(flags);
        settle();
        EXPECT_FALSE(m_root->presentedViewController());
        EXPECT_EQ(m_root->pendingStartupUI(), 0u);
    }
}

TEST_F(RootSplitGatesTest, AgreementAloneUnwindsOnceAccepted)
{
    // Starts from 4 so that the 5 read after accepting can only have been written by accept().
    vyra::PrefsDomainStore::standard()->setIntegerForKey(4, PLXAgreedLegalVersionKey).ok();
    m_root->presentStartupUI(2);
    settle();
    auto flow = presented<PLXLoginFlowViewController>(m_root);
    ASSERT_TRUE(flow);
    EXPECT_EQ(m_root->presentedSegueName(), PLXRootSplitViewController::kLoginFlowSegue);
    // The root has handed its flags to the flow, and the flow has used up bit 2 by showing the
    // agreement, so nothing is pending in either of them.
    EXPECT_EQ(m_root->pendingStartupUI(), 0u);
    EXPECT_EQ(flow->pendingUI(), 0u);
    auto legal = legalOver(flow);
    ASSERT_TRUE(legal);
    EXPECT_EQ(legal->acceptButton()->title(), "Agree");
    EXPECT_EQ(legal->declineButton()->title(), "Disagree");
    // The bundle's document as styled text, not its markup.
    ASSERT_TRUE(legal->textView()->attributedText());
    EXPECT_TRUE(legal->textView()->attributedText()->string().starts_with("Feedback Program Agreement\n"));
    // RTF control words start with a backslash; one left in the string would mean that markup
    // reached the reader.
    EXPECT_EQ(legal->textView()->attributedText()->string().find("\\"), std::string::npos);

    legal->accept(nullptr);
    settle();
    EXPECT_EQ(vyra::PrefsDomainStore::standard()->integerForKey(PLXAgreedLegalVersionKey), 5);
    // With no sign-in bit left, accepting takes the agreement and the flow away together, and the
    // root forgets the segue name too.
    EXPECT_FALSE(m_root->presentedViewController());
    EXPECT_FALSE(m_root->presentedSegueName());
}

TEST_F(RootSplitGatesTest, AgreementThenSignInStaysOnTheSignInScreen)
{
    // 6 is 2 + 4. The agreement comes first; accepting it uses up the 2 and leaves 4, so the flow
    // stays up with its sign-in screen instead of unwinding.
    m_root->presentStartupUI(6);
    settle();
    auto flow = presented<PLXLoginFlowViewController>(m_root);
    ASSERT_TRUE(flow);
    auto legal = legalOver(flow);
    ASSERT_TRUE(legal);
    legal->accept(nullptr);
    settle();
    // The same flow object has to remain, not a new one presented in its place.
    EXPECT_EQ(presented<PLXLoginFlowViewController>(m_root), flow);
    EXPECT_FALSE(flow->presentedViewController());
    EXPECT_EQ(flow->pendingUI(), 4u);
}

TEST_F(RootSplitGatesTest, DecliningKeepsTheAgreement)
{
    m_root->presentStartupUI(2);
    settle();
    auto flow = presented<PLXLoginFlowViewController>(m_root);
    // No check of the flow is needed before this, since a null flow gives a null agreement and the
    // ASSERT stops there.
    auto legal = legalOver(flow);
    ASSERT_TRUE(legal);
    legal->decline(nullptr);
    settle();
    // The alert lies one level higher than the agreement: root, flow, the agreement's navigation
    // controller, alert.
    auto alert = presented<vyra::AlertController>(flow->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "You must agree to the terms to take part.");
    EXPECT_EQ(alert->title(), "");
    alert->dismissViewController(false);
    settle();
    // Comparing the pointers shows that the agreement was never taken down, rather than shown a
    // second time.
    EXPECT_EQ(legalOver(flow), legal);
}

TEST_F(RootSplitGatesTest, StartupFlagsUnderANoticeAreDropped)
{
    m_root->displayNonParticipant();
    settle();
    auto notice = presented<uPLXNonParticipantViewController>(m_root);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->signOutButton());
    EXPECT_EQ(notice->titleLabel()->text(), "Not a Participant");
    // Both bits arrive while the notice is up. The notice stays the same object and pending is 0,
    // so the flags are lost and not saved until the notice goes.
    m_root->presentStartupUI(6);
    settle();
    EXPECT_EQ(presented<uPLXNonParticipantViewController>(m_root), notice);
    EXPECT_EQ(m_root->pendingStartupUI(), 0u);
}

TEST_F(RootSplitGatesTest, ConnectionNoticeReplacesTheOutdatedOneAndStays)
{
    m_root->presentVersionOutdatedUI();
    settle();
    auto outdated = presented<PLXSimpleTextNoticeController>(m_root);
    ASSERT_TRUE(outdated);
    EXPECT_EQ(outdated->titleLabel()->text(), "Update Required");
    m_root->presentConnectionErrorUI();
    settle();
    auto connection = presented<PLXSimpleTextNoticeController>(m_root);
    ASSERT_TRUE(connection);
    // Both notices share one class, so a successful cast does not tell them apart; the pointer and
    // the title do.
    EXPECT_NE(connection, outdated);
    EXPECT_EQ(connection->titleLabel()->text(), "Cannot Connect");
    EXPECT_EQ(m_root->presentedSegueName(), PLXRootSplitViewController::kConnectivityErrorSegue);
    // Asking again for the notice already on screen must leave the same object in place.
    m_root->presentConnectionErrorUI();
    settle();
    EXPECT_EQ(presented<PLXSimpleTextNoticeController>(m_root), connection);

    m_root->clearBlockingUI();
    settle();
    EXPECT_FALSE(m_root->presentedViewController());
    EXPECT_FALSE(m_root->presentedSegueName());
}

TEST_F(RootSplitGatesTest, OutdatedNoticeShowsOnceAfterItsUnwind)
{
    m_root->presentStartupUI(4);
    settle();
    auto flow = presented<PLXLoginFlowViewController>(m_root);
    ASSERT_TRUE(flow);
    // The segue is performed by the sign-in screen, the flow's top controller. It unwinds to the
    // root, which shows the notice once the flow is gone.
    ASSERT_TRUE(
        flow->topViewController()->performSegueWithIdentifierSender("PLXUnwindToOutdatedVersion", nullptr).ok());
    settle();
    auto notice = presented<PLXSimpleTextNoticeController>(m_root);
    ASSERT_TRUE(notice);
    EXPECT_EQ(m_root->presentedSegueName(), PLXRootSplitViewController::kVersionOutdatedSegue);
    EXPECT_EQ(notice->titleLabel()->text(), "Update Required");
    // The action put off until the root appears again has been used up. If it were still set, the
    // next appearance would show the notice once more.
    EXPECT_FALSE(m_root->hasPerformOnAppear());

    m_root->clearBlockingUI();
    settle();
    // Puts another flow up and takes it down, so that the root appears again. Nothing may come
    // back at that point, which is the real proof that the notice was shown once.
    m_root->displayLoginSplash();
    settle();
    ASSERT_TRUE(presented<PLXLoginFlowViewController>(m_root));
    m_root->clearBlockingUI();
    settle();
    EXPECT_FALSE(m_root->presentedViewController());
}

TEST_F(RootSplitGatesTest, SignOutAsksForTheSignInFlow)
{
    // Nobody calls the root here; it listens to the notification centre of the shared data object
    // and asks for sign-in, bit 4, by itself.
    PLXData::sharedInstance()->notificationCenter().post(PLXUserDidLogOut);
    settle();
    auto flow = presented<PLXLoginFlowViewController>(m_root);
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->pendingUI(), 4u);
    // Clears the flow first, so that the second notification meets a root with nothing presented.
    m_root->clearBlockingUI();
    settle();
    PLXData::sharedInstance()->notificationCenter().post(PLXUserNoProjects);
    settle();
    EXPECT_TRUE(presented<uPLXNonParticipantViewController>(m_root));
}

TEST_F(RootSplitGatesTest, ResetOnOneColumnPopsToTheProjects)
{
    // The medium screen set up by default shows a single column, where the front controller is the
    // projects' navigation stack.
    ASSERT_TRUE(m_root->isCollapsed());
    auto primary = std::dynamic_pointer_cast<vyra::NavigationController>(m_root->viewControllers().front());
    ASSERT_TRUE(primary);
    primary->pushViewController(std::make_shared<vyra::ViewController>(), false);
    settle();
    m_root->resetViewControllers();
    settle();
    // The pushed controller is gone and one is left, while the stack itself is still the same
    // object: it is popped, not rebuilt.
    EXPECT_EQ(primary->viewControllers().size(), 1u);
    EXPECT_EQ(m_root->viewControllers().front(), primary);
}

TEST_F(RootSplitGatesTest, ResetOnTwoColumnsGivesAFreshEmptyDetail)
{
    // The model has to change before makeRoot(), which sizes the window from the main screen. The
    // root from SetUp is dropped for a two-column one.
    vyra::Screen::setMainScreenModel(vyra::Screen::Model::Tablet);
    makeRoot();
    ASSERT_FALSE(m_root->isCollapsed());
    ASSERT_EQ(m_root->viewControllers().size(), 2u);
    auto primary = std::dynamic_pointer_cast<vyra::NavigationController>(m_root->viewControllers().front());
    // Kept for the comparison below: on two columns the primary stack is popped, but the detail is
    // replaced by a new stack holding the empty screen.
    auto oldDetail = m_root->viewControllers().back();
    primary->pushViewController(std::make_shared<vyra::ViewController>(), false);
    settle();
    m_root->resetViewControllers();
    settle();
    EXPECT_EQ(primary->viewControllers().size(), 1u);
    ASSERT_EQ(m_root->viewControllers().size(), 2u);
    auto detail = std::dynamic_pointer_cast<vyra::NavigationController>(m_root->viewControllers().back());
    ASSERT_TRUE(detail);
    EXPECT_NE(detail, oldDetail);
    EXPECT_TRUE(std::dynamic_pointer_cast<PLXEmptyViewController>(detail->topViewController()));
}

TEST_F(RootSplitGatesTest, SignInOutcomesLeaveTheFlowOrStartOver)
{
    // One sign-in result and what must be on screen after it. A notice title and an alert exclude
    // each other; with neither, the root must be bare. In flags, 2 stands for outdated and 4 for
    // not a participant; with 6 both are set and outdated is chosen. A failure with 1 ends in the
    // alert.
    struct Case {
        const char* name;
        bool success;
        uint64_t flags;
        const char* notice;
        bool alert;
    };
    const Case cases[] = {
        { "signed in", true, 0, nullptr, false },
        { "outdated", false, 2, "Update Required", false },
        { "not a participant", false, 4, "Not a Participant", false },
        { "outdated wins", false, 6, "Update Required", false },
        { "anything else", false, 1, nullptr, true },
    };
    for (auto& item : cases) {
        SCOPED_TRACE(item.name);
        // This 4 is a start-up flag asking for sign-in and has nothing to do with the 4 in the
        // table, which is part of a sign-in result.
        m_root->presentStartupUI(4);
        settle();
        auto flow = presented<PLXLoginFlowViewController>(m_root);
        ASSERT_TRUE(flow);
        auto login = std::dynamic_pointer_cast<PLXLoginViewController>(flow->topViewController());
        ASSERT_TRUE(login);
        EXPECT_TRUE(flow->isNavigationBarHidden());
        login->finishLoginWithSuccessFlags(item.success, item.flags);
        settle();
        if (item.alert) {
            // The flow presents for its sign-in screen.
            auto alert = presented<vyra::AlertController>(flow);
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title(), "Sign In Failed");
            // After a general failure the user can try again, so the flow must still be the same
            // one under its alert.
            EXPECT_EQ(presented<PLXLoginFlowViewController>(m_root), flow);
            alert->dismissViewController(false);
        } else if (item.notice) {
            // The cast finds the non-participant notice as well, because that class derives from
            // the simple text notice; the title decides which one it is.
            auto notice = presented<PLXSimpleTextNoticeController>(m_root);
            ASSERT_TRUE(notice);
            EXPECT_EQ(notice->titleLabel()->text(), item.notice);
        } else {
            EXPECT_FALSE(m_root->presentedViewController());
        }
        // Leaves the root bare, since the next case presents a flow of its own.
        m_root->clearBlockingUI();
        settle();
    }
}

TEST_F(RootSplitGatesTest, SignInScreenLayout)
{
    std::shared_ptr<PLXLoginFlowViewController> flow;
    std::shared_ptr<PLXLoginViewController> login;
    ASSERT_NO_FATAL_FAILURE(presentSignIn(flow, login));
    // Production hides the staging marker.
    EXPECT_TRUE(login->stagingLabelContainer()->isHidden());
    auto position = login->widgetPosition();
    // The widget is 320 points wide and centred, so half of the remaining width lies on its left.
    // It starts 8 points below the app's name.
    EXPECT_EQ(position.x, (login->view()->frame().width() - 320) / 2);
    EXPECT_EQ(position.y, login->plxNameLabel()->frame().maxY() + 8);
    // The app's logo above its name.
    ASSERT_TRUE(login->plxLogoView());
    EXPECT_TRUE(login->plxLogoView()->image());
    EXPECT_EQ(login->supportedInterfaceOrientations(),
        vyra::InterfaceOrientationMask::kPortrait | vyra::InterfaceOrientationMask::kPortraitUpsideDown);

    m_root->clearBlockingUI();
    settle();
    ASSERT_TRUE(vyra::PrefsDomainStore::standard()->setObjectForKey(vyra::Value("staging"), PLXEnvironmentKey).ok());
    // The environment is read from a cache. Without this reset the new preference would not be
    // seen and the marker would stay hidden.
    PLXSharedConstants::resetCachedValues();
    ASSERT_NO_FATAL_FAILURE(presentSignIn(flow, login));
    EXPECT_FALSE(login->stagingLabelContainer()->isHidden());
    EXPECT_EQ(login->stagingLabelContainer()->layer()->cornerRadius(), 12);
    // Drops the cached staging values so that they do not reach later tests.
    PLXSharedConstants::resetCachedValues();
}

TEST_F(RootSplitGatesTest, SignInScreenAnswersTheLibraryAndLogsItsErrors)
{
    std::shared_ptr<PLXLoginFlowViewController> flow;
    std::shared_ptr<PLXLoginViewController> login;
    ASSERT_NO_FATAL_FAILURE(presentSignIn(flow, login));
    // Each appearance starts an authentication with the screen as the library's delegate.
    auto tavrin = ZRMTavrin::sharedInstance();
    // The facade holds the screen through its delegate base. That part of the object can have
    // another address than the object itself, so the cast makes both sides the same kind of
    // pointer.
    EXPECT_EQ(tavrin->delegate().get(), static_cast<ZRMExternalTavrinDelegate*>(login.get()));

    EXPECT_EQ(login->tavrinUseCustomAppearance(*tavrin), true);
    EXPECT_EQ(login->tavrinParentViewController(*tavrin), login);
    EXPECT_EQ(login->tavrinShouldAuthenticateOnUserInput(*tavrin), true);
    EXPECT_EQ(login->tavrinCanHideSignInDialog(*tavrin), false);
    EXPECT_EQ(login->tavrinPasswordFieldsReturnKeyType(*tavrin), vyra::ReturnKeyType::Go);
    EXPECT_FALSE(login->tavrinStandardLicenseText(*tavrin));
    auto logo = login->tavrinStandardLogoImage(*tavrin);
    ASSERT_TRUE(logo);
    EXPECT_GT(logo->size().width, 0);

    // The spinner runs exactly while the library's dialog is disabled: the first call starts it
    // and the second stops it.
    login->tavrinSignInDialogDidBecomeDisabled(*tavrin);
    EXPECT_TRUE(login->spinner()->isAnimating());
    login->tavrinSignInDialogWillBecomeEnabled(*tavrin);
    EXPECT_FALSE(login->spinner()->isAnimating());

    // A 768-point view centres the 320-point widget at 224.
    auto frame = login->view()->frame();
    // Only the width changes: (768 - 320) / 2 = 224. The old frame is put back before the test
    // goes on.
    login->view()->setFrame({ frame.origin, { 768, frame.height() } });
    EXPECT_EQ(login->tavrinWidgetPosition(*tavrin)->x, 224);
    login->view()->setFrame(frame);

    // The library reports its own failures; the screen only logs them and stays.
    auto response = std::make_shared<ZRMAuthenticationResponse>();
    response->setError(vyra::Error("ZRMErrorDomain", -200050, {}));
    login->tavrinAuthenticationDidEndWithResponse(*tavrin, response);
    settle();
    EXPECT_EQ(presented<PLXLoginFlowViewController>(m_root), flow);
    EXPECT_FALSE(flow->presentedViewController());
}

// A bundle whose agreement is missing or damaged: nothing is shown rather than the document's markup.
TEST_F(RootSplitGatesTest, AMissingOrDamagedAgreementShowsNoText)
{
    // The main bundle is process-wide, so the real one is kept and set again below.
    auto previous = vyra::ResourceBundle::mainBundle();
    auto folder = vyra::ContainerPaths::root() / "Damaged.app";
    std::filesystem::create_directories(folder);
    vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(folder));
    EXPECT_FALSE(uPLXLegalViewController::legalText());
    // Two groups are opened and none is closed, so the file exists but cannot be read as a whole
    // document.
    ASSERT_TRUE(
        vyra::FileUtilities::writeFileAtomically(folder / "EA1124_Plexa_Temp.rtf", std::string("{\\rtf1 {\\b cut"))
            .ok());
    vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(folder));
    EXPECT_FALSE(uPLXLegalViewController::legalText());
    // Restored before the last checks, so that a failing one cannot leave the damaged bundle
    // behind. Reading the text again also shows that the earlier empty results were not
    // remembered.
    vyra::ResourceBundle::setMainBundle(previous);
    auto text = uPLXLegalViewController::legalText();
    ASSERT_TRUE(text);
    EXPECT_NE(text->string().find("By taking part you agree"), std::string::npos);
}

}

// The real widget in the sign-in screen: its user field starts with the last successful sign-in's name (empty
// without one); after a generic failure it starts again empty, and the next appearance has the name again.
TEST_F(RootSplitGatesTest, TheWidgetsUserFieldFollowsTheLastSuccessfulSignIn)
{
    std::shared_ptr<PLXLoginFlowViewController> flow;
    std::shared_ptr<PLXLoginViewController> login;
    ASSERT_NO_FATAL_FAILURE(presentSignIn(flow, login));
    // An empty string, not nullopt: the widget is in the window and its field is blank.
    EXPECT_EQ(widgetUserName(), "");
    // The screen leaves the flow only after the library's requests ended.
    ZRMTavrin::sharedInstance()->cancelRequests();
    m_root->clearBlockingUI();
    settle();

    ASSERT_TRUE(
        vyra::PrefsDomainStore::standard()->setObjectForKey(vyra::Value("ada"), PLXLastSuccessfulLoginKey).ok());
    // The name has to be stored before the screen is presented, as the field is filled when the
    // screen appears.
    ASSERT_NO_FATAL_FAILURE(presentSignIn(flow, login));
    EXPECT_EQ(widgetUserName(), "ada");
    // The library enabling its dialog again after its own failure keeps what was typed.
    auto tavrin = ZRMTavrin::sharedInstance();
    login->tavrinSignInDialogDidBecomeDisabled(*tavrin);
    login->tavrinSignInDialogWillBecomeEnabled(*tavrin);
    settle();
    EXPECT_EQ(widgetUserName(), "ada");

    // Flag 1 without success is the general failure. The alert appears over the flow, and the
    // field is empty once it has been dismissed.
    login->finishLoginWithSuccessFlags(false, 1);
    settle();
    auto alert = presented<vyra::AlertController>(flow);
    ASSERT_TRUE(alert);
    alert->dismissViewController(false);
    settle();
    EXPECT_EQ(widgetUserName(), "");
    ZRMTavrin::sharedInstance()->cancelRequests();
    m_root->clearBlockingUI();
    settle();

    ASSERT_NO_FATAL_FAILURE(presentSignIn(flow, login));
    // The failure emptied only the field; the stored name is untouched and fills the field of the
    // next screen.
    EXPECT_EQ(widgetUserName(), "ada");
}

// The realm the sign-in screen asks for is one the sign-in library has a server for, in every environment.
TEST_F(RootSplitGatesTest, TheSignInRealmIsOneTheLibraryServes)
{
    auto settings = std::make_shared<ZRMExternalSettings>();
    // Taken once before the loop, so the realm of each environment is looked up in the same map.
    auto servers = settings->realmServers();
    for (const char* environment : { "production", "internalProduction", "staging", "development" }) {
        SCOPED_TRACE(environment);
        ASSERT_TRUE(
            vyra::PrefsDomainStore::standard()->setObjectForKey(vyra::Value(environment), PLXEnvironmentKey).ok());
        // Needed in each round, or the realm of the first environment would be checked four times.
        PLXSharedConstants::resetCachedValues();
        EXPECT_TRUE(servers.count(uPLXConstants::DSAuthRequestRealm())) << uPLXConstants::DSAuthRequestRealm();
    }
    PLXSharedConstants::resetCachedValues();
}
