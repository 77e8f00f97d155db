#pragma once

#include "platform/ui/ActivityRingsKit/ActivityChartPoint.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace vyra {

class ActivityChartSeries;
class ActivityChartView;

// What a chart view asks of the object that owns its data. The defaults of the value range are optional: a
// chart without them runs from 0 to its largest value; with them the data may still stretch the range.
class ActivityChartDataSource {
public:
    virtual ~ActivityChartDataSource() = default;
    virtual size_t numberOfSeriesForChartView(const ActivityChartView& chart) const = 0;
    virtual std::shared_ptr<ActivityChartSeries> seriesForChartViewAtIndex(
        const ActivityChartView& chart, size_t index) const = 0;
    virtual size_t numberOfPointsForChartViewSeriesAtIndex(const ActivityChartView& chart, size_t series) const = 0;
    virtual ActivityChartPoint pointForChartViewSeriesAtIndexPointIndex(
        const ActivityChartView& chart, size_t series, size_t index) const = 0;
    virtual std::optional<double> defaultMinimumYForChartView(const ActivityChartView&) const { return {}; }
    virtual std::optional<double> defaultMaximumYForChartView(const ActivityChartView&) const { return {}; }
};

}
