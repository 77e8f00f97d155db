/*
 * Shows the blocking start-up screens over the split view and takes them down again. Each gate
 * hands its work to onMain, which queues it on the main queue and holds it back while another
 * screen is being dismissed. The segue override records which screen went up, and presentNotice
 * uses that name to tell a repeat from a replacement. Two of the unwinds also leave a follow-up
 * task, which runs when the root next appears.
 */
#include "feedback/ui/PLXRootSplitViewController.h"

#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/store/PLXData.h"
#include "feedback/ui/PLXLoginFlowViewController.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

VYRA_REGISTER_CLASS(PLXRootSplitViewController);

PLXRootSplitViewController::~PLXRootSplitViewController() = default;

const vyra::MethodTable& PLXRootSplitViewController::classMethodTable()
{
    // Built once, on the first call, and shared by all instances.
    static const vyra::MethodTable table = [] {
        vyra::MethodTable t("PLXRootSplitViewController");
        t.add("unwindLoginFlow:", &PLXRootSplitViewController::unwindLoginFlow);
        t.add("unwindToOutdatedVersion:", &PLXRootSplitViewController::unwindToOutdatedVersion);
        t.add("unwindToNonParticipant:", &PLXRootSplitViewController::unwindToNonParticipant);
        return t;
    }();
    return table;
}

// The work is queued even if the caller is already on the main queue, so a gate has not acted yet
// when its call returns. The root is held weakly, and the work is dropped if it is gone by then.
void PLXRootSplitViewController::onMain(std::function<void(PLXRootSplitViewController&)> work, double delay)
{
    auto weakSelf = weakAs<PLXRootSplitViewController>();
    auto task = [weakSelf, work = std::move(work)]() mutable {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // A screen still on its way out (a sign-out from a notice, an unwind) is waited for: the gate then
        // finds the root free.
        auto presented = self->presentedViewController();
        // Waiting re-queues the work every 0.05 s and leaves the main queue free in between: a
        // dismissal of 0.3 s takes about six rounds.
        if (presented && presented->isBeingDismissed()) {
            self->onMain(std::move(work), kDismissalPollInterval);
            return;
        }
        work(*self);
    };
    if (delay > 0)
        vyra::TaskQueues::main()->asyncAfter(delay, std::move(task));
    else
        vyra::TaskQueues::main()->async(std::move(task));
}

void PLXRootSplitViewController::viewDidLoad()
{
    SplitViewController::viewDidLoad();
    auto& center = PLXData::sharedInstance()->notificationCenter();
    auto weakSelf = weakAs<PLXRootSplitViewController>();
    m_logOutToken = center.observe(PLXUserDidLogOut, [weakSelf](const vyra::Notification&) {
        if (auto self = weakSelf.lock())
            self->displayLoginSplash();
    });
    m_noProjectsToken = center.observe(PLXUserNoProjects, [weakSelf](const vyra::Notification&) {
        if (auto self = weakSelf.lock())
            self->displayNonParticipant();
    });
}

void PLXRootSplitViewController::viewWillAppear(bool animated)
{
    SplitViewController::viewWillAppear(animated);
    if (!m_performOnAppear)
        return;
    // Taken out and cleared before it runs, so one appearance uses it up and a task stored during
    // the run is kept. A moved-from std::function may still hold something, hence the explicit
    // nullptr.
    auto task = std::move(m_performOnAppear);
    m_performOnAppear = nullptr;
    task();
}

void PLXRootSplitViewController::clearBlockingUI()
{
    onMain([](PLXRootSplitViewController& self) {
        if (!self.presentedViewController())
            return;
        self.dismissViewController(true);
        self.m_presentedSegueName.reset();
    });
}

void PLXRootSplitViewController::displayLoginSplash()
{
    onMain([](PLXRootSplitViewController& self) {
        // Set before the segue, because prepareForSegueSender reads it to tell the flow what to
        // show.
        self.m_pendingStartupUI = kLoginFlag;
        (void)self.performSegueWithIdentifierSender(kLoginFlowSegue, nullptr);
    });
}

void PLXRootSplitViewController::displayNonParticipant()
{
    onMain([](PLXRootSplitViewController& self) {
        (void)self.performSegueWithIdentifierSender(kNonParticipantSegue, nullptr);
    });
}

void PLXRootSplitViewController::presentConnectionErrorUI()
{
    presentNotice(kConnectivityErrorSegue);
}

