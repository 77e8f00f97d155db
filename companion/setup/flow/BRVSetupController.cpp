/*
 * Drives the setup flow: it pushes pages, picks the successor when a page reports done, and
 * mirrors page changes to the watch over the setup channel. A finished page goes through
 * _gandleControllerDone to either a hold or a transition, which pushes the next page and may turn
 * its back button into a reset prompt. m_gandleControllers shadows the navigation stack and has to
 * change along with it, because the back rules and pop handling read it. Objects come from create,
 * which connects the delegates, and run then starts the flow.
 */
#include "companion/setup/flow/BRVSetupController.h"
#include "companion/setup/flow/BRVSetupStrings.h"

#include "companion/app/BRVApplicationSetupFlowHost.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVSetupPageTypeCode.h"
#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "companion/setup/flow/BRVSetupSuccessorTable.h"
#include "companion/setup/flow/BRVSetupTracePoint.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/remotepages/RemotePage.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/SetupChannelController.h"

#include <algorithm>

using namespace vyra;

namespace {

// These names are registry keys or are compared with className(), so a renamed page class stops
// matching without any compile error.
constexpr const char* kCaptureClass = "BRVPindleCaptureViewController";
constexpr const char* kTermsClass = "BRVTermsConditionsController";
constexpr const char* kWristClass = "BRVGandleWristSelectionController";
constexpr const char* kRestoreClass = "BRVRestoreSelectionViewController";
constexpr const char* kCrownClass = "BRVCrownOrientationChoiceViewController";
constexpr const char* kPasscodeChoiceClass = "BRVPasscodeChoiceViewController";
constexpr const char* kFinishedClass = "BRVSetupFinishedViewController";
constexpr const char* kUpdateControllerClass = "BRVSoftwareUpdateController";
constexpr const char* kSoftwareUpdateSettingsURL = "prefs:root=General&path=SOFTWARE_UPDATE_LINK";
constexpr int64_t kUserResetSuccessType = 15;

std::string replacingObjectPlaceholder(std::string format, const std::string& value)
{
    // Fills the first placeholder only: "Reset %@?" with "Watch" gives "Reset Watch?". Text
    // without a placeholder comes back unchanged.
    auto at = format.find("%@");
    if (at != std::string::npos)
        format.replace(at, 2, value);
    return format;
}

bool isRemoteViewController(const std::shared_ptr<ViewController>& controller)
{
    // Accepts a bare RemotePage as well as a remote setup page, since this test is given view
    // controllers from the stack. A null pointer casts to null and so counts as not remote.
    return dynamic_cast<const BRVRemoteSetupPage*>(controller.get()) != nullptr
        || dynamic_cast<const RemotePage*>(controller.get()) != nullptr;
}

bool isRemoteGandleController(const BRVGandleControllerPtr& page)
{
    return dynamic_cast<const BRVRemoteSetupPage*>(page.get()) != nullptr;
}

int64_t pageTypeForPage(const BRVGandleControllerPtr& page)
{
    // A page that is also an Object is passed as the instance itself; any other page is typed by
    // its class name alone.
    if (auto object = dynamic_cast<const Object*>(page.get()))
        return BRVSetupPageTypeForController(*object);
    return BRVSetupPageTypeForClassName(page->className());
}

std::string describe(const std::vector<std::shared_ptr<ViewController>>& controllers)
{
    std::string text = "(";
    // A size above 1 means something already follows the opening bracket, so the separator goes
    // between names: "(A, B)", and "()" for an empty list.
    for (auto& controller : controllers)
        text += (text.size() > 1 ? ", " : "") + controller->className();
    return text + ")";
}

std::string describe(const std::vector<BRVGandleControllerPtr>& pages)
{
    std::string text = "(";
    for (auto& page : pages)
        text += (text.size() > 1 ? ", " : "") + page->className();
    return text + ")";
}

}

std::shared_ptr<BRVSetupController> BRVSetupController::create(std::shared_ptr<BRVSetupFlowHost> host)
{
    if (!host)
        host = BRVApplicationSetupFlowHost::current();
    // The delegates are set here and not in the constructor, because they need a shared pointer to
    // the driver and none exists until make_shared returns.
    auto controller = std::make_shared<BRVSetupController>(std::move(host));
    auto& nav = controller->m_navigationController;
    nav->setDelegate(std::static_pointer_cast<NavigationControllerDelegate>(controller));
    nav->setGandleNavDelegate(std::static_pointer_cast<BRVGandleNavigationControllerDelegate>(controller));
    return controller;
}

BRVSetupController::BRVSetupController(std::shared_ptr<BRVSetupFlowHost> host)
    : m_host(std::move(host))
    , m_navigationController(BRVGandleNavigationController::create())
{
    m_navigationController->view()->setBackgroundColor(Color::black());
    auto bar = m_navigationController->navigationBar();
    bar->setBarStyle(BarStyle::Black);
    m_navigationController->view()->setTintColor(BRVButtonTintColor());
    BRVStyleNavigationBar(*bar);
}

