/*
 * Builds one day's page: a date title, three rings and a column of detail panels. A summary is
 * turned into goal fractions for the rings and whole numbers for the panels, and the fractions are
 * kept so the rings can be emptied and animated back later. The panel list sets the order from top
 * to bottom, and both measuring and layout walk it and skip hidden panels, so hiding one closes
 * its gap.
 */
#include "activity/day/ActivityDayView.h"

#include "activity/day/AwardsView.h"
#include "activity/day/DayViewStyle.h"
#include "activity/day/ExerciseDetailView.h"
#include "activity/day/MoveDetailView.h"
#include "activity/day/StandDetailView.h"
#include "activity/day/StepsDistanceView.h"
#include "activity/day/WorkoutDetailView.h"
#include "activity/util/FitnessViewAdditions.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/Calendar.h"

#include <cmath>

using namespace vyra;

namespace {

// Places the workouts after the move, exercise and stand panels and before the awards; it must
// follow any change to the order of the first three.
constexpr size_t kWorkoutsIndex = 3;

int64_t roundedHalfAway(double value)
{
    return static_cast<int64_t>(std::llround(value));
}
// Drops the fraction, so 29.9 of 30 minutes reads 29 and a goal does not look met early. Energy is
// rounded instead: 499.5 reads 500.
int64_t truncated(double value)
{
    return static_cast<int64_t>(std::trunc(value));
}

// The weekday field of the "EEEEMMMdy" pattern replaced by the locale's quoted word for today.
std::string todayPattern(const std::string& pattern, const std::string& today)
{
    std::string quoted;
    // Inside a quoted part of a date pattern an apostrophe is written twice; a single one would
    // end the quote in a word such as "aujourd'hui".
    for (char c : today)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    std::string literal = "'" + quoted + "'";
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        // A run of two or more weekday letters is swapped as a whole: "EEEE, MMM d, y" with
        // "Today" becomes "'Today', MMM d, y". A lone letter is copied as it stands.
        if ((c == 'E' || c == 'c') && run >= 2)
            out += literal;
        else
            out.append(pattern, i, run);
        i += run;
    }
    return out;
}

}

ActivityDayView::ActivityDayView(Date date)
    : m_date(date)
{
    m_dateLabel = DayViewStyle::whiteLabel(18);
    m_dateLabel->setTextAlignment(TextAlignment::Center);
    addSubview(m_dateLabel);

    // Set before the rings controller is made, and read again by measuring and layout.
    m_ringDiameter = FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*this, 251, 952.0 / 3);
    m_ringsVC = ActivityRingsViewController::createPhoneThreeRingController(m_ringDiameter);
    addSubview(m_ringsVC->view());
    updateDateTitleTextWithCurrentDate();

    m_moveDetailView = MoveDetailView::create(date);
    m_exerciseDetailView = ExerciseDetailView::create(date);
    m_standDetailView = StandDetailView::create(date);
    m_awardsView = std::make_shared<AwardsView>();
    // Hidden from the start, so it takes no height until something shows it.
    m_awardsView->setHidden(true);
    m_stepsDistanceView = std::make_shared<StepsDistanceView>(date);
    m_detailViews = { m_moveDetailView, m_exerciseDetailView, m_standDetailView, m_awardsView, m_stepsDistanceView };
    for (auto& panel : m_detailViews)
        addSubview(panel);
}

void ActivityDayView::setRingDataAnimated(const std::shared_ptr<const DailyActivitySummary>& summary, bool animated)
{
    // These values stand when there is no summary: zero amounts, a zero move goal, and the store's
    // default goals for minutes and hours.
    int64_t active = 0, goal = 0, brisk = 0;
    int64_t briskGoal = static_cast<int64_t>(HealthRecordStore::kDefaultBriskMinutesGoal);
    int64_t hours = 0;
    int64_t hoursGoal = static_cast<int64_t>(HealthRecordStore::kDefaultStandHoursGoal);
    if (summary) {
        m_caloriePercentage = summary->energyBurnedGoalFraction();
        m_briskPercentage = summary->briskMinutesGoalFraction();
        m_activeHoursPercentage = summary->activeHoursGoalFraction();
        // The order is active hours, brisk minutes, calories, and the other calls that set the
        // rings must match it.
        m_ringsVC->setPercentagesAnimated(
            { m_activeHoursPercentage, m_briskPercentage, m_caloriePercentage }, animated);
        active = roundedHalfAway(summary->energyBurned);
        goal = roundedHalfAway(summary->energyBurnedGoal);
        brisk = truncated(summary->briskMinutes);
        briskGoal = truncated(summary->briskMinutesGoal);
        hours = truncated(summary->activeHours);
        hoursGoal = truncated(summary->activeHoursGoal);
    } else {
        // Only the stored fractions and the panels are reset here; the rings keep what they show
        // until another call sets them.
        m_caloriePercentage = m_briskPercentage = m_activeHoursPercentage = 0;
    }
    m_moveDetailView->setActiveCaloriesGoalCaloriesPercent(active, goal, m_caloriePercentage);
    m_exerciseDetailView->setBriskMinutesGoalPercent(brisk, briskGoal, m_briskPercentage);
    m_standDetailView->setActiveGoalPercent(hours, hoursGoal, m_activeHoursPercentage);
}

