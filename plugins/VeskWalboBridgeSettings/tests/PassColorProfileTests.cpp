/*
 * Checks how a pass's colour profile derives its shades from the background, how profiles are made
 * from display profiles and pass descriptions, how fonts and glyphs fall into size classes, and
 * how a glyph is tinted. The last test covers the grey and HSB conversions on their own, using the
 * same grey values that the first test expects as background lightness. Most tests walk a table of
 * cases, with SCOPED_TRACE naming the failing row.
 */
#include "VZWPassColorProfile.h"

#include "platform/ui/GraphicsContext.h"

#include <gtest/gtest.h>

namespace {

using vyra::Color;
using vyra::WalletColor;

// Each row fixes the lightness and the alphas for one background, and the label and highlight are
// then compared with a blend made from the same numbers. For white the label's overlay alpha is
// 0.7 * 0.97 = 0.679; for the grey it is 0.7 * 0.25 = 0.175.
TEST(PassColorProfile, BackgroundsGiveTheirAlphasLabelsAndHighlights)
{
    struct Case {
        const char* name;
        Color background;
        double lightness;
        bool light;
        double overlayDarkening;
        double regularDarkening;
        double regularLightening;
    };
    // Grey 0.3 by the device-grey conversion (77 / 255).
    const Color grey30 = Color::white(77 / 255.0);
    // Red at 76 / 255, about 0.298, still counts as light and black at 0 does not. Red and the
    // grey differ by one step in lightness, yet only red has regular alphas above zero.
    const Case cases[] = {
        { "white", Color::white(1), 1.0, true, 0.97, 0, 0 },
        { "saturated red", Color::rgb(1, 0, 0), 76 / 255.0, true, 0.25, 0.3, 0.24 },
        { "lightness 0.3", grey30, 77 / 255.0, true, 0.25, 0, 0 },
        { "black", Color::black(), 0, false, 0.25, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VZWPassColorProfile profile(c.background, Color::black(), std::nullopt);
        EXPECT_NEAR(profile.backgroundLightness(), c.lightness, 1e-9);
        EXPECT_EQ(profile.isLight(), c.light);
        EXPECT_NEAR(profile.overlayDarkeningAlpha(), c.overlayDarkening, 1e-9);
        EXPECT_NEAR(profile.regularDarkeningAlpha(), c.regularDarkening, 1e-9);
        EXPECT_NEAR(profile.regularLighteningAlpha(), c.regularLightening, 1e-9);
        EXPECT_DOUBLE_EQ(profile.overlayLighteningAlpha(), 0.8);
        if (c.light) {
            // No label colour given: the background darkened.
            EXPECT_EQ(
                profile.labelColor(), VZWBlendColor(c.background, true, 0.7 * c.overlayDarkening, c.regularDarkening));
            // Guards the direction of the blend: the equality above would also hold if
            // VZWBlendColor lightened where it should darken.
            EXPECT_LT(profile.labelColor().red, c.background.red);
        } else {
            EXPECT_EQ(profile.labelColor(), Color::white(1));
        }
        // The same blend function with its flag false, and with the lightening alphas in place of
        // the darkening ones.
        EXPECT_EQ(profile.highlightColor(), VZWBlendColor(c.background, false, 0.8, c.regularLightening));
    }
    // A label colour that is passed in wins over the derived one, even on a light background.
    Color given = Color::rgb(0.2, 0.4, 0.6);
    EXPECT_EQ(VZWPassColorProfile(Color::white(1), Color::black(), given).labelColor(), given);
}

// Goes from a pass with a background image, through the default colours, to a pass with a strip.
TEST(PassColorProfile, DisplayProfilesAndDescriptions)
{
    vyra::WalletPassDisplayProfile imageCard;
    imageCard.showsBackgroundImage = true;
    imageCard.passStyle = 1;
    // Red on purpose: the display profile is expected to ignore it and give a white label, while
    // the description with the same values further down keeps it.
    imageCard.labelColor = WalletColor { 1, 0, 0, 1 };
    auto profile = VZWPassColorProfile::vzwProfileForDisplayProfile(imageCard);
    EXPECT_EQ(profile->backgroundColor(), Color::black());
    EXPECT_EQ(profile->foregroundColor(), Color::white(1, 0.7));
    EXPECT_EQ(profile->labelColor(), Color::white(1));
    EXPECT_EQ(profile->stripProfile(), nullptr);
    // Without a strip profile, asking for the colour over the strip falls back to the ordinary
    // label colour.
    EXPECT_EQ(profile->labelColorOverStrip(true), profile->labelColor());

    vyra::WalletPassDescription imageDescription;
    imageDescription.hasBackgroundImage = true;
    imageDescription.passStyle = 1;
    imageDescription.labelColor = WalletColor { 1, 0, 0, 1 };
    EXPECT_EQ(VZWPassColorProfile::vzwProfileForPassDescription(imageDescription)->labelColor(), Color::rgb(1, 0, 0));

    struct Case {
        const char* name;
        int64_t style;
        bool image;
        Color background;
        Color foreground;
    };
    // No colours are set in these rows, so the defaults show. Style 6 keeps its grey with an image
    // too, so the image flag alone does not bring the black background of the style 1 case above.
    const Case defaults[] = {
        { "grey style", 6, false, Color::rgb255(142, 142, 147), Color::white(1) },
        { "grey style with an image", 6, true, Color::rgb255(142, 142, 147), Color::white(1) },
        { "another style", 2, false, Color::white(1), Color::black() },
    };
    for (const auto& c : defaults) {
        SCOPED_TRACE(c.name);
        vyra::WalletPassDisplayProfile display;
        display.passStyle = c.style;
        display.showsBackgroundImage = c.image;
        auto made = VZWPassColorProfile::vzwProfileForDisplayProfile(display);
        EXPECT_EQ(made->backgroundColor(), c.background);
        EXPECT_EQ(made->foregroundColor(), c.foreground);
    }

    vyra::WalletPassDisplayProfile strip;
    // The alpha of 0.4 is there to be dropped: the profile's background is expected to be opaque.
    strip.backgroundColor = WalletColor { 0, 0.5, 0, 0.4 };
    strip.showsStripImage = true;
    strip.stripColor = WalletColor { 1, 1, 0, 1 };
    auto withStrip = VZWPassColorProfile::vzwProfileForDisplayProfile(strip);
    EXPECT_EQ(withStrip->backgroundColor(), Color::rgb(0, 0.5, 0, 1));
    // ASSERT and not EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(withStrip->stripProfile(), nullptr);
    EXPECT_EQ(withStrip->stripProfile()->backgroundColor(), Color::black());
    // The strip colour serves both label and foreground over the strip; with the flag false the
    // foreground is the pass's own.
    EXPECT_EQ(withStrip->labelColorOverStrip(true), Color::rgb(1, 1, 0));
    EXPECT_EQ(withStrip->foregroundColorOverStrip(true), Color::rgb(1, 1, 0));
    EXPECT_EQ(withStrip->foregroundColorOverStrip(false), withStrip->foregroundColor());
}

// The weight counts as well as the point size: 30 points is class 2 in bold but class 1 in
// regular.
TEST(PassColorProfile, SizeClasses)
{
    struct FontCase {
        const char* name;
        vyra::Font font;
        int size;
    };
    const FontCase fonts[] = {
        { "bold 14", vyra::Font::boldSystemFont(14), 0 },
        { "bold 20", vyra::Font::boldSystemFont(20), 1 },
        { "bold 30", vyra::Font::boldSystemFont(30), 2 },
        { "regular 16", vyra::Font::systemFont(16), 0 },
        { "regular 30", vyra::Font::systemFont(30), 1 },
        { "regular 40", vyra::Font::systemFont(40), 2 },
    };
    for (const auto& c : fonts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VZWPassColorProfile::sizeForFont(c.font), c.size);
    }
    struct GlyphCase {
        double side;
        int size;
    };
    // The values sit on both sides of each step: 14 to 15 moves from class 0 to 1, and 29 to 30
    // from 1 to 2. The height is 40 in each case, so a tall but narrow glyph stays in the small
    // class.
    const GlyphCase glyphs[] = { { 14, 0 }, { 15, 1 }, { 29, 1 }, { 30, 2 } };
    for (const auto& c : glyphs) {
        SCOPED_TRACE(c.side);
        EXPECT_EQ(VZWPassColorProfile::sizeForGlyph(vyra::Image::blank({ c.side, 40 })), c.size);
    }
    // A missing glyph counts as the smallest class.
    EXPECT_EQ(VZWPassColorProfile::sizeForGlyph(nullptr), 0);
}

// Only the left half of the 4 by 2 glyph is filled, so one image shows both an opaque and a clear
// area.
TEST(PassColorProfile, AGlyphTakesTheColourWhereItIsOpaque)
{
    auto glyphContext = vyra::GraphicsContext::createImageContext({ 4, 2 }, false, 1);
    glyphContext->fillRect({ { 0, 0 }, { 2, 2 } }, Color::black());
    auto glyph = glyphContext->makeImage();
    auto tinted = VZWPassColorProfile::imageForGlyph(glyph, Color::rgb(1, 0, 0));
    ASSERT_NE(tinted, nullptr);
    EXPECT_EQ(tinted->size().width, 4);
    auto inside = tinted->pixelAt(0, 0);
    EXPECT_NEAR(inside.red, 1, 1e-6);
    EXPECT_NEAR(inside.alpha, 1, 1e-6);
    // The column comes from the pixel width, not the point size, so it is the rightmost one at
    // whatever scale the tinted image has.
    EXPECT_NEAR(tinted->pixelAt(int(tinted->pixelWidth()) - 1, 0).alpha, 0, 1e-6);
    // A null glyph still gives an image object, with zero width, so callers may use the result
    // without a null check.
    EXPECT_EQ(VZWPassColorProfile::imageForGlyph(nullptr, Color::black())->size().width, 0);
}

// Grey levels come in steps of 1 / 255. Half-transparent white lies at 127.5 steps, so the
// tolerance of 1.5 steps around 128 accepts rounding either way.
TEST(DeviceGreyAndHSB, OneDocumentedConversion)
{
    EXPECT_DOUBLE_EQ(vyra::GraphicsContext::deviceGreyLevelOfColor(Color::white(1)), 1);
    EXPECT_DOUBLE_EQ(vyra::GraphicsContext::deviceGreyLevelOfColor(Color::black()), 0);
    EXPECT_NEAR(vyra::GraphicsContext::deviceGreyLevelOfColor(Color::rgb(1, 0, 0)), 76 / 255.0, 1e-9);
    // Over the cleared (black) pixel, half-transparent white is half grey.
    EXPECT_NEAR(vyra::GraphicsContext::deviceGreyLevelOfColor(Color::white(1, 0.5)), 128 / 255.0, 1.5 / 255);
    auto hsb = vyra::hsbOfColor(Color::rgb(0, 0.5, 1));
    // Blue is the largest part, so the hue is (4 + (0 - 0.5) / 1) / 6 = 3.5 / 6 = 7 / 12, on a
    // scale from 0 to 1 and not in degrees.
    EXPECT_NEAR(hsb.hue, 7 / 12.0, 1e-9);
    EXPECT_DOUBLE_EQ(hsb.saturation, 1);
    EXPECT_DOUBLE_EQ(hsb.brightness, 1);
}

}
