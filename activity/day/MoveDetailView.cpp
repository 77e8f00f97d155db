/*
 * Shows active, resting and total energy for one day and keeps today's resting figure moving. A
 * BMR starts a repeating timer for today or gives a fixed figure for a past day, and each tick
 * adds 1 to the resting value. Active and resting values arrive separately, are kept as optionals,
 * and meet in refreshRestingAndTotal, which rewrites the rows. A significant time change stops the
 * timer and, if the panel's day is today, starts it again from the clock.
 */
#include "activity/day/MoveDetailView.h"

#include "activity/day/ActivityCalorieChart.h"
#include "activity/day/DayPanelTexts.h"
#include "activity/util/FitnessStrings.h"
#include "activity/util/FitnessUnitFormatter.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/ActivityRingsKit/ActivityTexts.h"
#include "platform/ui/Application.h"
#include "platform/ui/Calendar.h"

using namespace vyra;
using FitnessStrings::localized;

namespace {

// -1 for a day before today, 0 today, 1 after.
int compareWithToday(Date date)
{
    // Both dates are cut to the start of their day in one calendar, so 00:10 and 23:50 of the same
    // day compare as equal.
    Calendar calendar = Calendar::current();
    double day = calendar.startOfDay(date).seconds;
    double today = calendar.startOfDay(Clock::currentDate()).seconds;
    return day < today ? -1 : (day > today ? 1 : 0);
}

}

MoveDetailView::MoveDetailView(Date date)
    : DetailView(date)
{
}

std::shared_ptr<MoveDetailView> MoveDetailView::create(Date date)
{
    auto panel = std::make_shared<MoveDetailView>(date);
    panel->m_calorieChart = ActivityCalorieChart::createWithStartDate(date);
    panel->configure({ ActivityColorSet::calorie(), "MOVE", { "ACTIVE_CALORIES", "RESTING_CALORIES", "TOTAL_CALORIES" },
        "CALORIES_SHORT", panel->m_calorieChart, "arrow_move_lg" });
    // The callback holds a weak pointer, so it does not itself keep the panel alive.
    std::weak_ptr<MoveDetailView> weak = panel;
    EventCenter::defaultCenter().addObserver(
        panel, kApplicationSignificantTimeChangeNotification, [weak](const Notification&) {
            if (auto self = weak.lock())
                self->significantTimeChange();
        });
    return panel;
}

MoveDetailView::~MoveDetailView()
{
    EventCenter::defaultCenter().removeObserver(this);
    stopCounter();
}

void MoveDetailView::setActiveCaloriesGoalCaloriesPercent(int64_t active, int64_t goal, double percent)
{
    m_activeCalories = active;
    DayPanelTexts::applyValueOfGoal(*this, { "CALORIES_ZERO", "CALORIES_ONE", "CALORIES_OTHER" }, active, goal, percent,
        FitnessUnitFormatter::attrStringWithValue(ActivityTexts::numberText(static_cast<double>(active), 0)));
    refreshRestingAndTotal();
}

void MoveDetailView::setBmrkCalPerSecond(double bmr)
{
    m_bmrkCalPerSecond = bmr;
    int when = compareWithToday(date());
    if (when == 0) {
        // startCounter overwrites m_bmrTimer without invalidating it, so the running timer must be
        // stopped first.
        stopCounter();
        startCounter();
    } else if (when < 0) {
        // A past day gets all 86400 seconds: 0.02 per second gives 1728. A later day leaves the
        // row unchanged.
        setRestingCalories(bmr * 24 * 60 * 60);
    }
}

void MoveDetailView::startCounter()
{
    // No BMR yet: wait for one. A BMR of 0 rests at 0 and never ticks (its interval would be unbounded).
    if (!m_bmrkCalPerSecond)
        return;
    double bmr = *m_bmrkCalPerSecond;
    auto now = Calendar::current().components(Clock::currentDate());
    // Starts from the energy used since midnight by the clock: at 06:00, 21600 seconds at 0.02
    // give 432.
    setRestingCalories((now.hour * 3600 + now.minute * 60 + now.second) * bmr);
    if (!(bmr > 0))
        return;
    // The time in which one unit is used: 0.02 per second gives a tick about every 50 seconds.
    double interval = static_cast<float>(1 / bmr);
    std::weak_ptr<MoveDetailView> weak = sharedAs<MoveDetailView>();
    m_bmrTimer = Timer::scheduled(interval, true, [weak](Timer&) {
        if (auto self = weak.lock())
            self->onTick();
    });
}

void MoveDetailView::stopCounter()
{
    if (!m_bmrTimer)
        return;
    m_bmrTimer->invalidate();
    m_bmrTimer = nullptr;
}

void MoveDetailView::onTick()
{
    // Adds to the last value and does not read the clock; only startCounter works the figure out
    // from the time of day.
    setRestingCalories(m_restingCalories.value_or(0) + 1);
}

void MoveDetailView::significantTimeChange()
{
    stopCounter();
    if (compareWithToday(date()) == 0)
        startCounter();
}

void MoveDetailView::setRestingCalories(double resting)
{
    m_restingCalories = resting;
    refreshRestingAndTotal();
}

void MoveDetailView::refreshRestingAndTotal()
{
    if (!m_activeCalories && !m_restingCalories)
        return;
    // Row 2 keeps its "-" until resting energy is known; row 3 then counts the active energy alone.
    if (m_restingCalories)
        setValueTextForRow(
            FitnessUnitFormatter::attrStringWithValue(ActivityTexts::numberText(*m_restingCalories, 0)), 1);
    // A missing part counts as 0: active 300 with resting 432 gives 732, and active 300 alone
    // gives 300.
    double total = static_cast<double>(m_activeCalories.value_or(0)) + m_restingCalories.value_or(0);
    setValueTextForRow(FitnessUnitFormatter::attrStringWithValue(ActivityTexts::numberText(total, 0)), 2);
}

void MoveDetailView::setCaloriesChartData(const StatisticsCollection& data)
{
    double maximum = 0;
    m_calorieChart->updateCalorieGraphOutMaxAmount(data, maximum);
    setChartMaximumWithUnit(maximum, localized("CALORIES_SHORT"));
}
