/*
 * Ties the app's life cycle to the portal session and to the screens on the root split view
 * controller. Launch installs whatever client and login manager the shared data manager lacks,
 * starts the sign-in and shows its outcome; becoming active tries again when needed and refreshes
 * the projects. An accepted URL waits for the sign-in and is looked up in the local store; if
 * nothing can be opened, it is kept while the projects refresh and tried once more when local data
 * changes. `m_canRefresh` is cleared when a URL is accepted and set again once its form is on
 * screen, which holds back the refresh on activation meanwhile.
 */
#include "feedback/ui/AppDelegate.h"

#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXImport.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/net/PLXHTTPClient.h"
#include "feedback/core/net/PLXSeedPortalAPI.h"
#include "feedback/core/session/PLXLoginManager.h"
#include "feedback/core/settings/PLXLog.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/settings/uPLXConstants.h"
#include "feedback/core/store/PLXData.h"
#include "feedback/ui/PLXEmptyViewController.h"
#include "feedback/ui/PLXProjectListViewController.h"
#include "feedback/ui/PLXRootSplitViewController.h"
#include "feedback/ui/form/PLXBugFormTableViewController.h"
#include "feedback/ui/mailbox/PLXInboxItemsViewController.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/VisualEffectView.h"
#include "platform/ui/Window.h"

#include <algorithm>

VYRA_REGISTER_CLASS(AppDelegate);
VYRA_REGISTER_CLASS(PLXEmptyViewController);

// The first match wins, errors before start-up flags. A refused sign-in can carry the outdated and
// the non-participant flag together; the outdated screen is then the one shown.
AppDelegate::StartupRoute AppDelegate::routeForStartup(uint64_t errorFlags, uint64_t startupFlags)
{
    if (errorFlags & kConnectionErrorFlag)
        return StartupRoute::ConnectionError;
    if (errorFlags & kVersionOutdatedFlag)
        return StartupRoute::VersionOutdated;
    if (errorFlags & kNonParticipantFlag)
        return StartupRoute::NonParticipant;
    // None of the three known error bits is set here, but others may be; start-up flags take
    // precedence over those.
    if (startupFlags)
        return StartupRoute::StartupUI;
    // Only a result without any flag takes the blocking screen away. An error bit not named above,
    // with no start-up flags, leaves the screen as it is.
    if (!errorFlags)
        return StartupRoute::ClearBlocking;
    return StartupRoute::Nothing;
}

// Changes what is on screen, so it is called on the main queue. There is no default case, which
// lets a compiler warn about a route added without one.
void AppDelegate::applyStartupRoute(PLXRootSplitViewController& root, uint64_t errorFlags, uint64_t startupFlags)
{
    switch (routeForStartup(errorFlags, startupFlags)) {
    case StartupRoute::ConnectionError:
        root.presentConnectionErrorUI();
        return;
    case StartupRoute::VersionOutdated:
        root.presentVersionOutdatedUI();
        return;
    case StartupRoute::NonParticipant:
        root.displayNonParticipant();
        return;
    case StartupRoute::StartupUI:
        root.presentStartupUI(startupFlags);
        return;
    case StartupRoute::ClearBlocking:
        root.clearBlockingUI();
        return;
    case StartupRoute::Nothing:
        return;
    }
}

// Null without a window and also when the window's root is of another class; callers have to
// check.
std::shared_ptr<PLXRootSplitViewController> AppDelegate::root() const
{
    if (!m_window)
        return nullptr;
    return std::dynamic_pointer_cast<PLXRootSplitViewController>(m_window->rootViewController());
}

// For code that does not hold the delegate: it goes through the shared application and gives null
// when there is none or its delegate is of another class.
std::shared_ptr<PLXRootSplitViewController> AppDelegate::rootSplitViewController()
{
    auto application = vyra::Application::shared();
    if (!application)
        return nullptr;
    auto delegate = std::dynamic_pointer_cast<AppDelegate>(application->delegate());
    return delegate ? delegate->root() : nullptr;
}

