/*
 * Checks that a three-ring controller animates its percentages on a clock the test drives, and
 * that its snapshot draws rings of the expected size and colour. Each test sets up a
 * TaskEnvironment first, then a 74-point controller whose view is loaded before values are set.
 * The first test reads the values back as time advances; the second samples single pixels through
 * colorAt.
 */
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ActivityRingsKit/ActivityRingsViewController.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vyra;

namespace {

// The snapshot's colour at a point (in points).
Color colorAt(const Image& image, double x, double y)
{
    // pixelAt takes whole pixels, so points are multiplied by the image's scale and truncated: 0.5
    // points at scale 2 is pixel 1.
    return image.pixelAt(static_cast<int>(x * image.scale()), static_cast<int>(y * image.scale()));
}

}

TEST(ActivityRingsViewControllerTest, PercentagesAnimateOnTheClockAndPauseWhereTheyAre)
{
    vyra::testing::TaskEnvironment env;
    auto rings = ActivityRingsViewController::createPhoneThreeRingController(74);
    rings->loadViewIfNeeded();
    EXPECT_EQ(rings->displayedPercentages(), (std::vector<double> { 0, 0, 0 }));
    rings->setPercentagesAnimated({ 0.5, 1.0, 2.0 }, true);
    EXPECT_TRUE(rings->isAnimating());
    env.advance(0.5);
    auto halfway = rings->displayedPercentages();
    EXPECT_GT(halfway[2], 1.0);
    EXPECT_LT(halfway[2], 2.0);
    EXPECT_GT(halfway[0], 0.25) << "eased out: more than half the way at half the time";

    rings->setPaused(true);
    env.advance(5);
    EXPECT_EQ(rings->displayedPercentages(), halfway);
    rings->setPaused(false);
    // The five paused seconds do not count. The running time is 0.5 + 0.25 = 0.75 seconds here and
    // 1.25 after the next step, so the animation has to end between the two.
    env.advance(0.25);
    EXPECT_TRUE(rings->isAnimating());
    env.advance(0.5);
    EXPECT_FALSE(rings->isAnimating());
    EXPECT_EQ(rings->displayedPercentages(), (std::vector<double> { 0.5, 1.0, 2.0 }));

    rings->setPercentagesAnimated({ ActivityRingGroup::kNoRingValue, 0, 0.1 }, false);
    EXPECT_EQ(rings->displayedPercentages(), (std::vector<double> { ActivityRingGroup::kNoRingValue, 0, 0.1 }));
}

TEST(ActivityRingsViewControllerTest, SnapshotDrawsTheRingsWithATrackForTheNoRingValue)
{
    vyra::testing::TaskEnvironment env;
    auto rings = ActivityRingsViewController::createPhoneThreeRingController(74);
    rings->loadViewIfNeeded();
    rings->setPercentagesAnimated({ ActivityRingGroup::kNoRingValue, 0.25, 1.0 }, false);
    auto image = rings->snapshot();
    ASSERT_TRUE(image);
    double size = rings->view()->frame().width();
    EXPECT_EQ(image->size().width, size);
    double center = size / 2;
    double thickness = 74 / 8.8;
    EXPECT_NEAR(size, 74, 1e-9);
    // Around and inside the rings the picture is transparent; the full move ring (outermost) is its colour
    // all round; the stand ring with the no-ring value shows its track alone, fainter than its colour.
    auto behind = colorAt(*image, 0.5, 0.5);
    EXPECT_NEAR(behind.alpha, 0, 1e-9);
    EXPECT_EQ(colorAt(*image, center, center), behind);
    // With a thickness of 74 / 8.8, about 8.41, the innermost centre line has radius 12.61, and
    // each ring further out adds 10.09, a thickness plus a gap of a fifth of it. Two steps give
    // 32.80, and half a thickness more reaches 37, the picture's edge.
    double outer = thickness * 1.5 + 2 * (thickness + thickness / 5);
    auto move = ActivityMetricColors::move().ring;
    for (auto [dx, dy] : { std::pair { 0.0, outer }, { outer, 0.0 }, { 0.0, -outer }, { -outer, 0.0 } }) {
        auto c = colorAt(*image, center + dx, center + dy);
        EXPECT_NEAR(c.red, move.red, 0.02);
        EXPECT_NEAR(c.green, move.green, 0.02);
    }
    auto track = colorAt(*image, center, center + thickness * 1.5);
    EXPECT_NE(track, behind);
    EXPECT_NEAR(track.alpha, 0.25, 0.02) << "a quarter-strength cyan";
}
