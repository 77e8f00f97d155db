/*
 * Draws into offscreen image contexts, turns them into images and samples single pixels to check
 * shapes, gradients, state, images and text. Drawing calls take points while pixelAt takes pixels,
 * so the tests that pass a scale of 2 must double their coordinates; the others treat the two as
 * equal. Samples are chosen well inside or outside a shape, or come with a tolerance, so that soft
 * edges don't decide the result. The tests that read or write files hold a ScopedRoot while they
 * do so.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Font.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vyra;

namespace {

// Compares colour channels even where alpha is zero, so a transparent pixel must match in red,
// green and blue too. The default tolerance is about 5 steps out of 255.
void expectColor(const Color& actual, const Color& expected, double tolerance = 0.02)
{
    EXPECT_NEAR(actual.red, expected.red, tolerance) << actual;
    EXPECT_NEAR(actual.green, expected.green, tolerance) << actual;
    EXPECT_NEAR(actual.blue, expected.blue, tolerance) << actual;
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance) << actual;
}

const Color kRed = Color::rgb(1, 0, 0);
const Color kBlue = Color::rgb(0, 0, 1);

}

TEST(GraphicsImage, ImageContextPNGRoundTripKeepsPixelsAndScale)
{
    vyra::testing::ScopedRoot root;
    auto context = GraphicsContext::createImageContext({ 10, 6 }, false, 2);
    EXPECT_EQ(context->size(), (Size { 10, 6 }));
    // At scale 2 this covers pixel columns 0 to 9 over the full height; the half-transparent blue
    // covers columns 10 to 19 in rows 0 to 5 only.
    context->fillRect({ 0, 0, 5, 6 }, kRed);
    context->fillRect({ 5, 0, 5, 3 }, kBlue.withAlpha(0.5));
    auto image = context->makeImage();
    ASSERT_EQ(image->pixelWidth(), 20);
    ASSERT_EQ(image->pixelHeight(), 12);
    EXPECT_EQ(image->size(), (Size { 10, 6 }));

    auto path = ContainerPaths::temporaryDirectory() / "shot@2x.png";
    ContainerPaths::ensureDirectory(path.parent_path());
    ASSERT_TRUE(image->writePNG(path).ok());
    auto loaded = Image::loadPNG(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // No scale is passed to the loader, yet the 20 × 12 pixels must come back as 10 × 6 points.
    EXPECT_EQ((*loaded)->scale(), 2);
    EXPECT_EQ((*loaded)->size(), (Size { 10, 6 }));
    expectColor((*loaded)->pixelAt(3, 3), kRed);
    expectColor((*loaded)->pixelAt(15, 2), kBlue.withAlpha(0.5));
    // Row 9 lies below the blue, where nothing was drawn. The next sample is outside the image
    // altogether and must read as clear.
    expectColor((*loaded)->pixelAt(15, 9), Color::clear());
    expectColor((*loaded)->pixelAt(100, 100), Color::clear());
}

TEST(GraphicsImage, LoadFailuresAreErrors)
{
    vyra::testing::ScopedRoot root;
    auto missing = Image::loadPNG(ContainerPaths::temporaryDirectory() / "none.png");
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().is(kPlatformErrorDomain, kErrorNotFound));

    auto garbagePath = ContainerPaths::ensureDirectory(ContainerPaths::temporaryDirectory()) / "bad.png";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(garbagePath) << "not a png";
    auto garbage = Image::loadPNG(garbagePath);
    ASSERT_FALSE(garbage.ok());
    EXPECT_TRUE(garbage.error().is(kPlatformErrorDomain, kErrorParse));
    EXPECT_FALSE(Image::fromPNGData({}).ok());
}

TEST(GraphicsImage, NamedLookupPrefersTheScreenScale)
{
    vyra::testing::ScopedRoot root;
    auto folder = ContainerPaths::ensureDirectory(ContainerPaths::root() / "Resources");
    // The two files differ in colour and scale but share a size in points, so the scale and the
    // red pixel tell which one the lookup chose.
    ASSERT_TRUE(Image::solid(kRed, { 4, 4 }, 1)->writePNG(folder / "clock.png").ok());
    ASSERT_TRUE(Image::solid(kBlue, { 4, 4 }, 2)->writePNG(folder / "clock@2x.png").ok());
    auto at2 = Image::named("clock", folder, 2);
    ASSERT_TRUE(at2);
    EXPECT_EQ(at2->scale(), 2);
    EXPECT_EQ(at2->size(), (Size { 4, 4 }));
    auto at1 = Image::named("clock", folder, 1);
    ASSERT_TRUE(at1);
    EXPECT_EQ(at1->scale(), 1);
    expectColor(at1->pixelAt(0, 0), kRed);
    // A name that already has its extension is found as well, while an unknown name gives null.
    EXPECT_TRUE(Image::named("clock.png", folder));
    EXPECT_FALSE(Image::named("people", folder));
}

TEST(GraphicsContext, PathsFillWhereExpected)
{
    auto context = GraphicsContext::createImageContext({ 40, 40 });
    context->fillPath(BezierPath::ovalInRect({ 0, 0, 40, 40 }), kRed);
    auto oval = context->makeImage();
    expectColor(oval->pixelAt(20, 20), kRed);
    expectColor(oval->pixelAt(20, 1), kRed);
    // The centre of this pixel is about 26 from the oval's centre, beyond the radius of 20, though
    // it is inside the bounding square.
    expectColor(oval->pixelAt(1, 1), Color::clear());
    expectColor(oval->pixelAt(38, 38), Color::clear());

    auto rounded = GraphicsContext::createImageContext({ 40, 40 });
    rounded->fillPath(BezierPath::roundedRect({ 0, 0, 40, 40 }, 10), kBlue);
    auto image = rounded->makeImage();
    expectColor(image->pixelAt(0, 0), Color::clear());
    expectColor(image->pixelAt(20, 0), kBlue);
    expectColor(image->pixelAt(0, 20), kBlue);

    BezierPath triangle;
    triangle.moveTo({ 0, 0 });
    triangle.lineTo({ 40, 0 });
    triangle.lineTo({ 0, 40 });
    triangle.close();
    // The slanted side is the line x + y = 40: 5 + 5 is inside, while 35 + 35 is outside even
    // though the bounds contain it.
    EXPECT_TRUE(triangle.containsPoint({ 5, 5 }));
    EXPECT_FALSE(triangle.containsPoint({ 35, 35 }));
    EXPECT_EQ(triangle.bounds(), Rect(0, 0, 40, 40));
    // Closing the path brings the current point back to where the subpath began.
    EXPECT_EQ(triangle.currentPoint(), (Point { 0, 0 }));

    auto stroked = GraphicsContext::createImageContext({ 40, 40 });
    // A width of 4 reaches 2 to either side of the outline, so row 1 is inked along the top edge
    // and (8, 8) stays empty.
    triangle.setLineWidth(4);
    stroked->strokePath(triangle, kRed);
    auto strokeImage = stroked->makeImage();
    expectColor(strokeImage->pixelAt(20, 1), kRed);
    expectColor(strokeImage->pixelAt(8, 8), Color::clear());
}

TEST(GraphicsContext, ArcsRunClockwiseOnScreen)
{
    // A clockwise half circle from the left to the right passes over the top (y down).
    auto path = BezierPath::arc({ 20, 20 }, 10, M_PI, 0, true);
    // Closing adds the diameter along y = 20, which leaves the upper half disc: y = 15 is inside
    // and y = 25 is not.
    path.close();
    EXPECT_TRUE(path.containsPoint({ 20, 15 }));
    EXPECT_FALSE(path.containsPoint({ 20, 25 }));
}

TEST(GraphicsContext, LinearAndRadialGradients)
{
    auto context = GraphicsContext::createImageContext({ 100, 10 });
    Gradient gradient({ kRed, kBlue });
    context->drawLinearGradient(gradient, { 0, 0 }, { 100, 0 });
    auto image = context->makeImage();
    expectColor(image->pixelAt(0, 5), kRed, 0.03);
    expectColor(image->pixelAt(99, 5), kBlue, 0.03);
    expectColor(image->pixelAt(50, 5), Color::rgb(0.5, 0, 0.5), 0.03);
    // A quarter of the way along, the colour is three quarters red and one quarter blue.
    expectColor(gradient.colorAt(0.25), Color::rgb(0.75, 0, 0.25));

    // Stops at given locations; no extension after the end point.
    Gradient hairline({ Color::white(0.44, 0), Color::white(0.44, 1), Color::white(0.44, 1), Color::white(0.44, 0) },
        { 0, 0.07, 0.93, 1 });
    auto edge = GraphicsContext::createImageContext({ 100, 2 });
    // The gradient's axis ends at x = 50, half the image's width, so the sample at 75 shows
    // whether colour runs past the end.
    edge->drawLinearGradient(hairline, { 0, 0 }, { 50, 0 }, true, false);
    auto edgeImage = edge->makeImage();
    EXPECT_NEAR(edgeImage->pixelAt(25, 0).alpha, 1, 0.02);
    EXPECT_LT(edgeImage->pixelAt(0, 0).alpha, 0.2); // 0.5 px into a ramp of 3.5 px
    EXPECT_NEAR(edgeImage->pixelAt(75, 0).alpha, 0, 0.01);

    auto radial = GraphicsContext::createImageContext({ 40, 40 });
    radial->drawRadialGradient(Gradient({ kRed, kBlue }), { 20, 20 }, 0, { 20, 20 }, 20, true, false);
    auto radialImage = radial->makeImage();
    // The pixel's centre is about 0.7 from the gradient's centre, some 3.5% of the way to blue,
    // hence the wider tolerance.
    expectColor(radialImage->pixelAt(20, 20), kRed, 0.06);
    expectColor(radialImage->pixelAt(0, 0), Color::clear());
}

TEST(GraphicsContext, StateStackTransformsClipAndAlpha)
{
    auto context = GraphicsContext::createImageContext({ 20, 20 });
    context->save();
    context->translate(10, 10);
    context->setAlpha(0.5);
    // The clip is given in translated coordinates, so it admits 10 to 15 on both axes. The fill
    // after it would cover the whole image, which leaves the clip alone to explain the clear
    // samples at 5 and 16.
    context->clipToRect({ 0, 0, 5, 5 });
    context->fillRect({ -10, -10, 40, 40 }, kRed);
    EXPECT_EQ(context->currentTransform(), AffineTransform::translation(10, 10));
    context->restore();
    EXPECT_TRUE(context->currentTransform().isIdentity());
    EXPECT_EQ(context->alpha(), 1);
    context->restore(); // unbalanced: ignored
    auto image = context->makeImage();
    expectColor(image->pixelAt(12, 12), kRed.withAlpha(0.5));
    expectColor(image->pixelAt(16, 16), Color::clear());
    expectColor(image->pixelAt(5, 5), Color::clear());
}

TEST(GraphicsContext, StretchableImageKeepsItsCaps)
{
    // 9 x 9 points: red frame of 3 around a blue middle.
    auto source = GraphicsContext::createImageContext({ 9, 9 });
    source->fillRect({ 0, 0, 9, 9 }, kRed);
    source->fillRect({ 3, 3, 3, 3 }, kBlue);
    auto stretchable = source->makeImage()->resizableImageWithCapInsets({ 3, 3, 3, 3 });
    EXPECT_TRUE(stretchable->isResizable());

    auto context = GraphicsContext::createImageContext({ 60, 30 });
    context->drawImage(*stretchable, Rect(0, 0, 60, 30));
    auto image = context->makeImage();
    expectColor(image->pixelAt(1, 15), kRed);
    expectColor(image->pixelAt(58, 15), kRed);
    expectColor(image->pixelAt(30, 1), kRed);
    expectColor(image->pixelAt(30, 15), kBlue);
    // Column 5 is just past the 3-point cap. Plain stretching would widen the red frame to 20
    // columns and make this pixel red.
    expectColor(image->pixelAt(5, 15), kBlue);

    // The older form leaves one point to stretch between the caps: 9 - 4 - 1 gives 4 for the right
    // and bottom.
    auto old = source->makeImage()->stretchableImageWithLeftCapWidthTopCapHeight(4, 4);
    EXPECT_EQ(old->capInsets(), (EdgeInsets { 4, 4, 4, 4 }));
}

TEST(GraphicsContext, TemplateImagesDrawInTheFillColour)
{
    // As a template the image lends only its shape: its black must give way to the fill colour, or
    // to the tint in the last check.
    auto mask = Image::solid(Color::black(), { 4, 4 })->imageWithRenderingMode(Image::RenderingMode::AlwaysTemplate);
    auto context = GraphicsContext::createImageContext({ 4, 4 });
    context->setFillColor(Color::orange());
    context->drawImage(*mask, Point { 0, 0 });
    expectColor(context->makeImage()->pixelAt(2, 2), Color::orange());
    expectColor(mask->imageWithTintColor(kBlue)->pixelAt(1, 1), kBlue);
}

TEST(GraphicsContext, TextLeavesInkOnlyWhereItIsDrawn)
{
    Font font = Font::boldSystemFont(20);
    Size size = font.measure("Hi");
    auto context = GraphicsContext::createImageContext({ 60, 30 }, false, 2);
    context->drawText("Hi", { 5, 2 }, font, Color::black());
    auto image = context->makeImage();
    int inked = 0, outside = 0;
    for (int y = 0; y < image->pixelHeight(); ++y) {
        for (int x = 0; x < image->pixelWidth(); ++x) {
            if (image->pixelAt(x, y).alpha < 0.5)
                continue;
            // The text's box in pixels: the origin (5, 2) doubles to (10, 4), and the right edge
            // is allowed one pixel more.
            bool inBox = x >= 10 && x < (5 + size.width) * 2 + 1 && y >= 4 && y < (2 + size.height) * 2;
            (inBox ? inked : outside)++;
        }
    }
    EXPECT_GT(inked, 100);
    EXPECT_EQ(outside, 0);
}

TEST(GraphicsContext, InterpolationQualityChoosesHowImagesAreResampled)
{
    // A 2 × 1 image, red then blue, stretched to 8 × 1: without interpolation the halves stay pure.
    auto source = GraphicsContext::createImageContext({ 2, 1 });
    source->fillRect({ 0, 0, 1, 1 }, kRed);
    source->fillRect({ 1, 0, 1, 1 }, kBlue);
    auto image = source->makeImage();
    // Also checks that restore brings back the default quality, so the setting belongs to the
    // saved state.
    auto stretched = [&](GraphicsContext::InterpolationQuality quality) {
        auto context = GraphicsContext::createImageContext({ 8, 1 });
        EXPECT_EQ(context->interpolationQuality(), GraphicsContext::InterpolationQuality::Default);
        context->save();
        context->setInterpolationQuality(quality);
        context->drawImage(*image, Rect(0, 0, 8, 1));
        context->restore();
        EXPECT_EQ(context->interpolationQuality(), GraphicsContext::InterpolationQuality::Default);
        return context->makeImage();
    };
    auto nearest = stretched(GraphicsContext::InterpolationQuality::None);
    // Each source pixel becomes 4 columns wide, so columns 3 and 4 are the two sides of the colour
    // boundary.
    expectColor(nearest->pixelAt(3, 0), kRed);
    expectColor(nearest->pixelAt(4, 0), kBlue);
    auto smooth = stretched(GraphicsContext::InterpolationQuality::High);
    Color middle = smooth->pixelAt(3, 0);
    EXPECT_GT(middle.blue, 0.05) << "the high filter blends the neighbours";
    EXPECT_GT(middle.red, 0.05);
}

TEST(GraphicsContext, TextWithItsBaselineAtTheRectanglesOrigin)
{
    // Ink of "H" sits on the baseline: its lowest row is just above y = 20, its top a cap height higher.
    Font font = Font::systemFont(20);
    TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = Color::black();
    auto context = GraphicsContext::createImageContext({ 60, 40 });
    // The rectangle's y of 20 places the baseline here, not the top of the line, so the letter
    // rises above the rectangle.
    context->drawTextWithBaselineOrigin(AttributedString("H", attributes), { 0, 20, 60, font.lineHeight() });
    auto image = context->makeImage();
    int top = -1, bottom = -1;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            if (image->pixelAt(x, y).alpha > 0.5) {
                // Rows are scanned downwards, so top keeps the first inked row while bottom is
                // overwritten until the last one.
                if (top < 0)
                    top = y;
                bottom = y;
            }
        }
    }
    EXPECT_EQ(bottom, 19);
    EXPECT_NEAR(top, 20 - font.capHeight(), 1.5);
}

TEST(GraphicsContext, TheLightWeightDrawsThinnerStrokes)
{
    // Measures stroke thickness by counting the pixels that are more than half opaque when the
    // same digits are drawn.
    auto ink = [](Font::Weight weight) {
        TextAttributes attributes;
        attributes.font = Font::systemFont(23, weight).withProportionalNumbers();
        attributes.foregroundColor = Color::black();
        auto context = GraphicsContext::createImageContext({ 60, 40 });
        context->drawText(AttributedString("28", attributes), Point { 2, 2 });
        auto image = context->makeImage();
        int count = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                count += image->pixelAt(x, y).alpha > 0.5;
        return count;
    };
    // Requires a clear gap, under three quarters of the regular ink; multiplying before dividing
    // keeps the integer arithmetic from rounding to zero.
    EXPECT_LT(ink(Font::Weight::Light), ink(Font::Weight::Regular) * 3 / 4);
    EXPECT_TRUE(Font::systemFont(23).withProportionalNumbers().proportionalNumbers());
    EXPECT_FALSE(Font::systemFont(23).proportionalNumbers());
}
