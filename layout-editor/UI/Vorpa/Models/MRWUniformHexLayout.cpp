/*
 * Places cells on a uniform pointy-top grid and finds the cell under a point with the inverse
 * formulas.
 */
#include "layout-editor/UI/Vorpa/Models/MRWUniformHexLayout.h"

namespace {
constexpr float kSqrt3 = 1.7320508f;
}

MRWUniformHexLayout::MRWUniformHexLayout(float defaultPixelDiameter)
    : MRWHexLayout(defaultPixelDiameter)
    , m_diameter(defaultPixelDiameter)
    , m_hexSideSize(hexSideSizeWithCenterDiameter(defaultPixelDiameter))
{
}

float MRWUniformHexLayout::hexSideSizeWithCenterDiameter(float diameter)
{
    return static_cast<float>(static_cast<double>(diameter) * 0.5 + 7.5);
}

MRWHexLayoutAttributes MRWUniformHexLayout::layoutAttributesForItemAtHex(MRW::Hex hex) const
{
    float q = static_cast<float>(hex.q), r = static_cast<float>(hex.r);
    MRWHexLayoutAttributes attributes;
    // With a side of 27.5, cell (0, 1) lands at about (23.8, 41.25).
    attributes.x = ((q + 0.5f * r) * kSqrt3) * m_hexSideSize;
    attributes.y = (1.5f * r) * m_hexSideSize;
    attributes.diameter = m_diameter;
    return attributes;
}

MRW::Hex MRWUniformHexLayout::hexAtPoint(vyra::Point point) const
{
    // Solves the placement for q and r: (23.8, 41.25) gives a = 0.866 and c = 1.5, so q = 0 and r
    // = 1. Between centres the results are fractional and roundCube picks the cell. The side must
    // not be zero.
    float a = static_cast<float>(point.x) / m_hexSideSize;
    float c = static_cast<float>(point.y) / m_hexSideSize;
    float q = (a * kSqrt3 - c) / 3.0f;
    float r = c * 0.6666667f;
    float s = -q - r;
    return MRW::roundCube(q, s, r);
}
