#pragma once

#include "platform/foundation/Value.h"
#include "platform/runtime/EventCenter.h"
#include "platform/store/HealthQuery.h"
#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/View.h"

#include <vector>

// A day's bars of 15 minutes each: the interval's sum rounded to a whole number, a zero bar faded. The
// bucket count is that of the chart's own day (92, 96 or 100 across a daylight-saving change), recounted
// when the app becomes active or the clock changes, so another day's change never clips or pads it.
class QuarterHourChart : public vyra::View {
public:
    static constexpr double kBucketSeconds = 900;
    struct Point {
        vyra::Date x;
        double y = 0;
        bool faded() const { return y == 0; }
    };

    QuarterHourChart(vyra::Date startDate, vyra::ActivityColorSet colors, double defaultMaximumY);
    ~QuarterHourChart() override;
    // Observes the app's activation and time changes; the caller shares the chart first.
    void startObserving();

    vyra::Date firstInstant() const { return m_firstInstant; }
    size_t numBuckets();
    void setNumBuckets(size_t count) { m_numBuckets = count; }
    // Rebuilds every bar from the statistics; returns the largest bar.
    double setGraphDataSamples(const vyra::StatisticsCollection& samples);
    const vyra::StatisticsCollection& graphDataSamples() const { return m_graphDataSamples; }
    // What the chart shows: never more points than the last delivery built.
    size_t numberOfPoints();
    const std::vector<Point>& dataPoints() const { return m_dataPoints; }
    double barWidth() const;
    double defaultMaximumY() const { return m_defaultMaximumY; }

    void drawRect(vyra::GraphicsContext& context, const vyra::Rect& rect) override;

protected:
    // Calories per kcal, minutes per minute: the sample units are the chart's units already.
    virtual double valueOfSum(double sum) const { return sum; }

private:
    size_t countBuckets() const;

    vyra::Date m_firstInstant;
    vyra::ActivityColorSet m_colors;
    double m_defaultMaximumY;
    std::vector<Point> m_dataPoints;
    vyra::StatisticsCollection m_graphDataSamples;
    size_t m_numBuckets = 0;
};