void PLXRootSplitViewController::presentVersionOutdatedUI()
{
    presentNotice(kVersionOutdatedSegue);
}

// With nothing up the notice is shown, with the same notice up it stays, and any other screen is
// dismissed first. Repeated connection errors thus leave one notice standing.
void PLXRootSplitViewController::presentNotice(const char* segue)
{
    std::string identifier = segue;
    onMain([identifier](PLXRootSplitViewController& self) {
        if (!self.presentedViewController()) {
            (void)self.performSegueWithIdentifierSender(identifier, nullptr);
            return;
        }
        // An empty name never equals the identifier, so a screen without a recorded segue is
        // replaced as well.
        if (self.m_presentedSegueName == identifier)
            return;
        auto weakSelf = self.weakAs<PLXRootSplitViewController>();
        // The segue goes in the completion, once the old screen has made room on the root.
        self.dismissViewController(true, [weakSelf, identifier] {
            if (auto root = weakSelf.lock())
                (void)root->performSegueWithIdentifierSender(identifier, nullptr);
        });
    });
}

void PLXRootSplitViewController::presentStartupUI(uint64_t startupFlags)
{
    // The two flags make a mask of 6. A value of 1 gives 0 and opens nothing; 3 gives 2 and goes
    // on, and the flow then receives the full 3.
    if (!(startupFlags & (kLegalAgreementFlag | kLoginFlag)))
        return;
    onMain([startupFlags](PLXRootSplitViewController& self) {
        // A screen already up keeps its place, and these flags are not kept for later.
        if (self.presentedViewController())
            return;
        self.m_pendingStartupUI = startupFlags;
        (void)self.performSegueWithIdentifierSender(kLoginFlowSegue, nullptr);
    });
}

void PLXRootSplitViewController::resetViewControllers()
{
    auto columns = viewControllers();
    if (columns.empty())
        return;
    auto primary = std::dynamic_pointer_cast<vyra::NavigationController>(columns.front());
    if (primary)
        primary->popToRootViewControllerAnimated(false);
    if (columns.size() < 2 || !storyboard())
        return;
    // If the scene can't be made the old detail stays, although the primary has already been
    // popped.
    auto empty = storyboard()->instantiateViewControllerWithIdentifier(kEmptyStackScene);
    if (!empty)
        return;
    setViewControllers({ columns.front(), empty.value() });
}

void PLXRootSplitViewController::unwindLoginFlow(const std::shared_ptr<vyra::Object>&)
{
    m_presentedSegueName.reset();
}

void PLXRootSplitViewController::unwindToOutdatedVersion(const std::shared_ptr<vyra::Object>&)
{
    m_presentedSegueName.reset();
    auto weakSelf = weakAs<PLXRootSplitViewController>();
    // Left for viewWillAppear, since the flow is still on its way out during the unwind. The root
    // stores this closure itself, so a strong capture would be a cycle that keeps it alive.
    m_performOnAppear = [weakSelf] {
        if (auto self = weakSelf.lock())
            self->presentVersionOutdatedUI();
    };
}

void PLXRootSplitViewController::unwindToNonParticipant(const std::shared_ptr<vyra::Object>&)
{
    m_presentedSegueName.reset();
    auto weakSelf = weakAs<PLXRootSplitViewController>();
    m_performOnAppear = [weakSelf] {
        if (auto self = weakSelf.lock())
            self->displayNonParticipant();
    };
}

vyra::Status PLXRootSplitViewController::performSegueWithIdentifierSender(
    const std::string& identifier, const std::shared_ptr<vyra::Object>& sender)
{
    auto status = SplitViewController::performSegueWithIdentifierSender(identifier, sender);
    // A segue that fails leaves the recorded name as it was.
    if (status.ok())
        m_presentedSegueName = identifier;
    return status;
}

void PLXRootSplitViewController::prepareForSegueSender(
    vyra::StoryboardSegue& segue, const std::shared_ptr<vyra::Object>&)
{
    if (segue.identifier() != kLoginFlowSegue)
        return;
    if (auto flow = std::dynamic_pointer_cast<PLXLoginFlowViewController>(segue.destinationViewController()))
        flow->setPendingUI(m_pendingStartupUI);
    // Cleared once handed over, so a later sign-in flow does not start with old flags. Other
    // segues return above and leave them pending.
    m_pendingStartupUI = 0;
}
