/*
 * Normalises the colour stops once, at construction, so that colorAt can walk m_locations and
 * m_colors in step and interpolate without checking sizes or order again.
 */
#include "platform/ui/Gradient.h"

#include <algorithm>

namespace vyra {

Gradient::Gradient(std::vector<Color> colors, std::vector<double> locations)
    : m_colors(std::move(colors))
{
    if (locations.size() == m_colors.size()) {
        m_locations = std::move(locations);
    } else {
        // Any mismatch in count drops the given locations. Three colours get 0, 0.5 and 1; a
        // single colour is special because its divisor would be zero.
        for (size_t i = 0; i < m_colors.size(); ++i)
            m_locations.push_back(m_colors.size() == 1 ? 0 : static_cast<double>(i) / (m_colors.size() - 1));
    }
    for (auto& l : m_locations)
        l = std::clamp(l, 0.0, 1.0);
    // Stops out of order would make the colour ramp ambiguous; keep them ascending.
    for (size_t i = 1; i < m_locations.size(); ++i)
        m_locations[i] = std::max(m_locations[i], m_locations[i - 1]);
}

Color Gradient::colorAt(double t) const
{
    if (m_colors.empty())
        return Color::clear();
    t = std::clamp(t, 0.0, 1.0);
    if (t <= m_locations.front())
        return m_colors.front();
    for (size_t i = 1; i < m_colors.size(); ++i) {
        if (t <= m_locations[i]) {
            double span = m_locations[i] - m_locations[i - 1];
            // With stops at 0.2 and 0.6, t = 0.3 gives f = 0.25, a quarter of the way from a to b.
            double f = span > 0 ? (t - m_locations[i - 1]) / span : 1;
            const Color& a = m_colors[i - 1];
            const Color& b = m_colors[i];
            return { a.red + (b.red - a.red) * f, a.green + (b.green - a.green) * f, a.blue + (b.blue - a.blue) * f,
                a.alpha + (b.alpha - a.alpha) * f };
        }
    }
    return m_colors.back();
}

}