BRVSetupController::~BRVSetupController()
{
    if (m_passcodeFailedToken)
        m_passcodeFailedToken->remove();
    // The device knows its observer by this address, so the registration has to go before the
    // object does.
    if (m_observedDevice)
        m_observedDevice->removePropertyObserver(this);
    // Resetting m_pairingController drops just this reference and the page may live on elsewhere,
    // so its timers are stopped explicitly first.
    if (auto capture = dynamic_cast<BRVSetupCapturePage*>(m_pairingController.get()))
        capture->invalidateTimers();
    m_pairingController.reset();
    if (auto view = m_navigationController->viewIfLoaded())
        view->removeFromSuperview();
    m_gandleControllers.clear();
}

std::shared_ptr<BRVGandleControllerDelegate> BRVSetupController::selfDelegate()
{
    return std::static_pointer_cast<BRVSetupController>(shared_from_this());
}

std::weak_ptr<BRVSetupController> BRVSetupController::weakSelf()
{
    return std::static_pointer_cast<BRVSetupController>(shared_from_this());
}

std::shared_ptr<BRVSetupController> BRVSetupController::setupController() const
{
    // In a const method shared_from_this yields a pointer to const, so the const is cast away to
    // hand out the driver.
    return std::const_pointer_cast<BRVSetupController>(
        std::static_pointer_cast<const BRVSetupController>(shared_from_this()));
}

std::shared_ptr<SetupChannelController> BRVSetupController::channel() const
{
    // Null without a host or while the host has no bridge; callers test the result and skip the
    // message to the watch.
    return m_host ? m_host->bridgeController() : nullptr;
}

// MARK: - Start

void BRVSetupController::run()
{
    auto weak = weakSelf();
    // The event is posted on the watch link's queue; the driver's work belongs on the main queue.
    m_passcodeFailedToken = EventCenter::defaultCenter().observe(
        PairingSupportConstants::kPasscodeCreationFailedNotification,
        [weak](const Notification&) {
            if (auto self = weak.lock())
                self->passcodeCreationFailed();
        },
        nullptr, TaskQueues::main());

    auto registry = PairedWatchRegistry::sharedInstance();
    auto devices = registry->allDevices();
    // Any paired watch counts, but only once the registry reports itself ready.
    bool alreadyPaired = registry->status() == PairedWatchRegistry::kStatusReady
        && std::any_of(devices.begin(), devices.end(), [](auto& device) { return device->isPaired(); });

    // The capture page is pushed before the start case is chosen, so it is the root whether the
    // flow starts fresh, resumes a paired watch or returns to an update. _resetAnimated relies on
    // this when it pops to the root and keeps this page in the list.
    m_pairingController = BRVGandleControllerClassRegistry::shared().create(kCaptureClass);
    if (m_pairingController)
        pushDuringRun(m_pairingController);
    else
        PAIRING_LOG_ERROR("########### No capture page class (%s) to start the flow with", kCaptureClass);

    std::string deviceList = "(";
    for (auto& device : devices)
        deviceList += (deviceList.size() > 1 ? ", " : "") + device->pairingID();
    deviceList += ")";

    // Tested before alreadyPaired, so an update under way wins even when the watch is paired. The
    // wrist page is put on the stack beneath the update pane and is where the flow goes on once
    // the pane is dismissed.
    if (m_host && m_host->isUpdatingPindleInSetupFlow()) {
        PAIRING_LOG_WARNING("########### Already VR Paired... %s", deviceList.c_str());
        if (auto channel = this->channel())
            channel->beginSetupTransaction();
        if (auto wrist = BRVGandleControllerClassRegistry::shared().create(kWristClass))
            pushDuringRun(wrist);
        std::shared_ptr<Window> window;
        if (auto app = Application::shared())
            window = app->keyWindow();
        // The window stays hidden until the update pane's completion shows it again.
        // displayUpdateControllerAnimatedCompletion also runs that completion when it refuses or
        // cannot create a pane, so those paths do not leave the window hidden.
        if (window)
            window->setHidden(true);
        std::weak_ptr<Window> weakWindow = window;
        TaskQueues::main()->async([weak, weakWindow] {
            auto self = weak.lock();
            if (!self)
                return;
            self->displayUpdateControllerAnimatedCompletion(false, [weakWindow] {
                if (auto window = weakWindow.lock())
                    window->setHidden(false);
            });
        });
        return;
    }

    if (alreadyPaired) {
        bool syncComplete = PairingSupportKit::isPairedSyncComplete();
        PAIRING_LOG_WARNING(
            "########### Already VR Paired... %s (Sync Complete: %d)", deviceList.c_str(), syncComplete ? 1 : 0);
        auto finished = BRVGandleControllerClassRegistry::shared().create(kFinishedClass);
        if (!finished) {
            PAIRING_LOG_ERROR("########### No finish page class (%s) to resume the flow with", kFinishedClass);
            return;
        }
        // With the sync still incomplete, continueOstrel is called before the page is pushed; with
        // a complete sync the page is pushed as it is.
        if (!syncComplete) {
            PAIRING_LOG_WARNING("########### Continuing SyncTrap");
            if (auto finish = dynamic_cast<BRVSetupFinishPage*>(finished.get()))
                finish->continueOstrel();
        }
        pushDuringRun(finished);
        return;
    }

    PAIRING_LOG_WARNING("########### Fresh run of gandle.");
}

