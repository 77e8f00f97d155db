/*
 * Runs a four-digit PIN entry as a one-time modal pane and reports the outcome to a delegate. A
 * caller gets the pane from create(), sets a delegate and presents it, which wraps the pane in its
 * own navigation controller. The outcomes arrive through pinWasRefused() and finish(), and both
 * end in dismissAnimatedReasonNotify(), where the delegate hears the reason and then the
 * visibility change. Delegate, presenter and hosting controller are held weakly, so each is locked
 * and checked before use.
 */
#include "companion/setup/pages/passcode/BRVPasscodeViewController.h"

#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TraitCollection.h"

#include <algorithm>
#include <cctype>

using namespace vyra;

// The constructor sets neither the check mode nor the PIN length, so a pane made without this
// function lacks both.
std::shared_ptr<BRVPasscodeViewController> BRVPasscodeViewController::create()
{
    auto pane = std::make_shared<BRVPasscodeViewController>();
    // The check mode, given on an empty group row the way the entry controller reads it.
    auto row = Specifier::groupSpecifierWithIdentifier({});
    row->setProperty(kModeKey, kEntryMode);
    pane->setSpecifier(row);
    pane->setPINLength(kPasscodeLength);
    return pane;
}

std::shared_ptr<NavigationController> BRVPasscodeViewController::makeHostingNavigationController()
{
    auto hosting = NavigationController::createWithRootViewController(self());
    hosting->setDelegate(std::static_pointer_cast<NavigationControllerDelegate>(self()));
    auto bar = hosting->navigationBar();
    bar->setShadowImage(BRVClearPixelImage());
    bar->setBackgroundImage(BRVClearPixelImage(), BarMetrics::Default);
    bar->setTintColor(BRVButtonTintColor());
    return hosting;
}

BRVPasscodeViewController::BRVPasscodeViewController() = default;

std::shared_ptr<BRVPasscodeViewController> BRVPasscodeViewController::self()
{
    return std::static_pointer_cast<BRVPasscodeViewController>(shared_from_this());
}

void BRVPasscodeViewController::loadView()
{
    PinEntryController::loadView();
    view()->setFrame(Screen::mainScreen().bounds());
}

void BRVPasscodeViewController::viewDidLoad()
{
    PinEntryController::viewDidLoad();
    // The keypad's own instruction replaces the entry controller's title.
    setTitle({});
    navigationItem()->setPrompt(BRVLocalizedStringWithProductName("SECURE_PIN_INSTRUCT"));
}

unsigned BRVPasscodeViewController::supportedInterfaceOrientations() const
{
    return InterfaceOrientationMask::kPortrait;
}

unsigned BRVPasscodeViewController::navigationControllerSupportedInterfaceOrientations(NavigationController&)
{
    return InterfaceOrientationMask::kPortrait;
}

// With no delegate, or one that gives no answer, the cancel button stays.
bool BRVPasscodeViewController::shouldShowCancelButton()
{
    auto delegate = this->delegate();
    auto answer = delegate ? delegate->shouldShowCancelButtonForPasscodeViewController(*this) : std::nullopt;
    return answer.value_or(true);
}

void BRVPasscodeViewController::presentPasscodeViewWithParentViewControllerAnimated(
    const std::shared_ptr<ViewController>& parent, bool)
{
    // Shown once: a pane that is or was on screen is not shown again.
    if (!parent || m_wasPresented)
        return;
    // Set before presenting and not cleared by the dismissal, so a second call is ignored both
    // during the animation and after the pane has closed.
    m_wasPresented = true;
    auto hosting = makeHostingNavigationController();
    // The member is weak; the local variable keeps the hosting controller alive until the parent
    // has taken it.
    m_hostingNavigationController = hosting;
    m_presentorViewController = parent;
    // The bar items are the entry controller's, made when its view loads.
    loadViewIfNeeded();
    navigationItem()->setHidesBackButton(true);
    if (!shouldShowCancelButton()) {
        navigationItem()->setLeftBarButtonItem(nullptr);
        navigationItem()->setRightBarButtonItem(nullptr);
    }
    std::weak_ptr<BRVPasscodeViewController> weak = self();
    parent->presentViewController(hosting, true, [weak] {
        auto pane = weak.lock();
        if (!pane)
            return;
        // Visibility is set only when the presentation has completed, so it is still false while
        // the pane animates in.
        pane->m_passcodeViewVisible = true;
        if (auto delegate = pane->delegate())
            delegate->passcodeViewControllerPasscodeViewIsVisible(*pane, true);
    });
}

