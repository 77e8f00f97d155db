/*
 * Checks which settings icon variant each display scale selects, and that a home screen icon is
 * resized to the variant's pixel size with its corners cut.
 */
#include "platform/ui/IconRenderer.h"

#include <gtest/gtest.h>

using namespace vyra;

TEST(IconRendererTest, VariantFollowsTheDisplayScale)
{
    EXPECT_EQ(IconRenderer::settingsIconVariantForScale(1), 58);
    EXPECT_EQ(IconRenderer::settingsIconVariantForScale(2), 58);
    EXPECT_EQ(IconRenderer::settingsIconVariantForScale(3), 59);
}

TEST(IconRendererTest, HomeScreenIconIsTheSquareOfTheScaleWithRoundedCorners)
{
    auto picture = Image::solid(Color::rgb(1, 0, 0), Size { 60, 60 }, 1);
    ASSERT_TRUE(picture);
    auto icon = IconRenderer::homeScreenIcon(*picture, 59, 3);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->scale(), 3);
    // 87 pixels at scale 3 make 29 points a side.
    EXPECT_EQ(icon->pixelWidth(), 87);
    EXPECT_EQ(icon->pixelHeight(), 87);
    EXPECT_EQ(icon->pixelAt(0, 0).alpha, 0) << "the corner is cut away";
    // Column and row 43 are the exact middle of 0 to 86.
    EXPECT_GT(icon->pixelAt(43, 43).alpha, 0.99);
    EXPECT_GT(icon->pixelAt(43, 43).red, 0.99);
}
