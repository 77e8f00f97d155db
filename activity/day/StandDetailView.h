#pragma once

#include "activity/day/DetailView.h"
#include "platform/ui/ActivityRingsKit/ActivityModel.h"

class ActivityActiveHoursChart;

// The stand panel: hours stood of their goal and the idle hours; its hour chart runs 6 pt wider on the right.
class StandDetailView : public DetailView {
public:
    static std::shared_ptr<StandDetailView> create(vyra::Date date);
    explicit StandDetailView(vyra::Date date);
    std::string className() const override { return "StandDetailView"; }

    void setActiveGoalPercent(int64_t hours, int64_t goal, double percent);
    void setTotalIdleHoursHourlySedentaryInfo(double idleHours, const std::vector<vyra::HourlyStandInfo::Hour>& hours);
    const std::shared_ptr<ActivityActiveHoursChart>& hoursChart() const { return m_hoursChart; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ActivityActiveHoursChart> m_hoursChart;
};
