#include "platform/ui/ActivityRingsKit/ActivityUniformBarSeries.h"

#include <cmath>

namespace vyra {

ActivityUniformBarSeries::ActivityUniformBarSeries(Date firstDate, Color bottomColor, Color topColor)
    : ActivityBarSeries(bottomColor, topColor)
    , m_firstDate(firstDate)
{
}

double ActivityUniformBarSeries::barOriginX(const ActivityChartPoint& point, const ActivityChartPlot& plot) const
{
    if (!(m_interval > 0))
        return plot.rect.origin.x + m_leadingOffset;
    // A slot counts whole intervals, so an hour that a clock change shortens keeps its own slot.
    double slot = std::floor((point.x.seconds - m_firstDate.seconds) / m_interval + 1e-9);
    return plot.rect.origin.x + m_leadingOffset + slot * m_slotSpacing;
}

}
