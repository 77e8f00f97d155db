#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <array>
#include <vector>

namespace vyra {

class GraphicsContext;

// The colours of one metric's ring: the progress and the track under it.
struct ActivityMetricColors {
    Color ring;
    Color track;

    static ActivityMetricColors move();
    static ActivityMetricColors exercise();
    static ActivityMetricColors stand();
};

// Concentric rings drawn from the outside in; index 0 stand (innermost), 1 exercise, 2 move (outermost).
// A percentage of kNoRingValue draws the track alone (a day without a summary); above 1 the ring laps itself.
class ActivityRingGroup {
public:
    static constexpr double kNoRingValue = -1;
    struct Ring {
        double percentage = 0;
        ActivityMetricColors colors;
        // Multiplies the ring and its track.
        double opacity = 1;
    };

    ActivityRingGroup(std::vector<Ring> rings, double thickness, double spacing);
    // The phone's stand, exercise and move rings.
    static ActivityRingGroup threeRing(double thickness, double spacing);

    const std::vector<Ring>& rings() const { return m_rings; }
    void setPercentage(size_t index, double percentage);
    double thickness() const { return m_thickness; }
    double spacing() const { return m_spacing; }
    // Diameter of the outer ring's outside edge.
    double diameter() const;

    void draw(GraphicsContext& context, Point center) const;

private:
    std::vector<Ring> m_rings;
    double m_thickness;
    double m_spacing;
};

}