void BRVSetupController::pushDuringRun(const BRVGandleControllerPtr& page)
{
    // The delegate is set before the view controller is asked for, so a page that builds one on
    // demand can already reach the driver.
    page->setDelegate(selfDelegate());
    auto controller = _viewControllerForGandleController(page);
    if (!controller) {
        PAIRING_LOG_ERROR("########### No view controller to push for (%s)", page->className().c_str());
        return;
    }
    // The title is set on this page's own item because the back button shown on the page above it
    // is taken from there.
    controller->navigationItem()->setBackBarButtonItem(
        std::make_shared<BarButtonItem>(BRVLocalizedString("BACK"), BarButtonItemStyle::Plain));
    m_navigationController->pushViewController(controller, false);
    // Reached only after a push, so a page without a view controller leaves neither a stack entry
    // nor a list entry. Unlike _pushPindleGandleController, this path sends the watch no page
    // type.
    m_gandleControllers.push_back(page);
    m_navigationController->viewWillAppear(false);
}

bool BRVSetupController::hasStartedPairing()
{
    auto& stack = m_navigationController->viewControllers();
    if (stack.empty())
        return false;
    // Two or more pages mean the flow has moved past capture. A lone capture page is asked for its
    // own state, any other lone page counts as started, and an empty stack does not.
    if (stack.size() >= 2)
        return true;
    auto capture = dynamic_cast<BRVSetupCapturePage*>(m_pairingController.get());
    if (capture && stack.front() == _viewControllerForGandleController(m_pairingController))
        return capture->hasStartedPairing();
    return true;
}

BRVGandleControllerPtr BRVSetupController::topGandleController() const
{
    return m_gandleControllers.empty() ? nullptr : m_gandleControllers.back();
}

std::shared_ptr<ViewController> BRVSetupController::_viewControllerForGandleController(
    const BRVGandleControllerPtr& page)
{
    if (!page)
        return nullptr;
    // A page either supplies a view controller or is one itself; null means neither. Stack entries
    // are view controllers, so comparisons between the page list and the stack have to go through
    // this method.
    if (page->suppliesViewController())
        return page->viewController();
    return std::dynamic_pointer_cast<ViewController>(page);
}

// MARK: - Page finished and successors

void BRVSetupController::gandleControllerDone(const BRVGandleControllerPtr& controller)
{
    _gandleControllerDone(controller, {}, nullptr);
}

void BRVSetupController::gandleControllerDoneNextControllerClass(
    const BRVGandleControllerPtr& controller, const std::string& nextControllerClass)
{
    _gandleControllerDone(controller, nextControllerClass, nullptr);
}

void BRVSetupController::_gandleControllerDone(
    const BRVGandleControllerPtr& finished, const std::string& nextClass, const BRVGandleControllerPtr& nextController)
{
    // Both public done calls end here. The next page is taken from the explicit page, then the
    // explicit class, then the successor table, in that order.
    if (!finished)
        return;
    BRVGandleControllerPtr next;
    if (nextController) {
        // The explicit page wins over an explicit class; nothing passes both.
        if (!nextClass.empty())
            PAIRING_LOG_ERROR("########### Both a next class (%s) and a next page were given", nextClass.c_str());
        next = nextController;
    } else if (!nextClass.empty()) {
        // A page asked for by class skips the needs-to-run checks that pages from the successor
        // table go through.
        next = BRVGandleControllerClassRegistry::shared().create(nextClass);
        if (next)
            next->setDelegate(selfDelegate());
    } else {
        next = _controllerFollowingControllerClass(finished->className());
    }

    // No next page: the flow stays where it is (the finish page ends the flow itself).
    if (!next)
        return;

    // A page that wants a hold is kept off the stack until it calls gandleControllerReleaseHold
    // with itself; the finished page stays visible meanwhile.
    if (next->holdBeforeDisplaying())
        gandleControllerHoldBeforePresentingGandleController(finished, next);
    else
        _transitionFromGandleControllerToGandleController(finished, next);
}

BRVGandleControllerPtr BRVSetupController::_controllerFollowingControllerClass(const std::string& className, int depth)
{
    auto successorName = BRVSetupSuccessorTable::successorOfClass(className);
    // The table has no cycles; the bound keeps a bad registration from looping.
    if (!successorName || depth > static_cast<int>(BRVSetupSuccessorTable::entries().size()))
        return nullptr;
    auto successor = BRVGandleControllerClassRegistry::shared().classNamed(*successorName);
    if (!successor || !successor->create)
        return nullptr;

    bool needsToRun = true;
    // The check that takes the delegate wins over the plain one, and a class with neither always
    // runs.
    if (successor->controllerNeedsToRunForGandleControllerDelegate)
        needsToRun = successor->controllerNeedsToRunForGandleControllerDelegate(*this);
    else if (successor->controllerNeedsToRun)
        needsToRun = successor->controllerNeedsToRun();
    // Skips a page that need not run by asking for its successor in turn. If A is followed by B
    // and B by C, and B need not run, the call for A recurses with B at depth 1 and returns C.
    if (!needsToRun)
        return _controllerFollowingControllerClass(*successorName, depth + 1);

    auto page = successor->create();
    if (!page)
        return nullptr;
    page->setDelegate(selfDelegate());
    // Remembered so that passcodeCreationFailed can find this page in the stack and pop back to
    // it.
    if (page->className() == kPasscodeChoiceClass)
        m_passcodeChoiceController = page;
    return page;
}

