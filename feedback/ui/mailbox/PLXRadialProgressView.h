#pragma once

#include "platform/ui/View.h"

// A pie of upload progress: the outline of a circle in the tint colour, and a sector from 12 o'clock clockwise
// through progress × 360 degrees.
class PLXRadialProgressView : public vyra::View {
public:
    PLXRadialProgressView() = default;
    explicit PLXRadialProgressView(const vyra::Rect& frame)
        : vyra::View(frame)
    {
    }
    std::string className() const override { return "PLXRadialProgressView"; }

    float progress() const { return m_progress; }
    // Kept within 0...1: above 1 is 1; 0, below and not a number are 0.
    void setProgress(float progress);
    // The square the circle is inscribed in: its side 2 points short of the smaller side, centred.
    static vyra::Rect circleRectForFrame(const vyra::Rect& frame);

    void drawRect(vyra::GraphicsContext& context, const vyra::Rect& rect) override;

private:
    float m_progress = 0;
};