void ActivityDayView::updateWithWorkoutsFrom(
    const WorkoutList& workouts, std::weak_ptr<WorkoutDetailViewDelegate> delegate)
{
    // The panel is made on the first call, even for an empty list, and the delegate is taken only
    // then. Later calls just replace the workouts.
    if (!m_workoutDetailView) {
        m_workoutDetailView = std::make_shared<WorkoutDetailView>();
        m_workoutDetailView->setDelegate(std::move(delegate));
        m_detailViews.insert(m_detailViews.begin() + kWorkoutsIndex, m_workoutDetailView);
        addSubview(m_workoutDetailView);
    }
    m_workoutDetailView->setWorkouts(workouts);
    // The last workout deleted: the panel goes, and comes back with the next list.
    m_workoutDetailView->setHidden(workouts.empty());
    // Showing or hiding the panel moves those below it.
    setNeedsLayout();
}

void ActivityDayView::setRingsToZero()
{
    // The stored fractions stay untouched, so animateRingsToCurrentValues can then run the rings
    // up from empty.
    m_ringsVC->setPercentagesAnimated({ 0, 0, 0 }, false);
}

void ActivityDayView::animateRingsToCurrentValues()
{
    m_ringsVC->setPercentagesAnimated(
        { static_cast<float>(m_activeHoursPercentage), static_cast<float>(m_briskPercentage),
            static_cast<float>(m_caloriePercentage) },
        true);
}

void ActivityDayView::updateDateTitleTextWithCurrentDate()
{
    auto locale = LocaleServices::currentLocaleIdentifier();
    std::string pattern = DateText::patternFromTemplate("EEEEMMMdy", locale);
    Calendar calendar = Calendar::current();
    // Whether the date is today is decided at the time of the call, so the title has to be updated
    // again once the day has changed.
    if (calendar.isDateInToday(m_date))
        pattern = todayPattern(pattern, DateText::relativeWordForToday(locale));
    m_dateLabel->setText(DateText::withPattern(m_date, pattern, calendar, locale));
    setNeedsLayout();
}

double ActivityDayView::panelTop() const
{
    double gap = FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*this, 23.5, 80.0 / 3);
    // The extra point matches the rings view, which is laid out one point taller than its
    // diameter.
    return DayViewStyle::roundToScreen(kRingsTop) + m_ringDiameter + 1 + gap;
}

Size ActivityDayView::sizeThatFits(Size size) const
{
    double gap = FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*this, 23.5, 80.0 / 3);
    // The 30 covers that extra point and the space under the last panel, about 29 points.
    double height = m_ringDiameter + kRingsTop + gap + 30;
    for (auto& panel : m_detailViews) {
        if (!panel->isHidden())
            height += panel->sizeThatFits(size).height;
    }
    return { size.width, height };
}

void ActivityDayView::layoutSubviews()
{
    double w = bounds().size.width, h = bounds().size.height;
    double labelHeight = DayViewStyle::fittedSize(*m_dateLabel).height;
    // Measured at its own height, so the baseline lands 33 points below the top.
    m_dateLabel->setFrame({ 0, 0, w, labelHeight });
    // With a height of 22 and a baseline at 17, 5 points lie below the baseline. The label then
    // moves to y = 33 - 22 + 5 = 16, and its baseline sits at 16 + 17 = 33.
    double baselineFromBottom = labelHeight - m_dateLabel->lastBaseline();
    m_dateLabel->setFrame({ 0, 33 - labelHeight + baselineFromBottom, w, labelHeight });
    m_ringsVC->view()->setFrame(
        { (w - m_ringDiameter) / 2, DayViewStyle::roundToScreen(kRingsTop), m_ringDiameter, m_ringDiameter + 1 });
    double y = panelTop();
    for (auto& panel : m_detailViews) {
        if (panel->isHidden())
            continue;
        Size size = panel->sizeThatFits({ w, h });
        panel->setFrame({ 0, y, size.width, size.height });
        // Only visible panels advance y, so the next one starts right where the last one ends.
        y += size.height;
    }
}
