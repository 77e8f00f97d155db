/*
 * Presents the sheet and puts Cancel and Done on its first page, both of which just dismiss it
 * unless a subclass overrides them.
 */
#include "platform/ui/SetupSheetController.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

namespace vyra {

void SetupSheetController::showFrom(ViewController& presenter)
{
    // The flag keeps a second showing from building the pages again. Buttons come after
    // setupController() because they need the page it pushes; with no page, none are installed.
    if (!m_setUp) {
        m_setUp = true;
        setupController();
        installButtons();
    }
    presenter.presentViewController(std::static_pointer_cast<ViewController>(shared_from_this()), true);
}

void SetupSheetController::installButtons()
{
    auto first = viewControllers().empty() ? nullptr : viewControllers().front();
    if (!first)
        return;
    // The sheet owns the page that holds these buttons, so a strong capture would form a cycle and
    // keep the sheet alive.
    std::weak_ptr<SetupSheetController> weakSelf = std::static_pointer_cast<SetupSheetController>(shared_from_this());
    first->navigationItem()->setLeftBarButtonItem(
        std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel, [weakSelf](BarButtonItem&) {
            if (auto self = weakSelf.lock())
                self->cancel();
        }));
    first->navigationItem()->setRightBarButtonItem(
        std::make_shared<BarButtonItem>(BarButtonSystemItem::Done, [weakSelf](BarButtonItem&) {
            if (auto self = weakSelf.lock())
                self->commit();
        }));
}

void SetupSheetController::commit()
{
    dismissViewController(true);
}

void SetupSheetController::cancel()
{
    dismissViewController(true);
}

}
