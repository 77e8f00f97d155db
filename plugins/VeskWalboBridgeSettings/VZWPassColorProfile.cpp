/*
 * Turns the few colours of a wallet pass into the full set a small rendering needs. The two
 * factory methods choose a background, a foreground and perhaps a label colour. The constructor
 * passes these to calculateColors, which measures lightness first because the label and the alphas
 * depend on it. Blended colours come from painting one pixel and reading it back. The
 * display-profile factory may then attach a second profile for the strip image, which the
 * over-strip getters prefer. The glyph and font helpers are static and use no profile state.
 */
#include "VZWPassColorProfile.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace {

constexpr double kLightnessOffset = 0.4;
constexpr double kLightnessFactor = 1.2;
constexpr double kOverlayDarkeningBase = 0.25;
constexpr double kBrightnessOffset = 0.8;
constexpr double kDarkeningFactor = 1.5;
constexpr double kLighteningFactor = 1.2;
constexpr double kAlphaCap = 0.3;
constexpr double kForegroundAlphaOverImage = 0.7;
constexpr double kLabelDarkeningFactor = 0.7;
constexpr double kHighlightBlendAlpha = 0.8;
constexpr double kOverlayLighteningAlpha = 0.8;

const vyra::Color kSystemGrey = vyra::Color::rgb255(142, 142, 147);

vyra::Color opaque(vyra::Color color)
{
    return color.withAlpha(1);
}

// Saturation and brightness give one term for both the darkening and the lightening alpha.
double brightnessTerm(vyra::Color background)
{
    // Brightness counts twice as much as saturation, and the result runs from -0.8 for black to
    // 0.2 for a fully saturated, fully bright colour. Plain white gives 2/3 - 0.8, about -0.13, so
    // it counts as not bright here.
    auto hsb = vyra::hsbOfColor(background);
    return (hsb.saturation + 2 * hsb.brightness) / 3 - kBrightnessOffset;
}

// A pass without a background image (or of the grey style): its colours, or the style's defaults.
std::pair<vyra::Color, vyra::Color> passColors(const std::optional<vyra::WalletColor>& background,
    const std::optional<vyra::WalletColor>& foreground, bool greyStyle)
{
    auto b = colorWithZWColor(background);
    auto f = colorWithZWColor(foreground);
    // Each colour falls back on its own, so a pass may mix its background with a default
    // foreground. The background is forced opaque because the blends read back premultiplied
    // bytes; the foreground keeps its alpha.
    return { b ? opaque(*b) : (greyStyle ? kSystemGrey : vyra::Color::white(1)),
        f ? *f : (greyStyle ? vyra::Color::white(1) : vyra::Color::black()) };
}

std::string fontName(const vyra::Font& font)
{
    const char* weight = "";
    switch (font.weight()) {
    case vyra::Font::Weight::Light:
        weight = "-Light";
        break;
    case vyra::Font::Weight::Regular:
        break;
    case vyra::Font::Weight::Medium:
        weight = "-Medium";
        break;
    case vyra::Font::Weight::Semibold:
        weight = "-Semibold";
        break;
    case vyra::Font::Weight::Bold:
        weight = "-Bold";
        break;
    }
    // The point size is not part of the name, so fonts that differ only in size compare equal. A
    // bold italic font ends in "-Bold-Italic", a regular one has no weight suffix.
    return font.family() + weight + (font.italic() ? "-Italic" : "");
}

}

std::optional<vyra::Color> colorWithZWColor(const std::optional<vyra::WalletColor>& color)
{
    if (!color)
        return std::nullopt;
    return vyra::Color::rgb(color->red, color->green, color->blue, color->alpha);
}

double VZWColorLightness(vyra::Color color)
{
    return vyra::GraphicsContext::deviceGreyLevelOfColor(color);
}

