#pragma once

#include "platform/ui/Color.h"

#include <vector>

namespace vyra {

// Colours at locations 0...1 along a gradient. Without locations the colours are spread evenly.
class Gradient {
public:
    Gradient() = default;
    Gradient(std::vector<Color> colors, std::vector<double> locations = {});

    const std::vector<Color>& colors() const { return m_colors; }
    const std::vector<double>& locations() const { return m_locations; }
    // The colour at `t` (clamped to 0...1), interpolated between the neighbouring stops.
    Color colorAt(double t) const;

private:
    std::vector<Color> m_colors;
    std::vector<double> m_locations; // always one per colour, ascending
};

}
