/*
 * Draws a circular progress indicator from the value its model holds. Setting the progress updates
 * the model and asks for a redraw, and the same value is given as a rounded percentage for reading
 * the screen as text.
 */
#include "platform/ui/ProgressRingView.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

#include <cmath>
#include <numbers>

namespace vyra {

ProgressRingView::ProgressRingView(int32_t style)
    : View(Rect {})
    , m_model(style)
{
    setOpaque(false);
}

void ProgressRingView::setCurrentProgress(float progress)
{
    m_model.setCurrentProgress(progress);
    setNeedsDisplay();
}

Size ProgressRingView::sizeThatFits(Size) const
{
    return { kDiameter, kDiameter };
}

void ProgressRingView::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    // A stroke straddles its path, so half the line width is taken off to keep it inside the
    // bounds: 72 across gives 36 - 3 = 33.
    double radius = std::min(b.width(), b.height()) / 2 - kLineWidth / 2;
    if (radius <= 0)
        return;
    Point center { b.x() + b.width() / 2, b.y() + b.height() / 2 };
    context.setLineWidth(kLineWidth);
    context.setStrokeColor(Color::white(1, 0.2));
    context.strokeEllipseInRect({ center.x - radius, center.y - radius, radius * 2, radius * 2 });
    // What is drawn is the settled value: the screen is read when animations have completed.
    float progress = m_model.currentProgress();
    if (progress <= 0)
        return;
    // Angle zero points right, so a quarter turn back starts at the top; a progress of 0.25 ends
    // at the right.
    double start = -std::numbers::pi / 2;
    auto arc = BezierPath::arc(center, radius, start, start + 2 * std::numbers::pi * progress, true);
    context.setLineCap(LineCap::Round);
    context.strokePath(arc, Color::white(1, 1));
}

std::string ProgressRingView::screenTextLine() const
{
    return "ProgressRing " + std::to_string(static_cast<int>(std::lround(m_model.currentProgress() * 100))) + "%";
}

}
