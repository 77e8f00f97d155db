#pragma once

#include "platform/ui/Slider.h"

// The balance slider: a thin grey track with tick marks at its left end, centre and right end.
class AXTickMarkSlider : public vyra::Slider {
public:
    std::string className() const override { return "AXTickMarkSlider"; }

    // The track for bounds: 10 pt in from each side, 1 pt high, at mid-height on the pixel grid.
    static vyra::Rect trackRectForBounds(const vyra::Rect& bounds);
    // The x of the three tick marks for a track, on the pixel grid plus half a point (sharp 1 pt lines).
    static std::vector<double> tickMarkXs(const vyra::Rect& track);

    vyra::Rect trackRect() const override { return trackRectForBounds(bounds()); }
    void setFrame(const vyra::Rect& frame) override;
    void drawRect(vyra::GraphicsContext& context, const vyra::Rect& rect) override;
};
