/*
 * Keeps the wrapping width of the notice's two labels equal to the width that layout gave them, so
 * their text breaks into lines that fit after a rotation or resize.
 */
#include "feedback/ui/PLXSimpleTextNoticeController.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Label.h"

VYRA_REGISTER_CLASS(PLXSimpleTextNoticeController);

const vyra::MethodTable& PLXSimpleTextNoticeController::classMethodTable()
{
    static const vyra::MethodTable table = [] {
        vyra::MethodTable t("PLXSimpleTextNoticeController");
        t.addOutlet("titleLabel", &PLXSimpleTextNoticeController::m_titleLabel);
        t.addOutlet("subtitleLabel", &PLXSimpleTextNoticeController::m_subtitleLabel);
        return t;
    }();
    return table;
}

void PLXSimpleTextNoticeController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    bool changed = false;
    for (auto& label : { titleLabel(), subtitleLabel() }) {
        // An unconnected label is skipped. The exact comparison works because the value was copied
        // from the frame: a label at 280 is set to 280 once and then left alone.
        if (!label || label->preferredMaxLayoutWidth() == label->frame().width())
            continue;
        label->setPreferredMaxLayoutWidth(label->frame().width());
        changed = true;
    }
    // Laid out again only when a width changed, so the second pass ends the loop.
    if (changed)
        view()->layoutIfNeeded();
}
