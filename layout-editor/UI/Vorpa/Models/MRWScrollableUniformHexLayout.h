#pragma once

#include "layout-editor/UI/Vorpa/Models/MRWUniformHexLayout.h"

// The uniform grid seen through the content offset: raising the offset moves the icons towards smaller
// coordinates, and the cell under a point is the unshifted cell under point + offset.
class MRWScrollableUniformHexLayout : public MRWUniformHexLayout {
public:
    using MRWUniformHexLayout::MRWUniformHexLayout;
    std::string className() const override { return "MRWScrollableUniformHexLayout"; }

    MRWHexLayoutAttributes layoutAttributesForItemAtHex(MRW::Hex hex) const override;
    MRW::Hex hexAtPoint(vyra::Point point) const override;
};
