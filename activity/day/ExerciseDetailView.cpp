/*
 * Fills the common panel layout with exercise data. The factory builds the chart and configures
 * the panel around it; the setters then turn minutes and samples into formatted text for the value
 * line, the rows and the chart label.
 */
#include "activity/day/ExerciseDetailView.h"

#include "activity/day/ActivityBriskMinutesChart.h"
#include "activity/day/DayPanelTexts.h"
#include "activity/util/FitnessStrings.h"
#include "activity/util/FitnessUnitFormatter.h"
#include "platform/ui/ActivityRingsKit/ActivityTexts.h"

using namespace vyra;
using FitnessStrings::localized;

ExerciseDetailView::ExerciseDetailView(Date date)
    : DetailView(date)
{
}

std::shared_ptr<ExerciseDetailView> ExerciseDetailView::create(Date date)
{
    auto panel = std::make_shared<ExerciseDetailView>(date);
    panel->m_briskChart = ActivityBriskMinutesChart::createWithStartDate(date);
    // The chart must exist before this call, which places it in the scroll view.
    panel->configure({ ActivityColorSet::brisk(), "EXERCISE", { "BRISK_MINUTES", "TOTAL_ACTIVE_TIME" }, "MIN",
        panel->m_briskChart, "arrow_exercise_lg" });
    return panel;
}

void ExerciseDetailView::setBriskMinutesGoalPercent(int64_t minutes, int64_t goal, double percent)
{
    DayPanelTexts::applyValueOfGoal(*this, { "MINUTES_ZERO", "MINUTES_ONE", "MINUTES_OTHER" }, minutes, goal, percent,
        FitnessUnitFormatter::attrStringWithValueUnit(
            ActivityTexts::numberText(static_cast<double>(minutes), 0), localized("MIN")));
}

void ExerciseDetailView::setActiveMinutes(int64_t minutes)
{
    // Row indexes start at 0, so this is the TOTAL_ACTIVE_TIME row.
    setValueTextForRow(FitnessUnitFormatter::timeIntervalHourMinuteFormatter(static_cast<double>(minutes)), 1);
}

void ExerciseDetailView::setBriskMinutesChartData(const StatisticsCollection& data)
{
    double maximum = 0;
    // The chart writes its largest bar into maximum, so the label can only be set afterwards.
    m_briskChart->updateBriskMinutesGraphDataOutMaxAmount(data, maximum);
    setChartMaximumWithUnit(maximum, localized("MIN"));
}
