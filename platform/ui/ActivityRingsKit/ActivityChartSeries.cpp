/*
 * Maps dates to x positions and values to bar heights inside a plot's rectangle, with fallbacks
 * that avoid dividing by an empty span or range.
 */
#include "platform/ui/ActivityRingsKit/ActivityChartSeries.h"

#include <algorithm>

namespace vyra {

double ActivityChartPlot::xForDate(Date date) const
{
    double span = maxDate.seconds - minDate.seconds;
    if (!(span > 0))
        return rect.origin.x;
    return rect.origin.x + rect.size.width * (date.seconds - minDate.seconds) / span;
}

double ActivityChartPlot::heightForValue(double y) const
{
    double range = maxY - minY;
    if (!(range > 0))
        return 0;
    // Values outside the range are clamped: with 0 to 50 and height 100, 20 gives 40 and 80 gives
    // 100.
    return rect.size.height * std::clamp((y - minY) / range, 0.0, 1.0);
}

}