void BRVPasscodeViewController::dismissPasscodeViewAnimatedReason(bool animated, BRVPasscodeDismissalReason reason)
{
    dismissAnimatedReasonNotify(animated, reason, false);
}

void BRVPasscodeViewController::dismissAnimatedReasonNotify(
    bool animated, BRVPasscodeDismissalReason reason, bool notify)
{
    // The presenter is set on presenting and cleared when a dismissal completes, so a pane that
    // was not presented, or has already closed, stops here.
    auto presentor = m_presentorViewController.lock();
    if (!presentor)
        return;
    // Kept alive through the dismissal: the hosting controller, which holds the pane, is dropped on the way.
    auto pane = self();
    presentor->dismissViewController(animated, [pane, reason, notify] {
        if (auto hosting = pane->m_hostingNavigationController.lock())
            hosting->setDelegate({});
        pane->m_hostingNavigationController.reset();
        // The order matters to the delegate: it hears the reason while the presenter is still set
        // and isPasscodeViewVisible() is still true, and the visibility change after both are
        // cleared. The hosting controller is already cleared at both calls.
        auto delegate = pane->delegate();
        if (notify && delegate)
            delegate->passcodeViewControllerWasDismissedWithReason(*pane, reason);
        pane->m_presentorViewController.reset();
        pane->m_passcodeViewVisible = false;
        if (delegate)
            delegate->passcodeViewControllerPasscodeViewIsVisible(*pane, false);
    });
}

bool BRVPasscodeViewController::isAcceptablePIN(const std::string& pin) const
{
    // "0000" passes, "123" and "12a4" do not. The lambda takes unsigned char because isdigit() is
    // undefined for negative char values.
    return pin.size() == kPasscodeLength
        && std::all_of(pin.begin(), pin.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool BRVPasscodeViewController::isCorrectPIN(const std::string& pin) const
{
    auto delegate = this->delegate();
    auto* pane = const_cast<BRVPasscodeViewController*>(this);
    auto answer = delegate ? delegate->passcodeViewControllerPasscodeIsCorrect(*pane, pin) : std::nullopt;
    // No delegate or no answer counts as a wrong PIN, so an unanswered check refuses the entry.
    return answer.value_or(false);
}

void BRVPasscodeViewController::pinWasRefused()
{
    markFinished();
    dismissAnimatedReasonNotify(true, BRVPasscodeDismissalReasonRefused, true);
}

void BRVPasscodeViewController::finish(bool accepted)
{
    markFinished();
    if (!accepted) {
        dismissAnimatedReasonNotify(true, BRVPasscodeDismissalReasonCancelled, true);
        return;
    }
    // create() selects check mode, so an accepted PIN on such a pane ends here. In modes other
    // than check and remove, the delegate is first handed the passcode that setPIN() stored, and
    // the dismissal then carries the passcode-set reason.
    if (mode() == kCheckPIN || mode() == kRemovePIN) {
        dismissAnimatedReasonNotify(true, BRVPasscodeDismissalReasonAccepted, true);
        return;
    }
    if (auto delegate = this->delegate())
        delegate->passcodeViewControllerDidFinishSettingUpPasscode(*this, m_passcode);
    dismissAnimatedReasonNotify(true, BRVPasscodeDismissalReasonPasscodeSet, true);
}
