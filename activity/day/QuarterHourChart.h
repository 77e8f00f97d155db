#pragma once

#include "platform/foundation/Value.h"
#include "platform/runtime/EventCenter.h"
#include "platform/store/HealthQuery.h"
#include "platform/ui/ActivityRingsKit/ActivityBarSeries.h"
#include "platform/ui/ActivityRingsKit/ActivityChartDashedBackgroundView.h"
#include "platform/ui/ActivityRingsKit/ActivityChartDataSource.h"
#include "platform/ui/ActivityRingsKit/ActivityChartView.h"
#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/View.h"

#include <vector>

// A day's bars of 15 minutes each: the interval's sum rounded to a whole number, a zero bar faded. The
// bucket count is that of the chart's own day (92, 96 or 100 across a daylight-saving change), recounted
// when the app becomes active or the clock changes, so another day's change never clips or pads it.
// The chart only supplies the points: the rings kit's chart view it owns draws them.
class QuarterHourChart : public vyra::View, public vyra::ActivityChartDataSource {
public:
    static constexpr double kBucketSeconds = 900;

    QuarterHourChart(vyra::Date startDate, vyra::ActivityColorSet colors, double defaultMaximumY);
    ~QuarterHourChart() override;
    // Becomes its chart's data source and observes the app's activation and time changes; the caller shares
    // the chart first.
    void setUp();

    vyra::Date firstInstant() const { return m_chart->minDate(); }
    size_t numBuckets();
    void setNumBuckets(size_t count) { m_numBuckets = count; }
    const vyra::StatisticsCollection& graphDataSamples() const { return m_graphDataSamples; }
    void setGraphDataSamples(const vyra::StatisticsCollection& samples) { m_graphDataSamples = samples; }
    const std::vector<vyra::ActivityChartPoint>& dataPoints() const { return m_dataPoints; }
    double barWidth() const;
    double defaultMaximumY() const { return m_defaultMaximumY; }
    const std::shared_ptr<vyra::ActivityChartView>& chart() const { return m_chart; }
    const std::shared_ptr<vyra::ActivityChartDashedBackgroundView>& chartBackgroundView() const
    {
        return m_chartBackgroundView;
    }
    const std::shared_ptr<vyra::ActivityBarSeries>& barSeries() const { return m_barSeries; }

    size_t numberOfSeriesForChartView(const vyra::ActivityChartView&) const override { return 1; }
    std::shared_ptr<vyra::ActivityChartSeries> seriesForChartViewAtIndex(
        const vyra::ActivityChartView&, size_t) const override;
    // Never more points than the last delivery built.
    size_t numberOfPointsForChartViewSeriesAtIndex(const vyra::ActivityChartView&, size_t) const override;
    vyra::ActivityChartPoint pointForChartViewSeriesAtIndexPointIndex(
        const vyra::ActivityChartView&, size_t, size_t index) const override;
    std::optional<double> defaultMinimumYForChartView(const vyra::ActivityChartView&) const override { return 0; }
    std::optional<double> defaultMaximumYForChartView(const vyra::ActivityChartView&) const override
    {
        return m_defaultMaximumY;
    }

    void layoutSubviews() override;

protected:
    // Stores the samples, rebuilds every bar, reloads the chart; the largest bar goes to `outMaxAmount`.
    void updateGraphOutMaxAmount(const vyra::StatisticsCollection& samples, double& outMaxAmount);
    // Calories per kcal, minutes per minute: the sample units are the chart's units already.
    virtual double valueOfSum(double sum) const { return sum; }

private:
    size_t countBuckets() const;
    std::vector<vyra::ActivityChartPoint> generateGraphDataFromSamples(
        const vyra::StatisticsCollection& samples, double& outMaxAmount);

    std::vector<vyra::ActivityChartPoint> m_dataPoints;
    std::shared_ptr<vyra::ActivityChartView> m_chart;
    std::shared_ptr<vyra::ActivityChartDashedBackgroundView> m_chartBackgroundView;
    std::shared_ptr<vyra::ActivityBarSeries> m_barSeries;
    vyra::StatisticsCollection m_graphDataSamples;
    size_t m_numBuckets = 0;
    double m_defaultMaximumY;
};
