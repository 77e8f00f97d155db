/*
 * Tests how the app delegate answers start-up results, feedback links, moves to the background and
 * background transfers. The routing table runs against a recording root with no app launched,
 * while most of the other tests launch the application on top of the portal fixture and then drive
 * its delegate. Queued work and timers move only when the test environment is run, so a test posts
 * or calls something, lets the environment run, and then checks. Where a check follows a call
 * directly, the effect is expected to be immediate. The fixture takes the shared application down
 * after each test.
 */
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/net/PLXHTTPClient.h"
#include "feedback/core/session/PLXLoginManager.h"
#include "feedback/core/tests/PortalFixture.h"
#include "feedback/ui/AppDelegate.h"
#include "feedback/ui/PLXEmptyViewController.h"
#include "feedback/ui/PLXProjectListViewController.h"
#include "feedback/ui/PLXRootSplitViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/VisualEffectView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using Route = AppDelegate::StartupRoute;

// Stands in for the gates: records which one the routing called.
class RecordingRoot : public PLXRootSplitViewController {
public:
    // None of these overrides calls its base, so nothing is presented; the list keeps the calls in
    // order, with the flags that start-up was given.
    void presentConnectionErrorUI() override { calls.push_back("connection"); }
    void presentVersionOutdatedUI() override { calls.push_back("outdated"); }
    void displayNonParticipant() override { calls.push_back("nonParticipant"); }
    void presentStartupUI(uint64_t flags) override { calls.push_back("startup " + std::to_string(flags)); }
    void clearBlockingUI() override { calls.push_back("clear"); }
    std::vector<std::string> calls;
};

// Checks the chosen route and the call it leads to, row by row. The rows fix the precedence:
// connection, then outdated, then not a participant, then the start-up flags. Error flags 6
// combine 2 and 4, and outdated wins. Error flag 8 matches no gate of its own, so start-up flags 4
// still open the start-up screen, but with none the route is Nothing rather than ClearBlocking,
// since an error is present.
TEST(AppDelegateRoutingTest, FirstMatchingRowWins)
{
    struct Case {
        const char* name;
        uint64_t errorFlags;
        uint64_t startupFlags;
        Route route;
        // Null means the root must not be called at all.
        const char* call;
    };
    const Case cases[] = {
        { "signed in", 0, 0, Route::ClearBlocking, "clear" },
        { "agreement out of date", 0, 2, Route::StartupUI, "startup 2" },
        { "login and agreement", 0, 6, Route::StartupUI, "startup 6" },
        { "connection and outdated", 3, 0, Route::ConnectionError, "connection" },
        { "connection beats start-up flags", 1, 6, Route::ConnectionError, "connection" },
        { "outdated", 2, 4, Route::VersionOutdated, "outdated" },
        { "outdated and not a participant", 6, 0, Route::VersionOutdated, "outdated" },
        { "not a participant", 4, 0, Route::NonParticipant, "nonParticipant" },
        { "other error alone", 8, 0, Route::Nothing, nullptr },
        { "other error with start-up flags", 8, 4, Route::StartupUI, "startup 4" },
    };
    for (auto& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(AppDelegate::routeForStartup(item.errorFlags, item.startupFlags), item.route);
        RecordingRoot root;
        AppDelegate::applyStartupRoute(root, item.errorFlags, item.startupFlags);
        // Comparing the whole list also catches a second, unwanted call.
        EXPECT_EQ(root.calls, item.call ? std::vector<std::string> { item.call } : std::vector<std::string> {});
    }
}

