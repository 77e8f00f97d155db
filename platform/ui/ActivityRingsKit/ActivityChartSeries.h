#pragma once

#include "platform/ui/ActivityRingsKit/ActivityChartPoint.h"
#include "platform/ui/Geometry.h"

#include <vector>

namespace vyra {

class GraphicsContext;

// Where a chart puts its values: the plot's rectangle, the time span across it and the value range up it.
struct ActivityChartPlot {
    Rect rect;
    Date minDate;
    Date maxDate;
    double minY = 0;
    double maxY = 1;

    double xForDate(Date date) const;
    // The height above the plot's bottom edge that a value reaches, 0 at or below the range's minimum.
    double heightForValue(double y) const;
};

// How one series of a chart view draws its points; the chart view asks its data source for the points and
// hands them here, so the objects that supply data never draw.
class ActivityChartSeries {
public:
    virtual ~ActivityChartSeries() = default;
    virtual void drawPoints(GraphicsContext& context, const std::vector<ActivityChartPoint>& points,
        const ActivityChartPlot& plot) const = 0;
};

}
