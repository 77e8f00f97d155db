/*
 * Gives the shared quarter-hour chart its brisk colours and minimum scale; the base class does the
 * plotting.
 */
#pragma once

#include "activity/day/QuarterHourChart.h"

// Brisk minutes per quarter hour; the scale reaches at least 30.
class ActivityBriskMinutesChart : public QuarterHourChart {
public:
    static std::shared_ptr<ActivityBriskMinutesChart> createWithStartDate(vyra::Date date)
    {
        auto chart = std::make_shared<ActivityBriskMinutesChart>(date);
        // Runs after construction, so a chart made through the constructor alone has not been set
        // up.
        chart->setUp();
        return chart;
    }
    explicit ActivityBriskMinutesChart(vyra::Date date)
        : QuarterHourChart(date, vyra::ActivityColorSet::brisk(), 30)
    {
    }
    void updateBriskMinutesGraphDataOutMaxAmount(const vyra::StatisticsCollection& samples, double& outMaxAmount)
    {
        updateGraphOutMaxAmount(samples, outMaxAmount);
    }
    std::string className() const override { return "ActivityBriskMinutesChart"; }
};