class AppDelegateTest : public FeedbackPortalTest {
protected:
    // The order matters: queued work runs while the app still exists, then the app is terminated
    // and released, then the shared instance is reset. The last run lets work queued by the
    // shutdown finish before the base fixture is destroyed. Tests that launch nothing leave m_app
    // null.
    ~AppDelegateTest() override
    {
        m_environment.runUntilIdle();
        if (m_app)
            m_app->terminate();
        m_app.reset();
        vyra::Application::resetShared();
        m_environment.runUntilIdle();
    }
    std::shared_ptr<AppDelegate> launch()
    {
        m_app = vyra::Application::launch("", "AppDelegate");
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. Callers therefore assert on the returned delegate, which is null when
        // the launch failed.
        EXPECT_TRUE(m_app);
        settle();
        // Whatever gate the start-up asked for is taken away: these tests look at the roads of links.
        if (auto root = AppDelegate::rootSplitViewController())
            root->clearBlockingUI();
        settle();
        return m_app ? std::dynamic_pointer_cast<AppDelegate>(m_app->delegate()) : nullptr;
    }
    // One pass is not enough for chained work: a task may start a timer whose handler queues
    // another task. Each round runs what is ready and then moves the clock on by 1, so four rounds
    // cover short chains.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            m_environment.runUntilIdle();
            m_environment.advance(1);
        }
    }
    // Inserts straight into the context and posts no change notification; a test that wants the
    // app to notice the response posts one itself. The remote ID is what the id in a
    // continueSurvey link is matched with.
    std::shared_ptr<PLXFormResponse> storedResponse(int64_t remoteID, bool completed, int64_t stage)
    {
        auto response
            = std::dynamic_pointer_cast<PLXFormResponse>(m_context->insertNewObjectForEntityForName("FormResponse"));
        response->setValueForKey(vyra::Value(remoteID), "remoteID");
        response->setValueForKey(vyra::Value(completed), "completed");
        response->setValueForKey(vyra::Value(stage), "localSubmissionStage");
        return response;
    }
    // Null both when nothing is presented and when what is presented is not an alert, so a form on
    // screen does not pass for one.
    std::shared_ptr<vyra::AlertController> presentedAlert()
    {
        auto root = AppDelegate::rootSplitViewController();
        return root ? std::dynamic_pointer_cast<vyra::AlertController>(root->presentedViewController()) : nullptr;
    }
    std::shared_ptr<vyra::Application> m_app;
};

TEST_F(AppDelegateTest, LaunchMakesTheRootAndItsCover)
{
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    auto root = AppDelegate::rootSplitViewController();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->preferredDisplayMode(), vyra::SplitViewControllerDisplayMode::AllVisible);
    EXPECT_TRUE(delegate->canRefresh());
    auto bounds = root->view()->bounds();
    auto cover = delegate->blurView()->frame();
    // The cover is a square on the longer side, so it still covers after a rotation: bounds of 375
    // by 667 give 667 by 667.
    EXPECT_EQ(cover.size.width, std::max(bounds.size.width, bounds.size.height));
    EXPECT_EQ(cover.size.height, cover.size.width);

    // One column on the phone: the empty detail is dropped and the project list stands alone.
    ASSERT_TRUE(root->isCollapsed());
    auto primary = std::dynamic_pointer_cast<vyra::NavigationController>(root->viewControllers().front());
    ASSERT_TRUE(primary);
    ASSERT_EQ(primary->viewControllers().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<PLXProjectListViewController>(primary->topViewController()));

    // Neither check waits for the environment: the cover must be in the window as soon as the app
    // goes to the background and gone as soon as it returns.
    m_app->enterBackground();
    EXPECT_EQ(delegate->blurView()->superview(), delegate->window());
    m_app->enterForeground();
    EXPECT_FALSE(delegate->blurView()->superview());
}

// Calls the collapse callback directly on a delegate that was never launched. True means the
// secondary side may be dropped, and that needs both an empty detail in a navigation controller
// and the project list in the primary one. The three false cases each break one part: another
// detail, another primary, and an empty detail without its navigation controller.
TEST_F(AppDelegateTest, OnlyTheEmptyDetailBesideTheProjectsIsDropped)
{
    auto delegate = std::make_shared<AppDelegate>();
    vyra::SplitViewController split;
    auto stack = [](vyra::ViewControllerPtr first) {
        auto navigation = std::make_shared<vyra::NavigationController>();
        navigation->setViewControllers({ std::move(first) }, false);
        return navigation;
    };
    auto projects = stack(std::make_shared<PLXProjectListViewController>());
    auto empty = stack(std::make_shared<PLXEmptyViewController>());
    EXPECT_TRUE(
        delegate->splitViewControllerCollapseSecondaryViewControllerOntoPrimaryViewController(split, empty, projects));
    EXPECT_FALSE(delegate->splitViewControllerCollapseSecondaryViewControllerOntoPrimaryViewController(
        split, stack(std::make_shared<vyra::ViewController>()), projects));
    EXPECT_FALSE(delegate->splitViewControllerCollapseSecondaryViewControllerOntoPrimaryViewController(
        split, empty, stack(std::make_shared<vyra::ViewController>())));
    EXPECT_FALSE(delegate->splitViewControllerCollapseSecondaryViewControllerOntoPrimaryViewController(
        split, std::make_shared<PLXEmptyViewController>(), projects));
}

