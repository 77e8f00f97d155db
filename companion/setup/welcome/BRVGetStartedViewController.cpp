/*
 * Puts the welcome view in a navigation controller and covers it with the unpairing page when the
 * registry reports a status other than ready. create() wires the pieces and marks the view busy if
 * the registry is not ready yet; viewWillAppear() looks at the registry again and adds the status
 * observer if it is still needed. Each status change then arrives on the main queue, where it
 * either slides the page up or takes it away and frees Start. Taps go from the view through this
 * controller to the outer delegate.
 */
#include "companion/setup/welcome/BRVGetStartedViewController.h"
#include "companion/setup/flow/BRVSetupStrings.h"

#include "companion/app/BRVApplicationGetStartedDelegate.h"
#include "companion/app/BRVScreenSize.h"
#include "companion/setup/welcome/BRVGetStartedInternalViewController.h"
#include "companion/setup/welcome/BRVUnpairingViewController.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/View.h"
#include "platform/watch/PairedWatchRegistry.h"

using namespace vyra;

namespace {

// Shared by the slide up and the slide down.
constexpr double kUnpairingSlideDuration = 0.25;

}

std::shared_ptr<BRVGetStartedViewController> BRVGetStartedViewController::create(
    std::weak_ptr<BRVGetStartedViewControllerDelegate> delegate, std::shared_ptr<BRVSetupFlowHost> host)
{
    auto controller = std::make_shared<BRVGetStartedViewController>();
    // A default weak pointer counts as expired too. The adapter needs m_ownedDelegate as its
    // strong owner, or it would be destroyed at the end of this block and the taps would go
    // nowhere.
    if (delegate.expired()) {
        controller->m_ownedDelegate = std::make_shared<BRVApplicationGetStartedDelegate>();
        delegate = controller->m_ownedDelegate;
    }
    controller->m_getStartedDelegate = std::move(delegate);
    controller->m_internalController = std::make_shared<BRVGetStartedInternalViewController>(std::move(host));
    controller->setViewControllers({ controller->m_internalController }, false);
    controller->setNavigationBarHidden(true);
    auto view = controller->m_internalController->getStartedView();
    // Any status but ready disables Start until veskRegistryStatusChanged() sees the ready status.
    if (PairedWatchRegistry::sharedInstance()->status() != PairedWatchRegistry::kStatusReady) {
        view->setPairingInfrastructureIsBusy(true);
        PAIRING_LOG_WARNING("########### Waiting for VR to be ready (Was Not Ready At Init)...");
        controller->observeRegistryStatus();
    }
    // The view keeps this pointer weakly, so the controller can own the view without a cycle.
    view->setDelegate(std::static_pointer_cast<BRVGetStartedDelegate>(controller));
    return controller;
}

BRVGetStartedViewController::BRVGetStartedViewController() = default;

BRVGetStartedViewController::~BRVGetStartedViewController()
{
    for (auto& token : m_statusObservations)
        token->remove();
}

void BRVGetStartedViewController::observeRegistryStatus()
{
    // The registry posts on its own queue; the welcome screen changes on the main queue.
    std::weak_ptr<BRVGetStartedViewController> weak
        = std::static_pointer_cast<BRVGetStartedViewController>(shared_from_this());
    m_statusObservations.push_back(EventCenter::defaultCenter().observe(
        PairedWatchRegistry::kStatusDidChangeNotification,
        [weak](const Notification& notification) {
            if (auto self = weak.lock())
                self->veskRegistryStatusChanged(notification);
        },
        nullptr, TaskQueues::main()));
}

void BRVGetStartedViewController::viewWillAppear(bool animated)
{
    NavigationController::viewWillAppear(animated);
    auto registry = PairedWatchRegistry::sharedInstance();
    auto state = registry->compatibilityState();
    // In these two states this method neither presents the unpairing page nor adds an observer.
    if (state != PairedWatchRegistry::kCompatibilityStateUpdateRequired
        && state != PairedWatchRegistry::kCompatibilityStateConfigure) {
        auto status = registry->status();
        PAIRING_LOG_WARNING(
            "########### %d %s - VR Status: %lu", __LINE__, __func__, static_cast<unsigned long>(status));
        // No slide here, as the screen itself is only now appearing.
        if (status != PairedWatchRegistry::kStatusReady)
            presentUnpairingViewControllerAnimated(false);
        PAIRING_LOG_WARNING("########### Waiting for VR to be ready (View Will Appear)...");
        // One observation is enough: a second would run the handler twice per change.
        if (m_statusObservations.empty())
            observeRegistryStatus();
    }
    // The mode is first taken from the current bounds; later sizes come through
    // viewWillTransitionToSize().
    setModeForSize(view()->bounds().size);
}

