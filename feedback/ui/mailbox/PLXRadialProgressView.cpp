/*
 * Draws a progress pie that fills its view. setProgress() stores a bounded value and asks for a
 * redraw, and drawRect() then derives the circle from the current bounds, so a resize needs no
 * stored geometry.
 */
#include "feedback/ui/mailbox/PLXRadialProgressView.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

VYRA_REGISTER_CLASS(PLXRadialProgressView);

void PLXRadialProgressView::setProgress(float progress)
{
    // Written so that a NaN fails the test and lands on 0.
    m_progress = progress > 0 ? std::min(progress, 1.0f) : 0.0f;
    setNeedsDisplay();
}

// Uses only the frame's size, so the result is in the view's own coordinates: 30 by 24 gives side
// 22 at (4, 1). The margin leaves room for the outline's stroke.
vyra::Rect PLXRadialProgressView::circleRectForFrame(const vyra::Rect& frame)
{
    double side = std::min(frame.size.width, frame.size.height) - 2;
    return { (frame.size.width - side) / 2, (frame.size.height - side) / 2, side, side };
}

void PLXRadialProgressView::drawRect(vyra::GraphicsContext& context, const vyra::Rect&)
{
    auto circle = circleRectForFrame(bounds());
    if (circle.size.width <= 0)
        return;
    context.save();
    // Drawn in a y-up space, where angles run counter-clockwise from 3 o'clock.
    context.translate(0, bounds().size.height);
    context.scaleBy(1, -1);
    context.setStrokeColor(tintColor());
    context.setFillColor(tintColor());
    context.setLineWidth(1);
    context.strokeEllipseInRect(circle);
    if (m_progress > 0) {
        vyra::Point center { circle.origin.x + circle.size.width / 2, circle.origin.y + circle.size.height / 2 };
        vyra::BezierPath sector;
        sector.moveTo(center);
        // Starts at 12 o'clock and subtracts the angle to run clockwise: progress 0.25 ends at
        // angle 0, which is 3 o'clock.
        sector.addArc(center, circle.size.width / 2, M_PI / 2, M_PI / 2 - 2 * M_PI * m_progress, false);
        sector.close();
        context.fillPath(sector);
    }
    context.restore();
}
