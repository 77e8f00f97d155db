#pragma once

#include "platform/ui/ActivityRingsKit/ActivityModel.h"
#include "platform/ui/View.h"

#include <vector>

// One bar per hour of the day: full where the user stood, empty otherwise.
class ActivityActiveHoursChart : public vyra::View {
public:
    explicit ActivityActiveHoursChart(vyra::Date startDate);
    std::string className() const override { return "ActivityActiveHoursChart"; }
    void updateWithActiveHours(const std::vector<vyra::HourlyStandInfo::Hour>& hours);
    // Bar i's value: 1 stood, 0 otherwise.
    const std::vector<double>& barValues() const { return m_values; }
    void drawRect(vyra::GraphicsContext& context, const vyra::Rect& rect) override;

private:
    vyra::Date m_firstInstant;
    std::vector<double> m_values;
};
