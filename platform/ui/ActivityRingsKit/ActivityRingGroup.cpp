/*
 * Draws concentric progress rings, each as a faint full track with a round-capped arc over it that
 * starts at the top. Index 0 is the innermost ring and is drawn first. Radii follow from thickness
 * and spacing alone, and diameter() must agree with the radius worked out in draw.
 */
#include "platform/ui/ActivityRingsKit/ActivityRingGroup.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vyra {

ActivityMetricColors ActivityMetricColors::move()
{
    // Colour components run from 0 to 1, hence the division by 255. The track is the ring's colour
    // at a quarter alpha, as in the other two metrics.
    return { Color::rgb(250.0 / 255, 17.0 / 255, 79.0 / 255), Color::rgb(250.0 / 255, 17.0 / 255, 79.0 / 255, 0.25) };
}

ActivityMetricColors ActivityMetricColors::exercise()
{
    return { Color::rgb(166.0 / 255, 1, 0), Color::rgb(166.0 / 255, 1, 0, 0.25) };
}

ActivityMetricColors ActivityMetricColors::stand()
{
    return { Color::rgb(0, 229.0 / 255, 1), Color::rgb(0, 229.0 / 255, 1, 0.25) };
}

ActivityRingGroup::ActivityRingGroup(std::vector<Ring> rings, double thickness, double spacing)
    : m_rings(std::move(rings))
    , m_thickness(thickness)
    , m_spacing(spacing)
{
}

ActivityRingGroup ActivityRingGroup::threeRing(double thickness, double spacing)
{
    // This order fixes the indices callers pass to setPercentage.
    return ActivityRingGroup({ { 0, ActivityMetricColors::stand() }, { 0, ActivityMetricColors::exercise() },
                                 { 0, ActivityMetricColors::move() } },
        thickness, spacing);
}

void ActivityRingGroup::setPercentage(size_t index, double percentage)
{
    if (index < m_rings.size())
        m_rings[index].percentage = percentage;
}

double ActivityRingGroup::diameter() const
{
    double count = static_cast<double>(m_rings.size());
    // With three rings, thickness 4 and spacing 1.5 this is 2 * (12 + 3) + 8 = 38. In draw the
    // outer centre line has radius 6 + 2 * 5.5 = 17, plus half a thickness is 19, half of 38.
    return 2 * (count * m_thickness + (count - 1) * m_spacing) + 2 * m_thickness;
}

void ActivityRingGroup::draw(GraphicsContext& context, Point center) const
{
    constexpr double kTop = -std::numbers::pi / 2;
    auto arc = [&](double radius, double start, double end, LineCap cap) {
        auto path = BezierPath::arc(center, radius, start, end, true);
        path.setLineWidth(m_thickness);
        path.setLineCapStyle(cap);
        return path;
    };
    context.save();
    for (size_t i = 0; i < m_rings.size(); ++i) {
        auto& ring = m_rings[i];
        // Ring i's centre line: the inner hole is one thickness wide, then each ring outwards.
        double radius = m_thickness * 1.5 + static_cast<double>(i) * (m_thickness + m_spacing);
        // Undoes the previous ring's alpha, which would otherwise carry over to this one. Doing it
        // at the start also covers rings that left through `continue`, and the restore after the
        // loop closes the last save.
        context.restore();
        context.save();
        if (ring.opacity < 1)
            context.setAlpha(context.alpha() * std::max(ring.opacity, 0.0));
        context.strokePath(arc(radius, 0, 2 * std::numbers::pi, LineCap::Butt), ring.colors.track);
        if (ring.percentage == kNoRingValue || ring.percentage <= 0)
            continue;
        // A percentage of 1.25 strokes one full circle here and then a further quarter turn below.
        double sweep = 2 * std::numbers::pi * std::min(ring.percentage, 1.0);
        context.strokePath(arc(radius, kTop, kTop + sweep, LineCap::Round), ring.colors.ring);
        if (ring.percentage > 1) {
            // The lap past the goal starts again at the top.
            double more = 2 * std::numbers::pi * std::fmod(ring.percentage - 1, 1.0);
            context.strokePath(arc(radius, kTop, kTop + more, LineCap::Round), ring.colors.ring);
        }
    }
    context.restore();
}

}
