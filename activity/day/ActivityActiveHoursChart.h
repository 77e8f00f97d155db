#pragma once

#include "platform/ui/ActivityRingsKit/ActivityChartDataSource.h"
#include "platform/ui/ActivityRingsKit/ActivityChartMultiDashedBackgroundView.h"
#include "platform/ui/ActivityRingsKit/ActivityChartView.h"
#include "platform/ui/ActivityRingsKit/ActivityModel.h"
#include "platform/ui/ActivityRingsKit/ActivityUniformBarSeries.h"
#include "platform/ui/View.h"

#include <vector>

// One bar per hour of the day: full where the user stood, empty otherwise. It supplies the points; the rings
// kit's chart view it owns draws them, 24 slots between 25 lines.
class ActivityActiveHoursChart : public vyra::View, public vyra::ActivityChartDataSource {
public:
    static std::shared_ptr<ActivityActiveHoursChart> createWithStartDate(vyra::Date date);
    explicit ActivityActiveHoursChart(vyra::Date startDate);
    std::string className() const override { return "ActivityActiveHoursChart"; }
    // Each hour's record: the hour's start and what the user did in it.
    struct HourRecord {
        vyra::Date startDate;
        vyra::HourlyStandInfo::Hour standState;
    };
    void updateWithActiveHours(const std::vector<HourRecord>& hours);
    // Records for the chart's day, hour i starting i hours after its first instant.
    void updateWithActiveHours(const std::vector<vyra::HourlyStandInfo::Hour>& hours);
    const std::vector<vyra::ActivityChartPoint>& dataPoints() const { return m_dataPoints; }
    const std::shared_ptr<vyra::ActivityChartView>& chart() const { return m_chart; }
    const std::shared_ptr<vyra::ActivityChartMultiDashedBackgroundView>& chartBackgroundView() const
    {
        return m_chartBackgroundView;
    }
    const std::shared_ptr<vyra::ActivityUniformBarSeries>& barSeries() const { return m_barSeries; }

    size_t numberOfSeriesForChartView(const vyra::ActivityChartView&) const override { return 1; }
    std::shared_ptr<vyra::ActivityChartSeries> seriesForChartViewAtIndex(
        const vyra::ActivityChartView&, size_t) const override;
    size_t numberOfPointsForChartViewSeriesAtIndex(const vyra::ActivityChartView&, size_t) const override;
    vyra::ActivityChartPoint pointForChartViewSeriesAtIndexPointIndex(
        const vyra::ActivityChartView&, size_t, size_t index) const override;

    void layoutSubviews() override;

private:
    std::vector<vyra::ActivityChartPoint> m_dataPoints;
    std::shared_ptr<vyra::ActivityChartView> m_chart;
    std::shared_ptr<vyra::ActivityChartMultiDashedBackgroundView> m_chartBackgroundView;
    std::shared_ptr<vyra::ActivityUniformBarSeries> m_barSeries;
    std::vector<HourRecord> m_activeHoursArray;
};