// MARK: - Transitions

void BRVSetupController::_transitionFromGandleControllerToGandleController(
    const BRVGandleControllerPtr&, const BRVGandleControllerPtr& to)
{
    if (!to)
        return;
    // The watch is told before the push. A page with nothing to show hands over to its successor
    // inside _pushGandleController, and the successor's message to the watch has to come after
    // this one.
    _pushPindleGandleController(to);
    _pushGandleController(to);

    BRVGandleControllerPtr previous;
    // Read after the push, when the last entry is the new page and the one before it is the page
    // that going back would reach.
    if (m_gandleControllers.size() >= 2)
        previous = m_gandleControllers[m_gandleControllers.size() - 2];
    // Both sides have to agree: the new page to being left, the previous page to being returned
    // to. With no previous page the new page decides alone.
    bool allowed
        = to->controllerAllowsNavigatingBackFrom() && (!previous || previous->controllerAllowsNavigatingBackTo());
    if (allowed)
        return;

    auto& stack = m_navigationController->viewControllers();
    if (stack.size() < 3) {
        PAIRING_LOG_WARNING("##### No second-to-last view controller! navStack: %s\n _gandleControllers: %s",
            describe(stack).c_str(), describe(m_gandleControllers).c_str());
        return;
    }
    // The back button shown on the top page belongs to the item of the page below, so the action
    // goes there. BRVGandleNavigationController::backButtonTapped finds it through backItem and
    // triggers it in place of popping, which leaves the stack untouched until the user answers.
    auto below = stack[stack.size() - 2];
    auto weak = weakSelf();
    auto back = std::make_shared<BarButtonItem>(
        BRVLocalizedString("BACK"), BarButtonItemStyle::Plain,
        [weak](BarButtonItem&) {
            if (auto self = weak.lock())
                self->promptWhetherToResetPairing();
        },
        shared_from_this());
    below->navigationItem()->setBackBarButtonItem(back);
}

void BRVSetupController::_pushPindleGandleController(const BRVGandleControllerPtr& page)
{
    BRVSetupTraceEmit(BRVSetupTracePagePush);
    // Remote pages are not announced to the watch here, and popViewController likewise sends
    // nothing when a remote page is popped.
    if (isRemoteGandleController(page))
        return;
    if (auto channel = this->channel())
        channel->tellWatchToPushPageType(pageTypeForPage(page));
}

void BRVSetupController::_pushGandleController(const BRVGandleControllerPtr& page)
{
    if (page->suppliesViewController()) {
        auto controller = page->viewController();
        if (!controller) {
            // Nothing to show for this page: it is done at once and its successor follows.
            gandleControllerDone(page);
            return;
        }
        // Listed before the push, so a navigation callback that runs during it already finds the
        // page as the last entry.
        m_gandleControllers.push_back(page);
        m_navigationController->pushViewController(controller, true);
        return;
    }
    auto controller = std::dynamic_pointer_cast<ViewController>(page);
    if (!controller) {
        PAIRING_LOG_ERROR(
            "########### Page (%s) is neither a view controller nor supplies one", page->className().c_str());
        return;
    }
    m_gandleControllers.push_back(page);
    m_navigationController->pushViewController(controller, true);
}

void BRVSetupController::popViewController(const std::shared_ptr<ViewController>& popped)
{
    BRVSetupTraceEmit(BRVSetupTracePagePopReported);
    // The last entry goes only if its view controller is the one popped. A null pop, or one of a
    // controller that is not listed last, leaves the list alone.
    if (popped && !m_gandleControllers.empty()
        && _viewControllerForGandleController(m_gandleControllers.back()) == popped)
        m_gandleControllers.pop_back();
    if (isRemoteViewController(popped))
        return;
    mirrorPopToTopViewController();
}

void BRVSetupController::mirrorPopToTopViewController()
{
    // Sends the type of whatever is on top now, so it has to run after the stack has changed.
    auto top = m_navigationController->topViewController();
    auto channel = this->channel();
    if (!top || !channel)
        return;
    channel->tellWatchToPopToPageType(BRVSetupPageTypeForController(*top));
}

