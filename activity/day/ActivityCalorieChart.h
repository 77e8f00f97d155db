/*
 * Gives the shared quarter-hour chart its calorie colours and minimum scale; the base class does
 * the plotting.
 */
#pragma once

#include "activity/day/QuarterHourChart.h"

// Active energy per quarter hour, in kcal; the scale reaches at least 200.
class ActivityCalorieChart : public QuarterHourChart {
public:
    static std::shared_ptr<ActivityCalorieChart> createWithStartDate(vyra::Date date)
    {
        auto chart = std::make_shared<ActivityCalorieChart>(date);
        // A separate step after construction; code that calls make_shared directly has to run it
        // too.
        chart->setUp();
        return chart;
    }
    explicit ActivityCalorieChart(vyra::Date date)
        : QuarterHourChart(date, vyra::ActivityColorSet::calorie(), 200)
    {
    }
    void updateCalorieGraphOutMaxAmount(const vyra::StatisticsCollection& samples, double& outMaxAmount)
    {
        updateGraphOutMaxAmount(samples, outMaxAmount);
    }
    std::string className() const override { return "ActivityCalorieChart"; }
};
