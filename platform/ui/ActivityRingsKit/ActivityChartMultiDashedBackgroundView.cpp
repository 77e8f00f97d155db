/*
 * Fills thin vertical bars at a fixed spacing, starting at the left edge and hanging from the top.
 * lineOrigins() derives the left edges from the bounds, spacing and line width, and drawRect()
 * fills one rectangle per edge; each setter asks for a redraw.
 */
#include "platform/ui/ActivityRingsKit/ActivityChartMultiDashedBackgroundView.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace vyra {

ActivityChartMultiDashedBackgroundView::ActivityChartMultiDashedBackgroundView()
{
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(false);
}

void ActivityChartMultiDashedBackgroundView::setLineWidth(double width)
{
    m_lineWidth = width;
    setNeedsDisplay();
}

void ActivityChartMultiDashedBackgroundView::setSubLineHeight(double height)
{
    m_subLineHeight = height;
    setNeedsDisplay();
}

void ActivityChartMultiDashedBackgroundView::setLineSpacing(double spacing)
{
    m_lineSpacing = spacing;
    setNeedsDisplay();
}

void ActivityChartMultiDashedBackgroundView::setLineColor(Color color)
{
    m_lineColor = color;
    setNeedsDisplay();
}

std::vector<double> ActivityChartMultiDashedBackgroundView::lineOrigins() const
{
    std::vector<double> origins;
    // A zero spacing would keep the loop below from ever advancing. With width 100.5, spacing 25
    // and line width 0.5 the origins are 0, 25, 50, 75 and 100.
    if (!(m_lineSpacing > 0))
        return origins;
    // A little slack for spacings floored to the screen scale.
    for (double x = 0; x + m_lineWidth <= bounds().size.width + 1e-6; x += m_lineSpacing)
        origins.push_back(x);
    return origins;
}

void ActivityChartMultiDashedBackgroundView::drawRect(GraphicsContext& context, const Rect&)
{
    // Lines never run past the view's bottom.
    double height = std::min(m_subLineHeight, bounds().size.height);
    for (double x : lineOrigins())
        context.fillRect({ x, 0, m_lineWidth, height }, m_lineColor);
}

}
