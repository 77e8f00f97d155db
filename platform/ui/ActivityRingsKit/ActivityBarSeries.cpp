/*
 * Turns chart points into bars that stand on the bottom edge of the plot. The plot maps dates and
 * values to positions, barsForPoints() builds the rectangles, and drawPoints() paints them in the
 * same order. A point without height is either left out or shown as a short faded bar.
 */
#include "platform/ui/ActivityRingsKit/ActivityBarSeries.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace vyra {

ActivityBarSeries::ActivityBarSeries(Color bottomColor, Color topColor)
    : m_gradient({ bottomColor, topColor })
{
}

double ActivityBarSeries::barOriginX(const ActivityChartPoint& point, const ActivityChartPlot& plot) const
{
    return plot.xForDate(point.x);
}

std::vector<ActivityBarSeries::Bar> ActivityBarSeries::barsForPoints(
    const std::vector<ActivityChartPoint>& points, const ActivityChartPlot& plot) const
{
    std::vector<Bar> bars;
    bars.reserve(points.size());
    double bottom = plot.rect.origin.y + plot.rect.size.height;
    for (auto& point : points) {
        double height = plot.heightForValue(point.y);
        // The negated test also catches NaN, along with zero and negative heights.
        bool zero = !(height > 0);
        if (zero && !m_fadesZeroBars)
            continue;
        // Never shorter than wide, so the rounded ends stay round.
        height = zero ? m_barWidth : std::max(height, m_barWidth);
        // The origin is the bar's top edge: with bottom 100 and height 30, y is 70.
        bars.push_back({ { barOriginX(point, plot), bottom - height, m_barWidth, height }, zero });
    }
    return bars;
}

void ActivityBarSeries::drawPoints(
    GraphicsContext& context, const std::vector<ActivityChartPoint>& points, const ActivityChartPlot& plot) const
{
    for (auto& bar : barsForPoints(points, plot)) {
        BezierPath shape = BezierPath::roundedRect(bar.rect, m_cornerRadius);
        if (bar.faded) {
            context.fillPath(shape, m_fadedBarColor);
            continue;
        }
        // The clip gives the gradient its rounded shape; without save and restore it would also
        // cut off the bars that follow.
        context.save();
        context.clipToPath(shape);
        // The gradient runs over this bar's own height, so a short bar shows both end colours too.
        Point bottom { bar.rect.origin.x, bar.rect.origin.y + bar.rect.size.height };
        context.drawLinearGradient(m_gradient, bottom, bar.rect.origin);
        context.restore();
    }
}

}