// The order matters: the client comes first, then the login manager built on it, then the
// observers and the root's set-up, and the sign-in last, so that everything its outcome touches is
// in place.
bool AppDelegate::applicationDidFinishLaunchingWithOptions(vyra::Application& application, const vyra::Dictionary&)
{
    auto data = PLXData::sharedInstance();
    // The data core leaves the portal client and the session to the app, which holds them for its whole run.
    if (!data->api())
        data->setApi(
            std::make_shared<PLXSeedPortalAPI>(PLXSharedConstants::environment(), data->privateQueueContext()));
    // A manager installed before launch is kept. A new one is built on data->api(), so the client
    // must have been set by now.
    if (!data->loginManager()) {
        // The data manager hears of every sign-in: it loads the signed-in user, which the refreshes need.
        auto manager = PLXLoginManager::createWithAPI(data->api());
        manager->setDelegate(data);
        data->setLoginManager(manager);
    }
    // The delegate owns the observers' tokens; a strong reference in their blocks could keep it
    // alive through its own members.
    auto weakSelf = weakAs<AppDelegate>();
    // A URL still waiting at log-out is forgotten, so it does not open in the session of whoever
    // signs in next.
    m_logOutToken = data->notificationCenter().observe(
        PLXUserDidLogOut,
        [weakSelf](const vyra::Notification&) {
            if (auto self = weakSelf.lock())
                self->m_pendingAction = nullptr;
        },
        nullptr, vyra::TaskQueues::main());
    m_canRefresh = true;
    PLXNetworkActivityIndicator::setDelegate(sharedAs<AppDelegate>());
    auto rootController = root();
    // Without such a root the launch still goes on: no split view set-up, no blur view, but the
    // sign-in starts.
    if (rootController) {
        rootController->setPreferredDisplayMode(vyra::SplitViewControllerDisplayMode::AllVisible);
        rootController->setDelegate(sharedAs<AppDelegate>());
        // The storyboard collapsed the root before it had a delegate: collapse it again now that one answers.
        if (rootController->isCollapsed()) {
            // The round trip makes it a real change of size class; giving Compact to a root that
            // is already collapsed would change nothing.
            rootController->updateForHorizontalSizeClass(vyra::UserInterfaceSizeClass::Regular);
            rootController->updateForHorizontalSizeClass(vyra::UserInterfaceSizeClass::Compact);
        }
        // A square as large as the longer side covers the window in either orientation.
        auto bounds = rootController->view()->bounds();
        // A window of 1024 by 768 gets a square of 1024 by 1024, which still covers it at 768 by
        // 1024.
        double side = std::max(bounds.size.width, bounds.size.height);
        m_blurView = std::make_shared<vyra::VisualEffectView>(
            vyra::BlurEffectStyle::Light, vyra::Rect { { 0, 0 }, { side, side } });
    }
    m_backgroundTasksToken = vyra::EventCenter::defaultCenter().observe(
        PLXHTTPClient::kBackgroundTasksDispatchedNotification,
        [weakSelf](const vyra::Notification&) {
            // Transfers may also be dispatched when the system has handed out no handler; then
            // there is nothing to answer.
            auto self = weakSelf.lock();
            if (!self || !self->m_backgroundTransferCompletion)
                return;
            auto completion = std::move(self->m_backgroundTransferCompletion);
            // Cleared by hand because a moved-from std::function need not be empty, and before the
            // call, so a further notification cannot answer the same handler twice.
            self->m_backgroundTransferCompletion = nullptr;
            completion();
        },
        nullptr, vyra::TaskQueues::main());
    // A launch in the background signs in without touching the screen. If that leaves the app
    // signed out, applicationDidBecomeActive starts the interactive sign-in later.
    if (application.applicationState() == vyra::Application::State::Background)
        data->loginManager()->backgroundStartupWithCompletion([](bool) {});
    else
        performInteractiveLoginWithManager(data->loginManager());
    if (m_window)
        m_window->setTintColor(uPLXConstants::tintColor());
    return true;
}

// The root is looked up when the sign-in starts and kept alive until its outcome has been applied.
// Without a root the sign-in still runs and its outcome is not shown.
void AppDelegate::performInteractiveLoginWithManager(const std::shared_ptr<PLXLoginManager>& manager)
{
    auto rootController = root();
    manager->interactiveStartupWithCompletion([rootController](uint64_t errorFlags, uint64_t startupFlags) {
        // The route changes views, so it moves to the main queue whichever queue the login manager
        // answers on.
        vyra::TaskQueues::main()->async([rootController, errorFlags, startupFlags] {
            if (rootController)
                applyStartupRoute(*rootController, errorFlags, startupFlags);
        });
    });
}

