/*
 * Builds the stand panel and feeds it numbers. The create function makes the hour chart and hands
 * it to the base panel's configuration; the setters and the layout then use that chart without a
 * null check, so a panel made through the constructor alone is not ready for them.
 */
#include "activity/day/StandDetailView.h"

#include "activity/day/ActivityActiveHoursChart.h"
#include "activity/day/DayPanelTexts.h"
#include "activity/util/FitnessStrings.h"
#include "activity/util/FitnessUnitFormatter.h"
#include "platform/ui/ActivityRingsKit/ActivityTexts.h"

using namespace vyra;
using FitnessStrings::localized;

StandDetailView::StandDetailView(Date date)
    : DetailView(date)
{
}

std::shared_ptr<StandDetailView> StandDetailView::create(Date date)
{
    auto panel = std::make_shared<StandDetailView>(date);
    panel->m_hoursChart = ActivityActiveHoursChart::createWithStartDate(date);
    panel->configure({ ActivityColorSet::sedentary(), "STAND", { "HOURS_STOOD", "IDLE_HOURS" }, "", panel->m_hoursChart,
        "arrow_stand_lg" });
    return panel;
}

void StandDetailView::setActiveGoalPercent(int64_t hours, int64_t goal, double percent)
{
    DayPanelTexts::applyValueOfGoal(*this, { "HOURS_ZERO", "HOURS_ONE", "HOURS_OTHER" }, hours, goal, percent,
        FitnessUnitFormatter::attrStringWithValue(ActivityTexts::numberText(static_cast<double>(hours), 0)));
}

void StandDetailView::setTotalIdleHoursHourlySedentaryInfo(
    double idleHours, const std::vector<HourlyStandInfo::Hour>& hours)
{
    // Row 1 is the idle-hours row, the second of the two titles given to configure.
    setValueTextForRow(FitnessUnitFormatter::attrStringWithValue(ActivityTexts::numberText(idleHours, 0)), 1);
    m_hoursChart->updateWithActiveHours(hours);
}

void StandDetailView::layoutSubviews()
{
    DetailView::layoutSubviews();
    Rect frame = m_hoursChart->frame();
    // Bounds 320 wide and an x of 16 give 320 - 32 + 6 = 294, so the chart ends at 310.
    frame.size.width = bounds().size.width - 2 * frame.origin.x + 6;
    m_hoursChart->setFrame(frame);
}
