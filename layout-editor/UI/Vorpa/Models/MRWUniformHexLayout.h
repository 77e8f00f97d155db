#pragma once

#include "layout-editor/UI/Vorpa/Models/MRWHexLayout.h"

// Pointy-top cells of one size: cell (q, r) is centred at ((q + r/2)·√3·side, 1.5·r·side), side being the
// distance from a cell's centre to its corners (27.5 for 40-point icons).
class MRWUniformHexLayout : public MRWHexLayout {
public:
    MRWUniformHexLayout()
        : MRWUniformHexLayout(kDefaultPixelDiameter)
    {
    }
    explicit MRWUniformHexLayout(float defaultPixelDiameter);
    std::string className() const override { return "MRWUniformHexLayout"; }

    static float hexSideSizeWithCenterDiameter(float diameter);

    float diameter() const { return m_diameter; }
    float hexSideSize() const { return m_hexSideSize; }
    void setHexSideSize(float side) { m_hexSideSize = side; }

    MRWHexLayoutAttributes layoutAttributesForItemAtHex(MRW::Hex hex) const override;
    MRW::Hex hexAtPoint(vyra::Point point) const override;

private:
    float m_diameter;
    float m_hexSideSize;
};