void BRVSetupController::navigationControllerDidShowViewControllerAnimated(
    NavigationController&, const std::shared_ptr<ViewController>& shown, bool)
{
    if (!shown)
        return;
    auto shownClass = shown->className();
    bool insertsWrist = shownClass == kTermsClass || shownClass == kRestoreClass || shownClass == kCrownClass
        || isRemoteViewController(shown);
    // m_wristController being unset limits this to one insertion per attempt; _resetAnimated
    // clears it so that the next attempt inserts a new page.
    if (!m_wristController && insertsWrist) {
        PAIRING_LOG_WARNING("########### Juggle the Wrist Controller for the Capture controller");
        auto wrist = BRVGandleControllerClassRegistry::shared().create(kWristClass);
        auto wristView = _viewControllerForGandleController(wrist);
        if (wrist && wristView) {
            m_wristController = wrist;
            wrist->setDelegate(selfDelegate());
            auto stack = m_navigationController->viewControllers();
            // Puts the wrist page directly above the root: (capture, terms) becomes (capture,
            // wrist, terms), and the page list gets the same change below. The minimum keeps the
            // index valid for an empty stack. Going back from the shown page then leads to the
            // wrist page instead of the capture page.
            stack.insert(stack.begin() + static_cast<long>(std::min<size_t>(1, stack.size())), wristView);
            m_navigationController->setViewControllers(std::move(stack), false);
            auto at = std::min<size_t>(1, m_gandleControllers.size());
            m_gandleControllers.insert(m_gandleControllers.begin() + static_cast<long>(at), wrist);
            shown->navigationItem()->setHidesBackButton(false);
        } else {
            PAIRING_LOG_ERROR("########### No wrist page class (%s) to insert", kWristClass);
        }
    }

    if (m_gandleControllers.size() < 2)
        return;
    // Looks at the page just under the top, now that its successor is on screen. If it can leave
    // the hierarchy it is taken out, so (capture, wrist, terms, next) becomes (capture, wrist,
    // next) and going back skips it.
    auto previous = m_gandleControllers[m_gandleControllers.size() - 2];
    if (!previous->respondsToRemoveFromNavHierarchy())
        return;
    previous->removeFromNavHierarchyOf(m_navigationController);
    // The local shared pointer keeps the page alive while its list entry is erased. Removing its
    // view from the stack does no harm if the page has already taken it out itself.
    auto previousView = _viewControllerForGandleController(previous);
    m_gandleControllers.erase(m_gandleControllers.end() - 2);
    auto stack = m_navigationController->viewControllers();
    stack.erase(std::remove(stack.begin(), stack.end(), previousView), stack.end());
    m_navigationController->setViewControllers(std::move(stack), false);
}

// MARK: - Holds

void BRVSetupController::setInteractionEnabled(bool enabled)
{
    if (auto top = m_navigationController->topViewController())
        top->view()->setUserInteractionEnabled(enabled);
    m_navigationController->navigationBar()->setUserInteractionEnabled(enabled);
}

void BRVSetupController::gandleControllerHoldBeforePresentingGandleController(
    const BRVGandleControllerPtr& finished, const BRVGandleControllerPtr& next)
{
    // The held page is in neither the stack nor the page list yet, so this member is the driver's
    // reference to it until the release.
    m_controllerDisplayedWhileOnHold = finished;
    m_nextControllerAfterHold = next;
    m_holdInEffect = true;
    setInteractionEnabled(false);
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
    spinner->setFrame({ 0, 0, 20, 20 });
    spinner->setAccessibilityIdentifier("BRVSetupHoldSpinner");
    // The spinner takes the right bar button, the slot that both the release and _resetAnimated
    // clear.
    if (auto item = m_navigationController->navigationBar()->topItem())
        item->setRightBarButtonItem(std::make_shared<BarButtonItem>(spinner), true);
    spinner->startAnimating();
}

void BRVSetupController::gandleControllerReleaseHold(const BRVGandleControllerPtr& controller)
{
    // Only the held page may release, and only once: a second release would push the page again.
    if (!m_holdInEffect || controller != m_nextControllerAfterHold) {
        PAIRING_LOG_ERROR("########### Asked to release hold for (%s) while holding (%s).",
            controller ? controller->className().c_str() : "(null)",
            m_holdInEffect && m_nextControllerAfterHold ? m_nextControllerAfterHold->className().c_str() : "(null)");
        return;
    }
    // The flag is lowered before the transition because m_nextControllerAfterHold keeps its value
    // after a release; the flag is what makes a repeated release fail the check above.
    m_holdInEffect = false;
    if (auto item = m_navigationController->navigationBar()->topItem())
        item->setRightBarButtonItem(nullptr, true);
    // Interaction comes back while the finished page is still on top. After the push,
    // setInteractionEnabled would reach the new page and leave the finished one disabled.
    setInteractionEnabled(true);
    _transitionFromGandleControllerToGandleController(m_controllerDisplayedWhileOnHold, controller);
}

void BRVSetupController::gandleControllerCancelAnyHold()
{
    // With the pages forgotten and the flag lowered, a late release from the held page is refused
    // and pushes nothing. The window is enabled below even when there was no hold.
    if (m_controllerDisplayedWhileOnHold) {
        m_controllerDisplayedWhileOnHold.reset();
        m_nextControllerAfterHold.reset();
        m_holdInEffect = false;
    }
    if (auto window = m_navigationController->view()->window())
        window->setUserInteractionEnabled(true);
}

// MARK: - Alerts

