/*
 * Draws evenly spaced guide lines across the view, solid or dashed, horizontal or vertical.
 * linePositions() works out the centres from the current bounds and line width, and drawRect()
 * strokes a full-length line at each, so a resize needs no stored positions updated. The view
 * takes no touches and has a clear background.
 */
#include "platform/ui/ActivityRingsKit/ActivityChartDashedBackgroundView.h"

#include "platform/ui/GraphicsContext.h"

namespace vyra {

ActivityChartDashedBackgroundView::ActivityChartDashedBackgroundView(
    int numberOfLines, Direction direction, Color lineColor, LineType lineType)
    : m_numberOfLines(numberOfLines)
    , m_direction(direction)
    , m_lineColor(lineColor)
    , m_lineType(lineType)
{
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(false);
}

void ActivityChartDashedBackgroundView::setLineWidth(double width)
{
    m_lineWidth = width;
    setNeedsDisplay();
}

std::vector<double> ActivityChartDashedBackgroundView::linePositions() const
{
    std::vector<double> positions;
    if (m_numberOfLines <= 0)
        return positions;
    double extent = m_direction == Direction::Horizontal ? bounds().size.height : bounds().size.width;
    // Centres sit half a line width inside the edges so the outer strokes aren't cut in half. With
    // extent 100, width 0.5 and five lines: 0.25, 25.125, 50, 74.875, 99.75.
    double first = m_lineWidth / 2, last = extent - m_lineWidth / 2;
    // A single line takes the first position, which also avoids dividing by zero.
    for (int line = 0; line < m_numberOfLines; ++line)
        positions.push_back(m_numberOfLines == 1 ? first : first + (last - first) * line / (m_numberOfLines - 1));
    return positions;
}

void ActivityChartDashedBackgroundView::drawRect(GraphicsContext& context, const Rect&)
{
    context.save();
    context.setStrokeColor(m_lineColor);
    context.setLineWidth(m_lineWidth);
    if (m_lineType == LineType::Dashed)
        context.setLineDash({ 2, 2 });
    double w = bounds().size.width, h = bounds().size.height;
    for (double position : linePositions()) {
        if (m_direction == Direction::Horizontal)
            context.strokeLine({ 0, position }, { w, position });
        else
            context.strokeLine({ position, 0 }, { position, h });
    }
    context.restore();
}

}