TEST_F(AppDelegateTest, RejectedLinkAlertsAndKeepsRefreshing)
{
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    // Each link is wrong in its own way: bid in place of id, a project ID that is not a number,
    // and a foreign scheme.
    for (auto* url :
        { "quelmfeedback://newSurvey?bid=3", "quelmfeedback://new?projectID=x", "other://new?projectID=1" }) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(m_app->deliverURL(url));
        auto alert = presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "Error");
        EXPECT_EQ(alert->message(), "This link can't be opened by Feedback.");
        EXPECT_TRUE(delegate->canRefresh());
        // The alert has to go before the next link, or presentedAlert() could find the old one and
        // pass for the wrong reason.
        alert->dismissViewController(false);
        m_environment.runUntilIdle();
    }
}

TEST_F(AppDelegateTest, OnlyResponsesStillToSubmitContinue)
{
    struct Case {
        const char* name;
        bool completed;
        int64_t stage;
        bool opens;
    };
    // Two stages let an incomplete response go on: none, and completion failed. The last row shows
    // that the completed flag outweighs a stage that would otherwise allow it.
    const Case cases[] = {
        { "draft", false, PLXData::PLXSubmissionStageNone, true },
        { "completion failed", false, PLXData::PLXSubmissionStageCompletionFailed, true },
        { "uploading", false, PLXData::PLXSubmissionStageUploading, false },
        { "archived", false, PLXData::PLXSubmissionStageArchived, false },
        { "uploaded", false, PLXData::PLXSubmissionStageUploaded, false },
        { "completed", true, PLXData::PLXSubmissionStageNone, false },
    };
    for (auto& item : cases) {
        SCOPED_TRACE(item.name);
        // The repeated remote ID 1 does no harm, since the response is passed directly and not
        // looked up.
        EXPECT_EQ(AppDelegate::canContinueFormResponse(*storedResponse(1, item.completed, item.stage)), item.opens);
    }
}

TEST_F(AppDelegateTest, LinkedResponseOpensTheFormOrSaysItCannot)
{
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    // The two responses differ only in ID and stage, so the stage decides which link opens.
    storedResponse(41, false, PLXData::PLXSubmissionStageNone);
    storedResponse(42, false, PLXData::PLXSubmissionStageUploading);
    auto root = AppDelegate::rootSplitViewController();

    delegate->beginFeedbackWithURLActionTryAgain(
        PLXURLAction::actionWithURL("quelmfeedback://continueSurvey?id=41"), true);
    m_environment.runUntilIdle();
    auto form = std::dynamic_pointer_cast<vyra::SplitViewController>(root->presentedViewController());
    ASSERT_TRUE(form);
    EXPECT_TRUE(delegate->canRefresh());
    // The form is dismissed so that the root is free to present the alert checked below.
    form->dismissViewController(false);
    m_environment.runUntilIdle();

    // With false there is no second attempt: a link that cannot be opened alerts at once and is
    // not kept as pending. The alert is checked without running the environment.
    delegate->beginFeedbackWithURLActionTryAgain(
        PLXURLAction::actionWithURL("quelmfeedback://continueSurvey?id=42"), false);
    auto alert = presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "The feedback this link names could not be loaded.");
    EXPECT_TRUE(delegate->canRefresh());
    EXPECT_FALSE(delegate->pendingAction());
}

