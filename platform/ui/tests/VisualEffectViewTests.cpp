/*
 * Renders small view trees to images and checks the blur view by the brightness of single pixels.
 * One test puts a blur over the right half of a striped backdrop and compares neighbouring pixels
 * inside and outside it. The other renders the blur as the root view, so a subview drawn on it can
 * be checked without a backdrop, and then compares the tints of two styles.
 */
#include "platform/ui/Label.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/VisualEffectView.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vyra;

namespace {

// Black and white stripes one point wide, half covered by a light blur.
std::shared_ptr<View> stripesWithBlur(double scale, ImagePtr& image)
{
    auto root = std::make_shared<View>(Rect { 0, 0, 80, 40 });
    root->setBackgroundColor(Color::whiteColor());
    for (int x = 0; x < 80; x += 2) {
        auto stripe = std::make_shared<View>(Rect { double(x), 0, 1, 40 });
        stripe->setBackgroundColor(Color::black());
        root->addSubview(stripe);
    }
    auto blur = std::make_shared<VisualEffectView>(BlurEffectStyle::Light, Rect { 40, 0, 40, 40 });
    // Added after the stripes, so that they lie behind it.
    root->addSubview(blur);
    image = ViewRenderer::renderImage(*root, scale);
    return blur;
}

double luma(const Color& c)
{
    return 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
}

}

TEST(VisualEffectViewTest, BlursAndLightensWhatLiesBehindOnly)
{
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        ImagePtr image;
        auto blur = stripesWithBlur(scale, image);
        ASSERT_TRUE(image);
        // Takes points and truncates to pixels: x = 10.5 gives pixel 10 at scale 1 and pixel 21 at
        // scale 2, both inside the black stripe from 10 to 11.
        auto px = [&](double x, double y) { return luma(image->pixelAt(int(x * scale), int(y * scale))); };
        // Outside the blur the stripes stay sharp.
        EXPECT_LT(px(10.5, 20), 0.05);
        EXPECT_GT(px(11.5, 20), 0.95);
        // Under it neighbouring stripes become one light level, lighter than their mean grey.
        double dark = px(60.5, 20), light = px(61.5, 20);
        EXPECT_LT(std::abs(dark - light), 0.05) << dark << " " << light;
        // Equal widths of black and white average 0.5, so passing 0.6 takes the light tint; the
        // upper limit rejects plain white.
        EXPECT_GT(dark, 0.6);
        EXPECT_LT(dark, 0.95);
    }
}

TEST(VisualEffectViewTest, SubviewsDrawSharpOnTheBlurAndStylesTintApart)
{
    auto blur = std::make_shared<VisualEffectView>(BlurEffectStyle::Light, Rect { 0, 0, 40, 40 });
    auto dot = std::make_shared<View>(Rect { 10, 10, 2, 2 });
    dot->setBackgroundColor(Color::black());
    blur->addSubview(dot);
    auto image = ViewRenderer::renderImage(*blur, 1);
    ASSERT_TRUE(image);
    EXPECT_LT(luma(image->pixelAt(10, 10)), 0.05);
    EXPECT_GT(luma(VisualEffectView(BlurEffectStyle::ExtraLight).tintColor()),
        luma(VisualEffectView(BlurEffectStyle::Dark).tintColor()));
    EXPECT_EQ(blur->screenTextLine(), "Blur");
}