void AppDelegate::applicationDidBecomeActive(vyra::Application&)
{
    auto data = PLXData::sharedInstance();
    auto weakSelf = weakAs<AppDelegate>();
    // Observed from activation until the app resigns active, so a waiting URL is tried while there
    // is a screen to open it on.
    m_localDataToken
        = data->notificationCenter().observe(PLXLocalDataDidChangeNotification, [weakSelf](const vyra::Notification&) {
              if (auto self = weakSelf.lock())
                  self->runPendingURLActions();
          });
    auto manager = data->loginManager();
    // On an ordinary launch the sign-in is already pending here and must not be started twice.
    // This covers the return after a failed sign-in or a launch in the background.
    if (manager->loginState() != PLXLoginStateSignedIn && !manager->loginPending())
        performInteractiveLoginWithManager(manager);
    // A URL is on its way to a form; if it needs fresh projects, it asks for them itself.
    if (!m_canRefresh)
        return;
    // Waits for a sign-in started just above. The callback also comes for one that failed, hence
    // the check of the state.
    manager->runAfterLogin([](PLXLoginState state) {
        if (state == PLXLoginStateSignedIn)
            PLXData::sharedInstance()->refreshProjects();
    });
}

void AppDelegate::applicationWillResignActive(vyra::Application&)
{
    // Only the observation ends. A pending action stays and is tried at the first change of local
    // data after the next activation.
    m_localDataToken = nullptr;
}

void AppDelegate::applicationDidEnterBackground(vyra::Application&)
{
    auto data = PLXData::sharedInstance();
    data->setProjectsWithDetailsIDs({});
    auto saved = data->saveToStore();
    // The user gives up its loaded values only after a successful save; after a failed one,
    // changes may exist nowhere but in memory.
    if (saved.ok()) {
        if (auto user = data->currentUser())
            data->reduceToFault(user);
    }
    // Covers the content while the app is in the background, until applicationWillEnterForeground
    // takes it off. The blur view exists only if launch found a root.
    if (m_window && m_blurView)
        m_window->addSubview(m_blurView);
}

void AppDelegate::applicationWillEnterForeground(vyra::Application&)
{
    // The view has no superview when the app has not been in the background yet, and then there is
    // nothing to remove.
    if (m_blurView && m_blurView->superview())
        m_blurView->removeFromSuperview();
}

// The result says whether the URL was accepted, not whether a form opened: that is settled later,
// after the sign-in.
bool AppDelegate::applicationOpenURLOptions(vyra::Application&, const std::string& url, const vyra::Dictionary& options)
{
    auto source = options.find(vyra::kApplicationLaunchOptionsSourceApplicationKey);
    // A launch that names no sender gives an empty string, which willOpenForApplication judges
    // like any other.
    std::string sender = source != options.end() ? source->second.toString() : std::string();
    if (PLXURLAction::willOpenForApplication(sender) && PLXURLAction::validateURL(url)) {
        auto weakSelf = weakAs<AppDelegate>();
        // The URL is captured by value, since the callback may run long after this call has
        // returned.
        PLXData::sharedInstance()->loginManager()->runAfterLogin([weakSelf, url](PLXLoginState state) {
            if (state != PLXLoginStateSignedIn) {
                // Dropped: nothing will open, so activation refreshes again.
                vyra::TaskQueues::main()->async([weakSelf] {
                    if (auto self = weakSelf.lock())
                        self->m_canRefresh = true;
                });
                return;
            }
            vyra::TaskQueues::main()->async([weakSelf, url] {
                if (auto self = weakSelf.lock())
                    self->beginFeedbackWithURLActionTryAgain(PLXURLAction::actionWithURL(url), true);
            });
        });
        // Set after the callback is registered, yet not too late: both outcomes go through the
        // main queue, so a sign-in already finished still sets the flag after this line and not
        // before it.
        m_canRefresh = false;
        return true;
    }
    auto message = PLXImport::localized("URL_SCHEME_ERROR_MESSAGE");
    showSimpleAlertWithErrorTitleMessage(PLXImport::localized("ERROR"), message);
    PLX_LOG_ERROR("%s: <%s>", message.c_str(), url.c_str());
    m_canRefresh = true;
    return false;
}

