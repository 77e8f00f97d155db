/*
 * Defines a plain colour value with ready-made constants, a conversion to hue, saturation and
 * brightness, and stream output. Components are stored as given and not clamped, so a caller that
 * needs the 0...1 range must keep to it.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>

namespace vyra {

// An sRGB colour with alpha, components in 0...1.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;

    static constexpr Color rgb(double r, double g, double b, double a = 1) { return { r, g, b, a }; }
    static constexpr Color rgb255(int r, int g, int b, double a = 1) { return { r / 255.0, g / 255.0, b / 255.0, a }; }
    static constexpr Color white(double w, double a = 1) { return { w, w, w, a }; }
    static constexpr Color hex(uint32_t rrggbb, double a = 1)
    {
        // Each mask keeps one byte: 0xFF9500 gives 255, 149 and 0. Bits above the lowest 24 are
        // ignored, so alpha must come through its own parameter.
        return rgb255((rrggbb >> 16) & 255, (rrggbb >> 8) & 255, rrggbb & 255, a);
    }

    static constexpr Color clear() { return { 0, 0, 0, 0 }; }
    static constexpr Color black() { return { 0, 0, 0, 1 }; }
    static constexpr Color whiteColor() { return { 1, 1, 1, 1 }; }
    static constexpr Color gray() { return { 0.5, 0.5, 0.5, 1 }; }
    static constexpr Color lightGray() { return { 2.0 / 3, 2.0 / 3, 2.0 / 3, 1 }; }
    static constexpr Color darkGray() { return { 1.0 / 3, 1.0 / 3, 1.0 / 3, 1 }; }
    static constexpr Color redColor() { return { 1, 0, 0, 1 }; }
    static constexpr Color greenColor() { return { 0, 1, 0, 1 }; }
    static constexpr Color blueColor() { return { 0, 0, 1, 1 }; }
    static constexpr Color orange() { return { 1, 0.5, 0, 1 }; }

    constexpr Color withAlpha(double a) const { return { red, green, blue, a }; }
    // Looks at alpha alone: a fully transparent red is clear, yet not equal to clear().
    constexpr bool isClear() const { return alpha <= 0; }

    // Compares the doubles exactly, so colours reached by different arithmetic can differ in the
    // last bits.
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

// Hue, saturation and brightness (each 0..1) of a colour's red, green and blue.
struct HSBComponents {
    double hue = 0, saturation = 0, brightness = 0;
};
// Alpha plays no part. Black has a maximum of 0, and the check on it avoids a division by zero;
// greys have no hue and report 0.
inline HSBComponents hsbOfColor(const Color& c)
{
    double max = std::max({ c.red, c.green, c.blue });
    double min = std::min({ c.red, c.green, c.blue });
    double delta = max - min;
    HSBComponents hsb { 0, max > 0 ? delta / max : 0, max };
    if (delta > 0) {
        // Finds the position on a wheel of six sectors, starting from the strongest component.
        // Orange (1, 0.5, 0) gives h = 0.5 and a hue of about 0.083.
        double h = max == c.red ? (c.green - c.blue) / delta
            : max == c.green    ? 2 + (c.blue - c.red) / delta
                                : 4 + (c.red - c.green) / delta;
        // Reds leaning to blue come out negative and wrap round: (1, 0, 0.5) gives -0.5, then 5.5
        // / 6, about 0.917.
        hsb.hue = (h < 0 ? h + 6 : h) / 6;
    }
    return hsb;
}

inline std::ostream& operator<<(std::ostream& os, const Color& c)
{
    return os << "rgba(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
}

}
