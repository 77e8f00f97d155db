/*
 * Restyles a button cell on each layout pass, after the base class has laid it out, so that the
 * left alignment and the destructive colour have the last word.
 */
#include "companion/settings/BRVLeftAlignedDeleteButtonCell.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Label.h"

using namespace vyra;

VYRA_REGISTER_CLASS(BRVLeftAlignedDeleteButtonCell);

BRVLeftAlignedDeleteButtonCell::BRVLeftAlignedDeleteButtonCell()
    : ListTableCell(CellType::Button, TableViewCellStyle::Default, "BRVLeftAlignedDeleteButtonCell")
{
}

void BRVLeftAlignedDeleteButtonCell::layoutSubviews()
{
    ListTableCell::layoutSubviews();
    auto label = textLabel();
    label->setTextAlignment(TextAlignment::Left);
    // A cell without a row counts as enabled and is coloured too.
    auto row = specifier();
    // A disabled button keeps the list's dimmed text.
    if (row && !row->enabled())
        return;
    label->setTextColor(CompanionPalette::destructiveColor());
    label->setHighlightedTextColor(CompanionPalette::destructiveColor());
}