TEST_F(AppDelegateTest, PendingActionIsDroppedAtSignOut)
{
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    // No survey 77 is stored, so the first attempt cannot open anything and the action is kept for
    // a retry.
    auto action = PLXURLAction::actionWithURL("quelmfeedback://newSurvey?id=77");
    delegate->beginFeedbackWithURLActionTryAgain(action, true);
    EXPECT_EQ(delegate->pendingAction(), action);
    PLXData::sharedInstance()->notificationCenter().post(PLXUserDidLogOut);
    m_environment.runUntilIdle();
    EXPECT_FALSE(delegate->pendingAction());
    // A data change is what would retry a pending action. After the sign-out it must find none, so
    // no alert appears either.
    PLXData::sharedInstance()->notificationCenter().post(PLXLocalDataDidChangeNotification);
    m_environment.runUntilIdle();
    EXPECT_FALSE(presentedAlert());
}

TEST_F(AppDelegateTest, PendingActionRetriesOnceAfterDataChange)
{
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    // Response 5 is not stored yet, so this attempt has to leave the action pending. Storing it
    // and then posting the change makes the retry succeed, which both clears the action and
    // presents the form.
    delegate->beginFeedbackWithURLActionTryAgain(
        PLXURLAction::actionWithURL("quelmfeedback://continueSurvey?id=5"), true);
    ASSERT_TRUE(delegate->pendingAction());
    storedResponse(5, false, PLXData::PLXSubmissionStageNone);
    PLXData::sharedInstance()->notificationCenter().post(PLXLocalDataDidChangeNotification);
    m_environment.runUntilIdle();
    EXPECT_FALSE(delegate->pendingAction());
    EXPECT_TRUE(std::dynamic_pointer_cast<vyra::SplitViewController>(
        AppDelegate::rootSplitViewController()->presentedViewController()));
}

TEST_F(AppDelegateTest, ALinkDroppedAfterAFailedStartUpLeavesRefreshOn)
{
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    auto manager = PLXData::sharedInstance()->loginManager();
    // The result is ignored here; the login state asserted below proves that the start-up failed,
    // which the rest of the test depends on.
    manager->backgroundStartupWithCompletion([](bool) {});
    settle();
    ASSERT_EQ(manager->loginState(), PLXLoginStateBackgroundStartupFailed);

    // The link is well formed, so delivery returns true even though it is dropped later.
    // Refreshing is off while the link is being handled and must come back once it is dropped,
    // with nothing left pending and nothing presented.
    EXPECT_TRUE(m_app->deliverURL("quelmfeedback://newSurvey?id=3"));
    EXPECT_FALSE(delegate->canRefresh());
    settle();
    EXPECT_TRUE(delegate->canRefresh());
    EXPECT_FALSE(delegate->pendingAction());
    EXPECT_FALSE(AppDelegate::rootSplitViewController()->presentedViewController());
}

}

namespace {

TEST_F(AppDelegateTest, ABackgroundLaunchRunsOnlyTheBackgroundStartUp)
{
    // Launches directly instead of through launch(), which passes no options and clears the
    // blocking screens that this test looks for.
    m_app = vyra::Application::launch(
        "", "AppDelegate", vyra::Dictionary { { vyra::kApplicationLaunchOptionsBackgroundKey, vyra::Value(true) } });
    ASSERT_TRUE(m_app);
    settle();
    EXPECT_EQ(m_app->applicationState(), vyra::Application::State::Background);
    auto manager = PLXData::sharedInstance()->loginManager();
    // Nobody has signed in on this root: the silent start-up fails and no gate is shown.
    EXPECT_EQ(manager->loginState(), PLXLoginStateBackgroundStartupFailed);
    EXPECT_FALSE(manager->loginPending());
    auto root = AppDelegate::rootSplitViewController();
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->presentedViewController());

    // Made active later, the interactive start-up runs and the sign-in gate comes.
    m_app->enterForeground();
    settle();
    EXPECT_EQ(m_app->applicationState(), vyra::Application::State::Active);
    EXPECT_TRUE(root->presentedViewController());
}