vyra::Color VZWBlendColor(vyra::Color color, bool darken, double blendAlpha, double overlayAlpha)
{
    vyra::Color base = darken ? vyra::Color::black() : vyra::Color::white(1);
    // One point at scale 1 is exactly one pixel, so the read-back below is the whole result.
    auto context = vyra::GraphicsContext::createImageContext({ 1, 1 }, false, 1);
    const vyra::Rect unit { { 0, 0 }, { 1, 1 } };
    context->fillRect(unit, color);
    context->setBlendMode(darken ? vyra::BlendMode::Darken : vyra::BlendMode::Overlay);
    context->fillRect(unit, base.withAlpha(blendAlpha));
    context->setBlendMode(vyra::BlendMode::Normal);
    context->fillRect(unit, base.withAlpha(overlayAlpha));
    auto bytes = context->rawPixelAt(0, 0);
    // The pixel is stored as blue, green, red, alpha, hence the swapped indexes for red and blue.
    return vyra::Color::rgb(bytes[2] / 255.0, bytes[1] / 255.0, bytes[0] / 255.0, bytes[3] / 255.0);
}

VZWPassColorProfile::VZWPassColorProfile(
    vyra::Color background, vyra::Color foreground, std::optional<vyra::Color> label)
{
    calculateColors(background, foreground, label);
}

VZWPassColorProfilePtr VZWPassColorProfile::vzwProfileForDisplayProfile(const vyra::WalletPassDisplayProfile& profile)
{
    bool greyStyle = profile.passStyle == vyra::WalletPassDisplayProfile::kGreyStyle;
    VZWPassColorProfilePtr made;
    // Over a background image the pass's own colours, label included, are set aside. Black is not
    // light, so the missing label becomes white in calculateColors. The grey style skips this
    // branch even with an image.
    if (profile.showsBackgroundImage && !greyStyle) {
        made = std::make_shared<VZWPassColorProfile>(
            vyra::Color::black(), vyra::Color::white(1, kForegroundAlphaOverImage), std::nullopt);
    } else {
        auto [background, foreground] = passColors(profile.backgroundColor, profile.foregroundColor, greyStyle);
        made = std::make_shared<VZWPassColorProfile>(background, foreground, colorWithZWColor(profile.labelColor));
    }
    if (profile.showsStripImage) {
        vyra::Color strip = colorWithZWColor(profile.stripColor).value_or(vyra::Color::white(1));
        // The strip colour serves as both text and label, so no label is derived. This inner
        // profile has no strip profile of its own, so the nesting stops at one level.
        made->m_stripProfile = std::make_shared<VZWPassColorProfile>(vyra::Color::black(), strip, strip);
    }
    return made;
}

VZWPassColorProfilePtr VZWPassColorProfile::vzwProfileForPassDescription(const vyra::WalletPassDescription& description)
{
    bool greyStyle = description.passStyle == vyra::WalletPassDisplayProfile::kGreyStyle;
    auto label = colorWithZWColor(description.labelColor);
    // Unlike the display-profile factory, this one keeps the description's label colour over an
    // image, and it attaches no strip profile.
    if (description.hasBackgroundImage && !greyStyle)
        return std::make_shared<VZWPassColorProfile>(
            vyra::Color::black(), vyra::Color::white(1, kForegroundAlphaOverImage), label);
    auto [background, foreground] = passColors(description.backgroundColor, description.foregroundColor, greyStyle);
    return std::make_shared<VZWPassColorProfile>(background, foreground, label);
}

