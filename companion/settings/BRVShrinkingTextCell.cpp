#include "companion/settings/BRVShrinkingTextCell.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Label.h"

using namespace vyra;

VYRA_REGISTER_CLASS(BRVShrinkingTextCell);

BRVShrinkingTextCell::BRVShrinkingTextCell()
    : ListTableCell(CellType::TitleValue)
{
}

void BRVShrinkingTextCell::layoutSubviews()
{
    // A row without a title shows its text in the value label: both shrink and dim alike.
    for (const auto& label : { textLabel(), detailTextLabel() }) {
        if (!label)
            continue;
        label->setAdjustsFontSizeToFitWidth(true);
        label->setEnabled(false);
        label->setTextColor(listAppearance().altTextColor);
    }
    ListTableCell::layoutSubviews();
}