void BRVSetupController::displayCompanionTooOldPairingFailureAlertWithDismissalHandler(std::function<void()> handler)
{
    // Both buttons run the handler, which may be empty; the update button opens the settings page
    // first.
    auto alert = AlertController::create(
        BRVLocalizedString("COMPANION_TOO_OLD_ALERT_TITLE"), BRVLocalizedString("COMPANION_TOO_OLD_ALERT_BODY"));
    alert->addAction(AlertAction::create(
        BRVLocalizedString("COMPANION_TOO_OLD_ALERT_CANCEL"), AlertActionStyle::Cancel, [handler](AlertAction&) {
            if (handler)
                handler();
        }));
    alert->addAction(AlertAction::create(
        BRVLocalizedString("COMPANION_TOO_OLD_ALERT_UPDATE"), AlertActionStyle::Default, [handler](AlertAction&) {
            if (auto app = Application::shared())
                app->openURL(kSoftwareUpdateSettingsURL);
            if (handler)
                handler();
        }));
    m_navigationController->presentViewController(alert, true);
}

void BRVSetupController::promptWhetherToUpdatePindle(std::function<void(bool)> handler)
{
    // The handler learns the choice as a flag: false for later, true for now.
    auto alert = AlertController::create(
        BRVLocalizedString("OUT_OF_DATE_ALERT_TITLE"), BRVLocalizedString("OUT_OF_DATE_ALERT_BODY"));
    alert->addAction(AlertAction::create(
        BRVLocalizedString("OUT_OF_DATE_ALERT_LATER"), AlertActionStyle::Cancel, [handler](AlertAction&) {
            if (handler)
                handler(false);
        }));
    alert->addAction(AlertAction::create(
        BRVLocalizedString("OUT_OF_DATE_ALERT_NOW"), AlertActionStyle::Default, [handler](AlertAction&) {
            if (handler)
                handler(true);
        }));
    m_navigationController->presentViewController(alert, true);
}

void BRVSetupController::displayPairingFailureAlertForReasonWithCompletion(
    uint64_t reason, std::function<void()> completion)
{
    std::string message;
    // Reason 1 gets the incorrect PIN text and 2 the Wi-Fi text. Any other value gets the generic
    // text, including the 0 passed by displayGenericPairingFailureAlertWithCompletion.
    switch (reason) {
    case 1:
        message = BRVLocalizedString("PIN_INCORRECT_PAIRING_FAILURE_ALERT_BODY");
        break;
    case 2:
        // The Wi-Fi wording has no regional variant on this platform.
        message = BRVLocalizedString("USER_ACTIONABLE_FAILURE_ALERT_BODY_WIFI");
        break;
    default:
        message = BRVLocalizedString("GENERIC_PAIRING_FAILURE_ALERT_BODY");
        break;
    }
    auto alert = AlertController::create(BRVLocalizedString("GENERIC_PAIRING_FAILURE_ALERT_TITLE"), message);
    alert->addAction(AlertAction::create(BRVLocalizedString("GENERIC_PAIRING_FAILURE_ALERT_START_OVER"),
        AlertActionStyle::Default, [completion](AlertAction&) {
            if (completion)
                completion();
        }));
    // Something may be presented over the stack, so the alert goes on the visible controller, with
    // the navigation controller as the fallback.
    auto presenter = m_navigationController->visibleViewController();
    if (!presenter)
        presenter = m_navigationController;
    presenter->presentViewController(alert, true);
}

void BRVSetupController::displayGenericPairingFailureAlertWithCompletion(std::function<void()> completion)
{
    displayPairingFailureAlertForReasonWithCompletion(0, std::move(completion));
}

void BRVSetupController::promptWhetherToResetPairing()
{
    PAIRING_LOG_WARNING("########### User Backed Out");
    auto message = replacingObjectPlaceholder(
        BRVLocalizedString("RESET_GANDLE_MESSAGE_%@"), BRVLocalizedString("HORVIK_ALL_STRING"));
    auto alert = AlertController::create(BRVLocalizedString("RESET_GANDLE_TITLE"), message);
    auto weak = weakSelf();
    alert->addAction(
        AlertAction::create(BRVLocalizedString("RESET_GANDLE_ACTION"), AlertActionStyle::Default, [weak](AlertAction&) {
            auto self = weak.lock();
            if (!self)
                return;
            // Only the watch this flow is setting up is unpaired, never another watch the registry knows.
            auto device = self->m_host ? self->m_host->pairedPindle() : nullptr;
            // A paired watch is unpaired and the handler returns without resetting the flow
            // itself. With no watch, or one not yet paired, the host's reset runs instead.
            if (device && device->isPaired()) {
                PAIRING_LOG_WARNING("########### User Reset Gandle! - Unpairing");
                PairedWatchRegistry::sharedInstance()->unpairDeviceShouldObliterate(
                    device, true, [](std::optional<Error> error) {
                        PAIRING_LOG_WARNING("########### User Reset Gandle! - Unpairing result: (%s)",
                            error ? error->description().c_str() : "(null)");
                    });
                AggregateReporter::shared().incrementSuccessType(kUserResetSuccessType);
                return;
            }
            PAIRING_LOG_WARNING("########### User Reset Gandle!");
            if (self->m_host)
                self->m_host->resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventUserStartedOver);
        }));
    alert->addAction(AlertAction::create(BRVLocalizedString("CANCEL_RESET_GANDLE_ACTION"), AlertActionStyle::Cancel,
        [](AlertAction&) { PAIRING_LOG_WARNING("########### User Did Not Reset Gandle."); }));
    m_navigationController->presentViewController(alert, true);
}