void VZWPassColorProfile::calculateColors(
    vyra::Color background, vyra::Color foreground, std::optional<vyra::Color> label)
{
    m_backgroundColor = background;
    m_backgroundLightness = VZWColorLightness(background);
    m_foregroundColor = foreground;
    m_foregroundLightness = VZWColorLightness(foreground);
    // Lightness up to 0.4 leaves the overlay alpha at 0.25; above that it climbs, to 0.25 + 0.6 *
    // 1.2 = 0.97 for white.
    double x = (m_backgroundLightness - kLightnessOffset) * kLightnessFactor;
    double overlayDarkening = kOverlayDarkeningBase + (x > 0 ? x : 0);
    double t = brightnessTerm(background);
    // A term of zero or less means no regular darkening. The largest term, 0.2, gives 1.5 * 0.2 =
    // 0.3, which just meets the cap.
    double regularDarkening = t > 0 ? std::min(kAlphaCap, kDarkeningFactor * t) : 0;
    // A given label is used unchanged. Otherwise a light background gets a darkened copy of
    // itself: white is darkened at 0.7 * 0.97, giving a grey of about 0.32. isLight reads
    // m_backgroundLightness, so that must be set before this point.
    if (label)
        m_labelColor = *label;
    else if (isLight())
        m_labelColor = VZWBlendColor(background, true, kLabelDarkeningFactor * overlayDarkening, regularDarkening);
    else
        m_labelColor = vyra::Color::white(1);
    m_labelLightness = VZWColorLightness(m_labelColor);
    m_overlayDarkeningAlpha = overlayDarkening;
    m_regularDarkeningAlpha = regularDarkening;
    // At most 1.2 * 0.2 = 0.24, so lightening stays below the cap.
    double regularLightening = t > 0 ? std::min(kAlphaCap, kLighteningFactor * t) : 0;
    m_highlightColor = VZWBlendColor(background, false, kHighlightBlendAlpha, regularLightening);
    m_overlayLighteningAlpha = kOverlayLighteningAlpha;
    m_regularLighteningAlpha = regularLightening;
}

vyra::Color VZWPassColorProfile::labelColorOverStrip(bool overStrip) const
{
    // Without a strip profile the pass's own label colour is returned even when the text lies over
    // a strip.
    return overStrip && m_stripProfile ? m_stripProfile->labelColor() : m_labelColor;
}

vyra::Color VZWPassColorProfile::foregroundColorOverStrip(bool overStrip) const
{
    return overStrip && m_stripProfile ? m_stripProfile->foregroundColor() : m_foregroundColor;
}

vyra::ImagePtr VZWPassColorProfile::imageForGlyph(const vyra::ImagePtr& glyph, vyra::Color color)
{
    vyra::Size size = glyph ? glyph->size() : vyra::Size { 0, 0 };
    auto context = vyra::GraphicsContext::createImageContext(size, false, vyra::Screen::mainScreen().scale());
    context->fillRect({ { 0, 0 }, size }, color);
    if (glyph) {
        // Keeps the fill just where the glyph is opaque, so the glyph's own colours are lost and
        // its alpha shapes the result.
        context->setBlendMode(vyra::BlendMode::DestinationIn);
        context->drawImage(*glyph, vyra::Rect { { 0, 0 }, size }, 1);
    }
    return context->makeImage();
}

int VZWPassColorProfile::sizeForFont(const vyra::Font& font)
{
    double small = 16;
    double large = 40;
    std::string name = fontName(font);
    // The 12 is needed only to make a font, since the name leaves the size out.
    if (name == fontName(vyra::Font::boldSystemFont(12))) {
        small = 14;
        large = 30;
    } else if (name == "Helvetica-Light") {
        small = 20;
        large = 50;
    }
    // The lower bound belongs to small and the upper one to large: with the default limits 16
    // points gives 0, 17 gives 1 and 40 gives 2.
    if (font.pointSize() <= small)
        return 0;
    return font.pointSize() < large ? 1 : 2;
}

int VZWPassColorProfile::sizeForGlyph(const vyra::ImagePtr& glyph)
{
    // The shorter side decides, so a 60 by 14 glyph is small. No glyph counts as size 0 and is
    // small too.
    double m = glyph ? std::min(glyph->size().width, glyph->size().height) : 0;
    if (m <= 14)
        return 0;
    return m >= 30 ? 2 : 1;
}
