/*
 * Hosts a selection view that offers the restore-or-new choice and the wrist choice, and turns the
 * answers into the next step of the setup flow. The page acts as that view's delegate and passes
 * each final answer to its own delegate, either plainly done or with the class name of the page to
 * run next. Meanwhile it swaps the left bar button, so that back means either a step within the
 * page or the reset prompt.
 */
#include "companion/setup/pages/wrist/BRVGandleWristSelectionController.h"

#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVResetGandlePrompt.h"
#include "platform/runtime/PairingLog.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

using namespace vyra;

BRV_REGISTER_GANDLE_CONTROLLER(BRVGandleWristSelectionController, "");

BRVGandleWristSelectionController::BRVGandleWristSelectionController()
    : m_wristSelectionView(BRVMakeWristPageSelectionView({}))
{
    // Not animated, since this is the starting mode and the view isn't on screen yet.
    m_wristSelectionView->setModeAnimated(BRVWristPageSelectionView::kModeRestoreOrNew, false);
}

std::shared_ptr<BRVGandleController> BRVGandleWristSelectionController::self()
{
    return std::static_pointer_cast<BRVGandleWristSelectionController>(shared_from_this());
}

void BRVGandleWristSelectionController::viewDidLoad()
{
    // Set here because shared_from_this can't be used in the constructor, before a shared_ptr owns
    // the object.
    m_wristSelectionView->setDelegate(std::static_pointer_cast<BRVGandleWristSelectionController>(shared_from_this()));
    view()->addSubview(m_wristSelectionView->view());
    updateLayout();
}

void BRVGandleWristSelectionController::viewWillAppear(bool)
{
    // Runs at each appearance, so the choices take input again when the user comes back to this
    // page.
    m_wristSelectionView->setEnabled(true);
}

void BRVGandleWristSelectionController::updateLayout()
{
    m_wristSelectionView->view()->setFrame(view()->bounds());
}

void BRVGandleWristSelectionController::donePickedLeftArm(bool left)
{
    auto delegate = this->delegate();
    if (!delegate)
        return;
    // A left wrist leaves the next page to the delegate; a right wrist asks for the crown page by
    // name first.
    if (left)
        delegate->gandleControllerDone(self());
    else
        delegate->gandleControllerDoneNextControllerClass(self(), "BRVCrownOrientationChoiceViewController");
}

void BRVGandleWristSelectionController::proceedToRestore()
{
    if (auto delegate = this->delegate())
        delegate->gandleControllerDoneNextControllerClass(self(), "BRVRestoreSelectionViewController");
}

// Changes only the back button, which now leads to returnToRestoreChoice; the view's mode isn't
// touched here.
void BRVGandleWristSelectionController::selectedRestoreChoice()
{
    std::weak_ptr<BRVGandleWristSelectionController> weak
        = std::static_pointer_cast<BRVGandleWristSelectionController>(shared_from_this());
    navigationItem()->setLeftBarButtonItem(BRVWristPageSelectionView::fakeBackButtonItem(shared_from_this(),
                                               [weak] {
                                                   if (auto self = weak.lock())
                                                       self->returnToRestoreChoice();
                                               }),
        true);
}

void BRVGandleWristSelectionController::returnToRestoreChoice()
{
    std::weak_ptr<BRVGandleWristSelectionController> weak
        = std::static_pointer_cast<BRVGandleWristSelectionController>(shared_from_this());
    // The button that led here is replaced by one that calls back(), so the next press brings up
    // the reset prompt instead of switching the mode again.
    navigationItem()->setLeftBarButtonItem(BRVWristPageSelectionView::fakeBackButtonItem(shared_from_this(),
                                               [weak] {
                                                   if (auto self = weak.lock())
                                                       self->back();
                                               }),
        true);
    // From kModeWrist the view goes to kModeRestoreOrNew, and from any other mode to kModeWrist.
    auto mode = m_wristSelectionView->mode();
    m_wristSelectionView->setMode(mode == BRVWristPageSelectionView::kModeWrist
            ? BRVWristPageSelectionView::kModeRestoreOrNew
            : BRVWristPageSelectionView::kModeWrist);
}

void BRVGandleWristSelectionController::back()
{
    // Only presents the prompt over this page; nothing is reported to the delegate here.
    BRVPresentResetGandlePrompt(std::static_pointer_cast<ViewController>(shared_from_this()));
}