void AppDelegate::applicationHandleEventsForBackgroundURLSessionCompletionHandler(
    vyra::Application&, const std::string&, std::function<void()> completionHandler)
{
    // The system waits for every handler it hands out: one still kept is answered before it is replaced.
    if (auto earlier = std::move(m_backgroundTransferCompletion))
        earlier();
    // Kept before the start-up begins, so that a dispatch notification during it finds the
    // handler. The observer made at launch calls it.
    m_backgroundTransferCompletion = std::move(completionHandler);
    PLXData::sharedInstance()->loginManager()->backgroundStartupWithCompletion([](bool) {});
}

// A draft can be opened again before any submission, or after its completion failed. In every
// other stage, and once completed, it is left alone.
bool AppDelegate::canContinueFormResponse(PLXFormResponse& response)
{
    if (response.completed())
        return false;
    auto stage = response.valueForKey("localSubmissionStage").toInteger();
    return stage == PLXData::PLXSubmissionStageNone || stage == PLXData::PLXSubmissionStageCompletionFailed;
}

// `tryAgain` is true for a fresh URL and false for the retry, which limits one URL to one refresh.
// A link to a form not yet in the store is kept, the projects refresh, and the second attempt
// opens it or shows the alert.
void AppDelegate::beginFeedbackWithURLActionTryAgain(const std::shared_ptr<PLXURLAction>& action, bool tryAgain)
{
    if (!action || !action->entityID())
        return;
    auto data = PLXData::sharedInstance();
    auto object = data->fetchEntityWithRemoteID(action->entityName(), *action->entityID());
    // Finding the object is not enough: a response that cannot be continued or a project without a
    // suitable active form falls through and is treated like one not found.
    if (object) {
        if (action->entityName() == PLXBugForm::entityName()) {
            if (auto form = std::dynamic_pointer_cast<PLXBugForm>(object))
                return beginFeedbackWithBugForm(form);
        } else if (action->entityName() == PLXFormResponse::entityName()) {
            auto response = std::dynamic_pointer_cast<PLXFormResponse>(object);
            if (response && canContinueFormResponse(*response))
                return beginFeedbackWithFormResponse(response);
        } else if (action->entityName() == PLXProject::entityName()) {
            auto project = std::dynamic_pointer_cast<PLXProject>(object);
            if (auto form = project ? project->activeBugFormWithType(0) : nullptr)
                return beginFeedbackWithBugForm(form);
        } else {
            // An entity of another kind has no form to open, and a refresh would not change that,
            // so this ends without an alert.
            m_canRefresh = true;
            return;
        }
    }
    if (tryAgain) {
        // Kept before the refresh is started, so that a change of local data during it already
        // finds the action.
        m_pendingAction = action;
        data->refreshProjects();
        return;
    }
    // Nothing opens: activation refreshes again.
    m_canRefresh = true;
    showSimpleAlertWithErrorTitleMessage(PLXImport::localized("ERROR"), PLXImport::localized("COULD_NOT_LOAD_DRAFT"));
}

void AppDelegate::runPendingURLActions()
{
    auto weakSelf = weakAs<AppDelegate>();
    // The notification may arrive on another queue, while the action and the views belong to the
    // main one.
    vyra::TaskQueues::main()->async([weakSelf] {
        auto self = weakSelf.lock();
        // Several changes can queue several of these blocks; the first uses up the action and the
        // later ones stop here.
        if (!self || !self->m_pendingAction)
            return;
        // The copy keeps the action alive through the attempt. With `false` the attempt stores no
        // new action, so clearing the member afterwards loses nothing.
        auto action = self->m_pendingAction;
        self->beginFeedbackWithURLActionTryAgain(action, false);
        self->m_pendingAction = nullptr;
    });
}

void AppDelegate::beginFeedbackWithBugForm(const std::shared_ptr<PLXBugForm>& form)
{
    presentReportForm([form](PLXBugFormTableViewController& controller) { controller.setSeedBugForm(form); });
}

void AppDelegate::beginFeedbackWithFormResponse(const std::shared_ptr<PLXFormResponse>& response)
{
    presentReportForm(
        [response](PLXBugFormTableViewController& controller) { controller.setSeedFormResponse(response); });
}

