/*
 * Declares a panel that hands its figures to DetailView's value line and rows, and its samples to
 * a chart it keeps a typed pointer to.
 */
#pragma once

#include "activity/day/DetailView.h"
#include "platform/store/HealthQuery.h"

class ActivityBriskMinutesChart;

// The exercise panel: brisk minutes of their goal and the day's total active time.
class ExerciseDetailView : public DetailView {
public:
    static std::shared_ptr<ExerciseDetailView> create(vyra::Date date);
    // Public so that make_shared can reach it; the chart and sub-views stay null until create sets
    // them up.
    explicit ExerciseDetailView(vyra::Date date);
    std::string className() const override { return "ExerciseDetailView"; }

    void setBriskMinutesGoalPercent(int64_t minutes, int64_t goal, double percent);
    void setActiveMinutes(int64_t minutes);
    void setBriskMinutesChartData(const vyra::StatisticsCollection& data);
    const std::shared_ptr<ActivityBriskMinutesChart>& briskChart() const { return m_briskChart; }

private:
    std::shared_ptr<ActivityBriskMinutesChart> m_briskChart;
};