void BRVGetStartedViewController::veskRegistryStatusChanged(const Notification& notification)
{
    // Without the status key the optional stays empty. An empty optional is unequal to any value,
    // so the test below treats it as not ready.
    auto status = notification.userInfo.contains(PairedWatchRegistry::kStatusKey)
        ? std::optional<int64_t>(notification.userInfo.at(PairedWatchRegistry::kStatusKey).toInteger())
        : std::nullopt;
    PAIRING_LOG_WARNING("########### VR Status Changed to %s", status ? std::to_string(*status).c_str() : "(null)");
    if (status != static_cast<int64_t>(PairedWatchRegistry::kStatusReady)) {
        presentUnpairingViewControllerAnimated(true);
        return;
    }
    if (m_unpairingVC) {
        PAIRING_LOG_WARNING("########### Dismissing Unpairing UI since VR is Ready");
        auto unpairingView = m_unpairingVC->view();
        double height = view()->bounds().height();
        // The closures own the page's view, so it can slide out and remove itself after
        // m_unpairingVC is reset below. Resetting at once lets a new status present a fresh page
        // during the slide.
        View::animate(
            kUnpairingSlideDuration,
            [unpairingView, height] {
                auto frame = unpairingView->frame();
                frame.origin.y += height;
                unpairingView->setFrame(frame);
            },
            [unpairingView](bool) { unpairingView->removeFromSuperview(); });
        m_unpairingVC.reset();
    }
    // Runs even when no page was up, because create() may have set the busy flag without
    // presenting one.
    m_internalController->getStartedView()->setPairingInfrastructureIsBusy(false);
}

void BRVGetStartedViewController::presentUnpairingViewControllerAnimated(bool animated)
{
    PAIRING_LOG_WARNING("########### Presenting Unpairing UI");
    // Several statuses other than ready can follow one another, and the screen can appear again
    // meanwhile; the page already up is kept and no second one is stacked on it.
    if (m_unpairingVC) {
        PAIRING_LOG_WARNING("########### Error: Unpairing UI is already presented!");
        return;
    }
    m_unpairingVC = std::make_shared<BRVUnpairingViewController>();
    auto unpairingView = m_unpairingVC->view();
    auto normal = view()->bounds();
    // The page starts one welcome-view height below its place: with bounds at y 0 and a height of
    // 667, it moves from y 667 to 0.
    auto below = normal;
    below.origin.y += m_internalController->getStartedView()->bounds().height();
    unpairingView->setFrame(below);
    view()->addSubview(unpairingView);
    auto slideUp = [unpairingView, normal] { unpairingView->setFrame(normal); };
    if (animated)
        View::animate(kUnpairingSlideDuration, slideUp);
    else
        slideUp();
}

// Reached from the view's startChecksPass(). The only button is OK and it has no handler, so the
// user has to tap Start again.
void BRVGetStartedViewController::showConnectivityAlert()
{
    // The platform has no regional variant of the Wi-Fi wording: the key is used as it stands.
    auto alert = AlertController::create(BRVLocalizedString("PAIRING_GET_CONNECTED_ALERT_TITLE"),
        BRVLocalizedString("PAIRING_GET_CONNECTED_ALERT_DETAIL_WIFI"));
    alert->addAction(AlertAction::create(BRVLocalizedString("OK"), AlertActionStyle::Cancel));
    presentViewController(alert, true);
}

// This and userTappedStart() pass the tap on, and drop it if the outer delegate has gone.
void BRVGetStartedViewController::tappedStartInternal()
{
    if (auto delegate = m_getStartedDelegate.lock())
        delegate->tappedStartInternal();
}

void BRVGetStartedViewController::userTappedStart()
{
    if (auto delegate = m_getStartedDelegate.lock())
        delegate->tappedStart();
}

// Only a large screen may rotate, which fits setModeForSize(): a small one stays in mode 0.
unsigned BRVGetStartedViewController::supportedInterfaceOrientations() const
{
    return BRVIsLargeScreen() ? InterfaceOrientationMask::kAll : InterfaceOrientationMask::kPortrait;
}

void BRVGetStartedViewController::viewWillTransitionToSize(Size size)
{
    NavigationController::viewWillTransitionToSize(size);
    // Takes the size passed in and not the view's bounds, so the mode fits the size being moved
    // to.
    setModeForSize(size);
}

void BRVGetStartedViewController::setModeForSize(Size size)
{
    PAIRING_LOG_WARNING("########### {%g, %g}", size.width, size.height);
    // Mode 1 needs both a large screen and a height of at most 415: on a large screen 667 by 375
    // gives 1 and 375 by 667 gives 0.
    m_internalController->getStartedView()->setMode(BRVIsLargeScreen() && size.height <= 415 ? 1 : 0);
}
