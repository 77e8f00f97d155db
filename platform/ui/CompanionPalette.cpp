/*
 * Supplies the fixed colours of the companion panes and applies them to navigation bars. Accent
 * roles go through systemOrangeColor(), so changing that one value recolours buttons, tint and
 * progress bars together. The bar images are built once and shared by all bars.
 */
#include "platform/ui/CompanionPalette.h"

#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vyra {

Color CompanionPalette::backgroundColor()
{
    return Color::black();
}
Color CompanionPalette::foregroundColor()
{
    return Color::rgb255(28, 28, 30);
}
Color CompanionPalette::separatorColor()
{
    return Color::rgb255(56, 56, 58);
}
Color CompanionPalette::textColor()
{
    return Color::whiteColor();
}
Color CompanionPalette::detailTextColor()
{
    return Color::rgb255(142, 142, 147);
}
Color CompanionPalette::alternateTextColor()
{
    return Color::rgb255(174, 174, 178);
}
Color CompanionPalette::buttonTextColor()
{
    return systemOrangeColor();
}
Color CompanionPalette::cellHighlightColor()
{
    return Color::rgb255(58, 58, 60);
}
Color CompanionPalette::tintColor()
{
    return systemOrangeColor();
}
Color CompanionPalette::accessoryColor()
{
    return Color::rgb255(99, 99, 102);
}
Color CompanionPalette::accessoryHighlightColor()
{
    return Color::whiteColor();
}
Color CompanionPalette::progressBarTintColor()
{
    return systemOrangeColor();
}
Color CompanionPalette::progressBarTrackTintColor()
{
    return Color::rgb255(72, 72, 74);
}
Color CompanionPalette::destructiveColor()
{
    return Color::rgb255(255, 59, 48);
}
Color CompanionPalette::systemOrangeColor()
{
    return Color::rgb255(255, 149, 0);
}

std::string CompanionPalette::cssString(const Color& color)
{
    // Clamping comes first so that out-of-range components still give 0 to 255. Rounding matters
    // as well: 149 / 255.0 * 255 may fall just below 149, and a bare cast would then cut it to
    // 148.
    auto channel = [](double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
    char buffer[64];
    // %g drops trailing zeros, so an alpha of 1 prints as "1" and a half as "0.5". Three channels
    // of at most three digits and a %g number fit well within the buffer.
    std::snprintf(buffer, sizeof buffer, "rgba(%d, %d, %d, %g)", channel(color.red), channel(color.green),
        channel(color.blue), std::clamp(color.alpha, 0.0, 1.0));
    return buffer;
}

ImagePtr CompanionPalette::navigationBarBackgroundImage()
{
    // Created on the first call and kept for the life of the process; every caller gets the same
    // image, so it must not be altered for one bar.
    static const ImagePtr background = Image::solid(Color::black().withAlpha(0.99), { 1, 1 }, 1);
    return background;
}

void CompanionPalette::styleNavigationBar(NavigationBar& bar)
{
    // One pixel images: cheap, and the bar stretches them over its whole size.
    static const ImagePtr noShadow = Image::solid(Color::clear(), { 1, 1 }, 1);
    bar.setBarStyle(BarStyle::Black);
    bar.setShadowImage(noShadow);
    bar.setBackgroundImage(navigationBarBackgroundImage(), BarMetrics::Default);
    bar.setTintColor(tintColor());
    bar.setTitleColor(textColor());
}

}
