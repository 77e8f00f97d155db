/*
 * Subtracts the content offset from each cell's uniform position and undoes that shift before a
 * lookup, so that placing and finding a cell stay inverse.
 */
#include "layout-editor/UI/Vorpa/Models/MRWScrollableUniformHexLayout.h"

MRWHexLayoutAttributes MRWScrollableUniformHexLayout::layoutAttributesForItemAtHex(MRW::Hex hex) const
{
    auto attributes = MRWUniformHexLayout::layoutAttributesForItemAtHex(hex);
    attributes.x -= static_cast<float>(contentOffset().x);
    attributes.y -= static_cast<float>(contentOffset().y);
    return attributes;
}

MRW::Hex MRWScrollableUniformHexLayout::hexAtPoint(vyra::Point point) const
{
    return MRWUniformHexLayout::hexAtPoint(contentPointFromScrolledPoint(point));
}