// Expects a split view whose first controller is a navigation stack with the report form at its
// bottom. Any other shape gives null, and front() is reached only once the list is known to hold
// something.
std::shared_ptr<PLXBugFormTableViewController> AppDelegate::bugFormInStack(
    const std::shared_ptr<vyra::ViewController>& stack)
{
    auto split = std::dynamic_pointer_cast<vyra::SplitViewController>(stack);
    if (!split || split->viewControllers().empty())
        return nullptr;
    auto navigation = std::dynamic_pointer_cast<vyra::NavigationController>(split->viewControllers().front());
    if (!navigation || navigation->viewControllers().empty())
        return nullptr;
    return std::dynamic_pointer_cast<PLXBugFormTableViewController>(navigation->viewControllers().front());
}

// The seed is a callback because the form controller does not exist until the storyboard has made
// it; a form and a response are each set through their own setter.
void AppDelegate::presentReportForm(const std::function<void(PLXBugFormTableViewController&)>& seed)
{
    auto rootController = root();
    auto storyboard = rootController ? rootController->storyboard() : nullptr;
    if (!storyboard) {
        // The completion that normally sets the flag again will not run when nothing is presented,
        // so each early exit sets it here.
        m_canRefresh = true;
        return;
    }
    auto stack = storyboard->instantiateViewControllerWithIdentifier("PLXBugFormStack");
    if (!stack) {
        PLX_LOG_ERROR("%s", stack.error().description().c_str());
        m_canRefresh = true;
        return;
    }
    // Seeded before it is presented, so the form has its content when it appears. A stack of
    // another shape is presented without it.
    if (auto form = bugFormInStack(stack.value()))
        seed(*form);
    auto weakSelf = weakAs<AppDelegate>();
    // Refreshing on activation resumes when the presentation has finished, not when it begins.
    rootController->presentViewController(stack.value(), true, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->m_canRefresh = true;
    });
}

void AppDelegate::showSimpleAlertWithErrorTitleMessage(const std::string& title, const std::string& message)
{
    // With no root there is nothing to present on, and the message is dropped.
    auto rootController = root();
    if (!rootController)
        return;
    auto alert = vyra::AlertController::create(title, message);
    alert->addAction(vyra::AlertAction::create("OK", vyra::AlertActionStyle::Cancel));
    rootController->presentViewController(alert, true);
}

void AppDelegate::showNetworkActivityIndicator()
{
    if (auto application = vyra::Application::shared())
        application->setNetworkActivityIndicatorVisible(true);
}

void AppDelegate::hideNetworkActivityIndicator()
{
    if (auto application = vyra::Application::shared())
        application->setNetworkActivityIndicatorVisible(false);
}

// True only when the secondary stack starts with the empty placeholder and the project list is on
// top of the primary one: the placeholder has nothing worth keeping. In all other cases the split
// view controller decides.
bool AppDelegate::splitViewControllerCollapseSecondaryViewControllerOntoPrimaryViewController(
    vyra::SplitViewController&, const std::shared_ptr<vyra::ViewController>& secondary,
    const std::shared_ptr<vyra::ViewController>& primary)
{
    auto secondaryStack = std::dynamic_pointer_cast<vyra::NavigationController>(secondary);
    auto primaryStack = std::dynamic_pointer_cast<vyra::NavigationController>(primary);
    // An empty secondary stack is turned away here because front() below needs an element.
    if (!secondaryStack || !primaryStack || secondaryStack->viewControllers().empty())
        return false;
    return std::dynamic_pointer_cast<PLXEmptyViewController>(secondaryStack->viewControllers().front())
        && std::dynamic_pointer_cast<PLXProjectListViewController>(primaryStack->topViewController());
}

// Supplies the empty placeholder for the second column when an inbox's items are on top of the
// first. Null leaves the separation to the split view controller.
std::shared_ptr<vyra::ViewController>
AppDelegate::splitViewControllerSeparateSecondaryViewControllerFromPrimaryViewController(
    vyra::SplitViewController& split, const std::shared_ptr<vyra::ViewController>&)
{
    auto stack = split.viewControllers().empty()
        ? nullptr
        : std::dynamic_pointer_cast<vyra::NavigationController>(split.viewControllers().front());
    if (!stack || !std::dynamic_pointer_cast<PLXInboxItemsViewController>(stack->topViewController()))
        return nullptr;
    auto storyboard = split.storyboard();
    if (!storyboard)
        return nullptr;
    auto empty = storyboard->instantiateViewControllerWithIdentifier("PLXEmptyStack");
    // A storyboard that cannot make the placeholder gives the same null as the cases above.
    return empty ? empty.value() : nullptr;
}