TEST_F(AppDelegateTest, TheCoverHidesTheWindowInBothOrientations)
{
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    auto device = vyra::Device::currentDevice();
    for (auto orientation : { vyra::DeviceOrientation::LandscapeLeft, vyra::DeviceOrientation::Portrait }) {
        SCOPED_TRACE(int(orientation));
        device->setOrientation(orientation);
        settle();
        // The device has settled in its new orientation, but nothing runs after this call: the
        // cover must already be in place when the app enters the background.
        m_app->enterBackground();
        auto window = delegate->window()->bounds();
        // The cover's bounds are converted to window coordinates so the edges can be compared. It
        // may reach past the window on any side, as a square over an oblong window does, but may
        // not fall short.
        auto cover = delegate->blurView()->convertRectToView(delegate->blurView()->bounds(), delegate->window().get());
        EXPECT_EQ(delegate->blurView()->superview(), delegate->window());
        // The last subview is the frontmost one, so nothing in the window lies above the cover.
        EXPECT_EQ(delegate->window()->subviews().back(), delegate->blurView());
        EXPECT_LE(cover.x(), window.x());
        EXPECT_LE(cover.y(), window.y());
        EXPECT_GE(cover.x() + cover.width(), window.x() + window.width());
        EXPECT_GE(cover.y() + cover.height(), window.y() + window.height());
        EXPECT_TRUE(std::dynamic_pointer_cast<vyra::VisualEffectView>(delegate->blurView()));
        // Back to the foreground before the next orientation, so each round starts without a
        // cover.
        m_app->enterForeground();
        settle();
        EXPECT_FALSE(delegate->blurView()->superview());
    }
}

TEST_F(AppDelegateTest, BackgroundTransferEventsAreAnsweredOnceDispatched)
{
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    int first = 0, second = 0;
    delegate->applicationHandleEventsForBackgroundURLSessionCompletionHandler(
        *m_app, "com.quelm.ondrel.Plexa", [&] { ++first; });
    // Time passing must not answer the handler; it is held until the dispatched notification
    // arrives.
    settle();
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(delegate->holdsBackgroundTransferCompletion());
    // A second delivery before the first was dispatched: the first is answered, never left waiting.
    delegate->applicationHandleEventsForBackgroundURLSessionCompletionHandler(
        *m_app, "com.quelm.ondrel.Plexa", [&] { ++second; });
    // Checked before the environment runs: the second delivery itself answers the first handler.
    EXPECT_EQ(first, 1);
    vyra::EventCenter::defaultCenter().post(PLXHTTPClient::kBackgroundTasksDispatchedNotification);
    m_environment.runUntilIdle();
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(delegate->holdsBackgroundTransferCompletion());
    // A further notification finds no handler held, so both counts stay at 1 and neither handler
    // is called twice.
    vyra::EventCenter::defaultCenter().post(PLXHTTPClient::kBackgroundTasksDispatchedNotification);
    m_environment.runUntilIdle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

}

namespace {

// The app, not the data core, makes the portal client and the session; a session whose sign-ins the data manager
// did not hear of left nobody signed in, so nothing was ever refreshed.
TEST_F(AppDelegateTest, TheSessionSignsTheUserIntoTheDataManager)
{
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    auto data = PLXData::sharedInstance();
    ASSERT_TRUE(data->api());
    auto manager = data->loginManager();
    ASSERT_TRUE(manager);
    // The cast turns the data manager's pointer into its delegate base, so both sides have the
    // same type and point to the same subobject.
    EXPECT_EQ(manager->delegate().get(), static_cast<PLXLoginManagerDelegate*>(data.get()));

    // The answer must be registered before the login sends its request. Its participant_id of 7 is
    // the ID expected of the current user at the end.
    m_portal.answer("POST", "/sp/login/with_ds", TestPortal::json(200, R"({"token":"dt-7","participant_id":7})"));
    // Empty until the completion runs, so a login that never finishes fails the check just as a
    // refused one does.
    std::optional<bool> signedIn;
    manager->loginWithUsernameDSToken("ada", "ticket", [&](bool ok, uint64_t) { signedIn = ok; });
    settle();
    ASSERT_EQ(signedIn, true);
    // The session reporting success is not enough; the data manager must have taken over the user
    // too.
    ASSERT_TRUE(data->currentUser());
    EXPECT_EQ(data->currentUser()->ID(), 7);
}

}