// MARK: - Software update in setup

void BRVSetupController::displayUpdateControllerAnimatedCompletion(bool animated, std::function<void()> completion)
{
    if (m_updateController) {
        // At most one update controller: a second hand-off is refused, but its caller still gets its completion.
        PAIRING_LOG_ERROR(
            "########### An update controller is already presented (%s)", m_updateController->className().c_str());
        if (completion)
            completion();
        return;
    }
    auto device = m_host ? m_host->pairedPindle() : nullptr;
    if (device) {
        // The old registration is removed before m_observedDevice is overwritten, since that
        // pointer is what the destructor uses to remove it. Registering before the pane is created
        // means a version change during its presentation is still reported.
        if (m_observedDevice)
            m_observedDevice->removePropertyObserver(this);
        m_observedDevice = device;
        device->addPropertyObserver(std::shared_ptr<PairedWatchDevicePropertyObserver>(
                                        std::static_pointer_cast<BRVSetupController>(shared_from_this())),
            { PairedWatchDevice::kPairingCompatibilityVersion });
        PAIRING_LOG_WARNING(
            "########### %d %s - Registered observer for PairingCompatibilityVersion changes for device %s", __LINE__,
            __func__, device->pairingID().c_str());
    }
    auto update = ClassRegistry::shared().create(kUpdateControllerClass);
    // Casting null gives null, so an unregistered class and a class that is no update presenter
    // end the same way: an error in the log, and the caller still gets its completion.
    auto presenter = dynamic_cast<BRVSetupUpdatePresenter*>(update.get());
    if (!presenter) {
        PAIRING_LOG_ERROR("########### No update controller class (%s)", kUpdateControllerClass);
        if (completion)
            completion();
        return;
    }
    // Stored before presenting, so a second call made while the pane is coming up is refused by
    // the check at the top.
    m_updateController = update;
    presenter->presentWithControllerAnimatedCompletion(m_navigationController, animated, [completion] {
        if (completion)
            completion();
    });
}

void BRVSetupController::devicePropertyDidChangeFromValue(
    const PairedWatchDevicePtr& device, const std::string& property, const Value& oldValue)
{
    if (property != PairedWatchDevice::kPairingCompatibilityVersion)
        return;
    // The registry changes properties on its own queue; the flow's interface work belongs on the main queue.
    auto weak = weakSelf();
    // The device and the old value are captured by value so that they last until the block runs;
    // the driver is held weakly and may be gone by then.
    TaskQueues::main()->async([weak, device, oldValue] {
        if (auto self = weak.lock())
            self->handleCompatibilityVersionChange(device, oldValue);
    });
}

void BRVSetupController::handleCompatibilityVersionChange(const PairedWatchDevicePtr& device, const Value& oldValue)
{
    PAIRING_LOG_WARNING("########### %d %s - Pindle changed Pairing Version from (%s) to (%ld)", __LINE__, __func__,
        oldValue.description().c_str(),
        static_cast<long>(device->valueForProperty(PairedWatchDevice::kPairingCompatibilityVersion).toInteger()));
    // The check does more than answer: when it returns true it has already cleared the host's
    // update flag and moved the watch's compatibility state on.
    if (!m_host || !checkIfUpdateInSetupFlowHasCompleted(*m_host))
        return;
    // The watch now speaks the phone's pairing version, but it is not set up yet: ending the flow here would
    // leave a paired watch that never chose its wrist, agreed to the terms or synced. The flow goes on with
    // the page under the update pane (the set-up choices).
    PAIRING_LOG_WARNING("########### %d %s - Dismissing updateController: (%s)", __LINE__, __func__,
        m_updateController ? m_updateController->className().c_str() : "(null)");
    if (auto update = std::dynamic_pointer_cast<ViewController>(m_updateController)) {
        // The update pane is presented inside a navigation controller of its own.
        auto presenting = update->presentingViewController();
        if (!presenting && update->navigationController())
            presenting = update->navigationController()->presentingViewController();
        if (presenting)
            presenting->dismissViewController(true);
    }
    // Cleared so that a later call to displayUpdateControllerAnimatedCompletion is accepted again.
    m_updateController.reset();
}

bool BRVSetupController::checkIfUpdateInSetupFlowHasCompleted()
{
    // Uses the application's current host, whereas handleCompatibilityVersionChange passes the
    // driver's own.
    auto host = BRVApplicationSetupFlowHost::current();
    return checkIfUpdateInSetupFlowHasCompleted(*host);
}

