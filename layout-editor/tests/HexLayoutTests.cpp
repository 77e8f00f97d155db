/*
 * Checks the conversion between hex cells and points, first for the fixed layout and then for the
 * scrolling one. The fixed layout puts cell (0, 0) at the origin and derives its spacing from the
 * icon diameter. The scrolling layout subtracts its content offset when giving a centre and adds
 * it back when looking up a cell, so both directions must use the same offset to agree.
 */
#include "layout-editor/UI/Vorpa/Models/MRWScrollableUniformHexLayout.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(HexLayoutTests, UniformCentresAndBackForTheDefaultDiameter)
{
    struct Case {
        MRW::Hex hex;
        float x, y;
    };
    // With side 27.5, x is 27.5 times the square root of 3 times (q + r / 2), and y is 1.5 times
    // 27.5 times r. For (0, -2) that gives -47.631397 and -82.5.
    const Case cases[] = {
        { { 0, 0 }, 0, 0 },
        { { 1, 0 }, 47.631397f, 0 },
        { { 0, 1 }, 23.815699f, 41.25f },
        { { -1, 1 }, -23.815699f, 41.25f },
        { { 0, -2 }, -47.631397f, -82.5f },
    };
    MRWUniformHexLayout layout;
    EXPECT_FLOAT_EQ(layout.hexSideSize(), 27.5f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex.toString());
        auto attributes = layout.layoutAttributesForItemAtHex(c.hex);
        EXPECT_FLOAT_EQ(attributes.x, c.x);
        EXPECT_FLOAT_EQ(attributes.y, c.y);
        EXPECT_FLOAT_EQ(attributes.diameter, 40);
        // Feeding the centre back must return the same cell, which ties the two conversions
        // together.
        EXPECT_EQ(layout.hexAtPoint({ attributes.x, attributes.y }), c.hex);
    }
}

TEST(HexLayoutTests, TheCornerAboveTheCentreCellSplitsTheRows)
{
    MRWUniformHexLayout layout(40);
    // The corner lies one side length, 27.5, from the centre, so these points fall just inside and
    // just outside the cell.
    EXPECT_EQ(layout.hexAtPoint({ 0, 27.4 }), (MRW::Hex { 0, 0 }));
    EXPECT_EQ(layout.hexAtPoint({ 0, 27.6 }), (MRW::Hex { 0, 1 }));
}

TEST(HexLayoutTests, SideSizeFollowsTheCentreDiameter)
{
    // The side is half the diameter plus 7.5: 40 gives 27.5, and 0 still gives 7.5.
    EXPECT_FLOAT_EQ(MRWUniformHexLayout::hexSideSizeWithCenterDiameter(40), 27.5f);
    EXPECT_FLOAT_EQ(MRWUniformHexLayout::hexSideSizeWithCenterDiameter(0), 7.5f);
    MRWUniformHexLayout layout(60);
    EXPECT_FLOAT_EQ(layout.hexSideSize(), 37.5f);
    EXPECT_FLOAT_EQ(layout.defaultPixelDiameter(), 60);
}

TEST(HexLayoutTests, PlainLayoutHasNoGeometry)
{
    MRWHexLayout layout;
    EXPECT_FLOAT_EQ(layout.defaultPixelDiameter(), 40);
    // The base layout answers with the centre cell wherever the point lies.
    for (vyra::Point p : { vyra::Point { 0, 0 }, vyra::Point { 500, -300 }, vyra::Point { -47.6, 41.25 } })
        EXPECT_EQ(layout.hexAtPoint(p), (MRW::Hex { 0, 0 }));
    EXPECT_EQ(layout.centeredHex(), (MRW::Hex { 0, 0 }));
    EXPECT_EQ(layout.layoutAttributesForItemAtHex({ 3, -1 }), MRWHexLayoutAttributes {});
}

TEST(HexLayoutTests, ScrollingShiftsCentresAndLookups)
{
    MRWScrollableUniformHexLayout layout(40);
    layout.setContentOffset({ 10, 0 });
    auto centre = layout.layoutAttributesForItemAtHex({ 0, 0 });
    EXPECT_FLOAT_EQ(centre.x, -10);
    EXPECT_FLOAT_EQ(centre.y, 0);
    EXPECT_EQ(layout.hexAtPoint({ -10, 0 }), (MRW::Hex { 0, 0 }));
    EXPECT_EQ(layout.centeredHex(), (MRW::Hex { 0, 0 }));

    // Scrolled one cell to the right, the field's centre shows (1, 0).
    layout.setContentOffset({ 47.631397, 0 });
    EXPECT_EQ(layout.centeredHex(), (MRW::Hex { 1, 0 }));
    auto right = layout.layoutAttributesForItemAtHex({ 1, 0 });
    // A tolerance is needed because the cell centre and the typed offset are rounded differently
    // and need not cancel exactly.
    EXPECT_NEAR(right.x, 0, 1e-5);
    EXPECT_EQ(layout.scrolledPointFromContentPoint({ 50, 5 }).y, 5);
    EXPECT_FLOAT_EQ(static_cast<float>(layout.contentPointFromScrolledPoint({ 0, 0 }).x), 47.631397f);
}

TEST(HexLayoutTests, KeepsTargetAndPercent)
{
    MRWScrollableUniformHexLayout layout;
    EXPECT_EQ(layout.targetHex(), (MRW::Hex { 0, 0 }));
    layout.setTargetHex({ 2, -1 });
    layout.setPercentComplete(0.5f);
    EXPECT_EQ(layout.targetHex(), (MRW::Hex { 2, -1 }));
    EXPECT_FLOAT_EQ(layout.percentComplete(), 0.5f);
}

TEST(HexLayoutTests, DescriptionFramesTheDefaultOne)
{
    MRWScrollableUniformHexLayout fresh;
    EXPECT_TRUE(std::regex_match(fresh.description(),
        std::regex(R"(<<MRWScrollableUniformHexLayout: 0x[0-9a-f]+> 0\.00% offset:\{0\.00,0\.00\}>)")))
        << fresh.description();
    fresh.setPercentComplete(0.5f);
    fresh.setContentOffset({ 10, -2.5 });
    // The value is printed as the stored fraction, not multiplied by 100, so 0.5 reads as 0.50%.
    EXPECT_NE(fresh.description().find(" 0.50% offset:{10.00,-2.50}>"), std::string::npos) << fresh.description();
}

}
