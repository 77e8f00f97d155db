/*
 * Fills the row through the base class as a title with a value, then settles its image and detail
 * colour.
 */
#include "platform/ui/ListUsageCell.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace vyra {

VYRA_REGISTER_CLASS(ListUsageCell);

ListUsageCell::ListUsageCell()
    : ListTableCell(CellType::TitleValue)
{
}

void ListUsageCell::refreshCellContentsWithSpecifier(const SpecifierPtr& specifier, const Value& value)
{
    ListTableCell::refreshCellContentsWithSpecifier(specifier, value);
    if (!specifier)
        return;
    auto icon = specifier->icon();
    // Must follow the base refresh, which clears the image when the row has no icon.
    imageView()->setImage(icon ? icon : Image::blank({ kIconSide, kIconSide }));
    if (auto detail = detailTextLabel())
        detail->setTextColor(listAppearance().altTextColor);
}

}