bool BRVSetupController::checkIfUpdateInSetupFlowHasCompleted(BRVSetupFlowHost& host)
{
    auto registry = PairedWatchRegistry::sharedInstance();
    auto device = host.pairedPindle();
    if (!device)
        return false;
    // The versions have to be equal, not merely high enough: with the phone at 4, a watch at 3 or
    // 5 gives false and a watch at 4 gives true.
    auto watchVersion = device->valueForProperty(PairedWatchDevice::kPairingCompatibilityVersion).toInteger();
    if (static_cast<int64_t>(registry->pairingCompatibilityVersion()) != watchVersion)
        return false;
    PAIRING_LOG_WARNING("########### %d %s - Telling VR to Enter Configure Compatibility state", __LINE__, __func__);
    // Ends the arrangements made for the update before the state changes below: the flag goes
    // down, crash monitoring resumes, and the reachability timeout is no longer suppressed.
    host.setIsUpdatingPindleInSetupFlow(false);
    registry->resumePairingClientCrashMonitoring();
    if (auto channel = host.bridgeController())
        channel->suppressTransportReachabilityTimeout(false);
    // Configure is entered in either case; a watch that is already paired goes on to normal within
    // the same call.
    registry->enterCompatibilityStateForDevice(PairedWatchRegistry::kCompatibilityStateConfigure, device);
    if (device->isPaired()) {
        PAIRING_LOG_WARNING("########### %d %s - Telling VR to Enter Normal Compatibility state", __LINE__, __func__);
        registry->enterCompatibilityStateForDevice(PairedWatchRegistry::kCompatibilityStateNormal, device);
    }
    return true;
}

// MARK: - Passcode failure and reset

void BRVSetupController::passcodeCreationFailed()
{
    PAIRING_LOG_ERROR("########### Passcode Creation Failed. Reset Passcode Flow.");
    auto choiceView = _viewControllerForGandleController(m_passcodeChoiceController);
    auto& stack = m_navigationController->viewControllers();
    // The choice page may never have been created, or may have left the stack since it was
    // remembered, so its presence is checked before popping to it.
    if (!choiceView || std::find(stack.begin(), stack.end(), choiceView) == stack.end()) {
        PAIRING_LOG_ERROR("########### Could not pop to Passcode Choice Controller.");
        return;
    }
    // Already on the choice page: the stack, the page list and the watch need no change.
    if (m_navigationController->topViewController() == choiceView)
        return;
    m_navigationController->popToViewController(choiceView, true);
    // This pop is not reported by the navigation controller: keep the page list and the watch's page
    // mirror equal to the stack ourselves.
    dropEntriesMissingFromNavigationStack();
    mirrorPopToTopViewController();
}

void BRVSetupController::dropEntriesMissingFromNavigationStack()
{
    auto& stack = m_navigationController->viewControllers();
    // Drops the pages whose view controller is no longer in the stack and keeps the order of the
    // rest: after (capture, wrist, choice, passcode) is popped to choice, the first three stay. It
    // has to run after the pop.
    std::erase_if(m_gandleControllers, [&](const BRVGandleControllerPtr& page) {
        auto controller = _viewControllerForGandleController(page);
        return std::find(stack.begin(), stack.end(), controller) == stack.end();
    });
}

void BRVSetupController::_resetAnimated(bool animated)
{
    // Takes the flow back to the capture page for a new attempt. Any hold is dropped first, so
    // that the held page cannot be released onto the stack while it is being emptied.
    gandleControllerCancelAnyHold();
    // Fetched once, so the transaction ended here and the one begun after the pop go to the same
    // channel object. The new transaction begins when the stack and the page list are back at the
    // root.
    auto channel = this->channel();
    if (channel)
        channel->endSetupTransaction();
    m_hasSignedInToNebbel = false;
    m_combinedMessagesSignInFailed = false;
    // Unset so that navigationControllerDidShowViewControllerAnimated inserts a new wrist page on
    // the next attempt.
    m_wristController.reset();
    if (auto capture = dynamic_cast<BRVSetupCapturePage*>(m_pairingController.get()))
        capture->reset();

    // A running push or pop ends first, so the pop to the root below is not undone by it.
    m_navigationController->finishTransition();
    // With something presented on top, the pop runs unanimated beneath it and the dismissal alone
    // carries the animation.
    if (m_navigationController->presentedViewController()) {
        m_navigationController->popToRootViewControllerAnimated(false);
        m_navigationController->dismissViewController(animated);
    } else {
        m_navigationController->popToRootViewControllerAnimated(animated);
    }
    // The list starts over from what the stack holds: the capture page, the root. With it kept, the next attempt's
    // wrist page goes in right after it and the terms page's leave-hierarchy step removes the terms page only.
    m_gandleControllers.clear();
    auto& stack = m_navigationController->viewControllers();
    if (m_pairingController && !stack.empty()
        && stack.front() == _viewControllerForGandleController(m_pairingController))
        m_gandleControllers.push_back(m_pairingController);
    if (channel)
        channel->beginSetupTransaction();

    // Forgets the pane of the attempt just ended, so that the next one can present its own.
    m_updateController.reset();

    // A hold disables the bar and the top page and puts a spinner in the right slot, while
    // gandleControllerCancelAnyHold re-enables just the window. The rest is undone here, after the
    // pop, so that it applies to the root page.
    auto bar = m_navigationController->navigationBar();
    bar->setUserInteractionEnabled(true);
    if (auto item = bar->topItem()) {
        item->setLeftBarButtonItem(nullptr, true);
        item->setRightBarButtonItem(nullptr, true);
    }
    if (auto top = m_navigationController->topViewController())
        top->view()->setUserInteractionEnabled(true);
    if (auto window = m_navigationController->view()->window())
        window->setUserInteractionEnabled(true);
}
