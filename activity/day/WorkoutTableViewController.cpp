/*
 * Runs the detail table of one workout. The row types are decided once and give every table
 * callback its meaning for an index, while textsForRow turns the workout and the fetched numbers
 * into strings. Resting calories and average heart rate arrive later from the health store: the
 * callbacks hop to the main queue, store the number and refresh the cell if it exists. A cell
 * created afterwards picks the number up from the same fields, so either order works.
 */
#include "activity/day/WorkoutTableViewController.h"

#include "activity/data/FitnessDayViewCache.h"
#include "activity/day/DayViewStyle.h"
#include "activity/day/WorkoutCaloriesCell.h"
#include "activity/day/WorkoutCell.h"
#include "activity/day/WorkoutRingSummaryCell.h"
#include "activity/navigation/FitnessNavigationController.h"
#include "activity/util/FitnessStrings.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/store/HealthLog.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/ActivityRingsKit/ActivityRingsViewController.h"
#include "platform/ui/ActivityRingsKit/ActivityTexts.h"
#include "platform/ui/ActivityRingsKit/ActivityWorkoutFormatting.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

using namespace vyra;
using FitnessStrings::localized;

namespace {

// Works byte by byte. The unsigned char parameter matters, because passing a negative char to
// toupper is undefined.
std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Removes the last space, so "10:30 AM" becomes "10:30AM"; a time without a space comes back
// unchanged.
std::string withoutSpaceBeforePeriod(std::string time)
{
    auto at = time.rfind(' ');
    if (at != std::string::npos)
        time.erase(at, 1);
    return time;
}

}

WorkoutTableViewController::WorkoutTableViewController(
    std::shared_ptr<const Workout> workout, WorkoutGoalDetail goalInfo)
    : m_workout(std::move(workout))
    , m_goalInfo(std::move(goalInfo))
{
}

std::shared_ptr<WorkoutTableViewController> WorkoutTableViewController::createWithWorkoutGoalInfo(
    std::shared_ptr<const Workout> workout, WorkoutGoalDetail goalInfo)
{
    auto table = std::make_shared<WorkoutTableViewController>(std::move(workout), std::move(goalInfo));
    // Started here and not in the constructor, because fetch takes a weak pointer to the table,
    // which must already be owned by a shared pointer.
    table->fetch();
    return table;
}

// Running and walking show distance even when it is 0; cycling needs to be outdoors with a
// distance above 0. Other activities have neither a distance nor a pace row.
bool WorkoutTableViewController::showsDistance(const Workout& workout)
{
    switch (workout.activityType) {
    case WorkoutActivityType::kRunning:
    case WorkoutActivityType::kWalking:
        return true;
    case WorkoutActivityType::kCycling:
        return !ActivityWorkoutFormatting::isIndoor(workout) && workout.totalDistance > 0;
    default:
        return false;
    }
}

// Builds the order on first use and keeps it, so the row count, cells and heights agree. There are
// 4 rows, or 6 with distance and pace.
const std::vector<WorkoutRowType>& WorkoutTableViewController::rowTypesForTableRowIndex()
{
    if (!m_rowTypes.empty())
        return m_rowTypes;
    m_rowTypes = { WorkoutRowType::Summary, WorkoutRowType::Calories, WorkoutRowType::Time };
    if (showsDistance(*m_workout)) {
        m_rowTypes.push_back(WorkoutRowType::Distance);
        m_rowTypes.push_back(WorkoutRowType::Pace);
    }
    m_rowTypes.push_back(WorkoutRowType::HeartRate);
    return m_rowTypes;
}

// Time per distance unit: 5000 metres in 1500 seconds, at 1000 metres per unit, is 1500 / 5 = 300
// seconds. A distance of practically zero, or a pace slower than an hour per unit, gives the
// no-value text.
std::string WorkoutTableViewController::paceText(const Workout& workout)
{
    double d = workout.totalDistance / ActivityTexts::metresPerDistanceUnit();
    double pace = d > 0 ? workout.duration / d : 0;
    if (d < std::numeric_limits<double>::epsilon() || pace > 3600)
        return localized("PACE_NOVALUE");
    return ActivityTexts::timeIntervalText(pace, ActivityTexts::TimeIntervalType::Clock);
}

// The meaning of the extra lines depends on their position. For the summary they are completion,
// time span and, if present, weather; for calories they are resting and then total.
WorkoutTableViewController::RowTexts WorkoutTableViewController::textsForRow(WorkoutRowType type)
{
    const Workout& w = *m_workout;
    switch (type) {
    case WorkoutRowType::Summary: {
        RowTexts texts { m_goalInfo.title(), {}, {} };
        auto format = localized("SUMMARY_PERCENT_COMPLETE");
        auto percent = ActivityTexts::percentText(m_goalInfo.completionFactor());
        auto at = format.find("%@");
        // The percentage replaces the first placeholder; a translation without one is shown as it
        // stands.
        texts.lines.push_back(at == std::string::npos ? format : format.replace(at, 2, percent));
        texts.lines.push_back(withoutSpaceBeforePeriod(ActivityTexts::shortTimeText(w.startDate)) + " - "
            + withoutSpaceBeforePeriod(ActivityTexts::shortTimeText(w.endDate)));
        // The weather line is added just when the metadata holds a string, so readers must check
        // the number of lines.
        auto weather = w.metadata.find(Workout::kMetadataWeather);
        if (weather != w.metadata.end() && weather->second.isString())
            texts.lines.push_back(weather->second.toString());
        return texts;
    }
    case WorkoutRowType::Calories: {
        double active = w.totalEnergyBurned;
        RowTexts texts { localized("CALORIES_TITLE"),
            ActivityTexts::numberText(active, 0) + " " + localized("CALORIES_SHORT"), {} };
        std::string resting = m_restingCalories ? ActivityTexts::numberText(*m_restingCalories, 0) : "";
        texts.lines.push_back(localized("RESTING_TITLE") + " " + resting);
        // Until the resting calories are known they count as 0, and the total equals the active
        // calories.
        texts.lines.push_back(
            localized("TOTAL_TITLE") + " " + ActivityTexts::numberText(active + m_restingCalories.value_or(0), 0));
        return texts;
    }
    case WorkoutRowType::Time:
        return { localized("TOTAL_TIME"),
            ActivityTexts::timeIntervalText(w.duration, ActivityTexts::TimeIntervalType::Units), {} };
    case WorkoutRowType::Distance:
        return { localized("DISTANCE"),
            ActivityTexts::distanceNumberText(w.totalDistance) + " " + upper(ActivityTexts::distanceUnitShortName()),
            {} };
    case WorkoutRowType::Pace:
        // Cycling shows speed in place of pace: 10000 metres in 2000 seconds passes 5 on to the
        // formatter. A duration of 0 gives 0 and not a division by zero.
        if (w.activityType == WorkoutActivityType::kCycling)
            return { localized("AVERAGE_SPEED"),
                ActivityTexts::speedText(w.duration > 0 ? w.totalDistance / w.duration : 0), {} };
        return { localized("PACE"), paceText(w) + " /" + upper(ActivityTexts::distanceUnitShortName()), {} };
    case WorkoutRowType::HeartRate: {
        // Decimals are cut off, not rounded: 72.9 shows as 72, and anything below 1 shows as "-".
        bool known = m_averageHeartRate && std::trunc(*m_averageHeartRate) >= 1;
        return { localized("AVG_HEART_RATE"),
            known ? ActivityTexts::numberText(std::trunc(*m_averageHeartRate), 0) + " " + localized("BPM") : "-", {} };
    }
    }
    return {};
}

void WorkoutTableViewController::updateHeartRateCellWithHeartRate(double beatsPerMinute)
{
    // Stored before the cell is checked, so a heart rate that arrives before its row exists is
    // still shown later.
    m_averageHeartRate = beatsPerMinute;
    if (m_heartRateCell)
        m_heartRateCell->setValueText(textsForRow(WorkoutRowType::HeartRate).value);
}

// Scales the rate to the length of the workout: 0.02 kcal per second over 1800 seconds gives 36.
// The result is rounded before it is stored, so the cell and the row texts use the same whole
// number.
void WorkoutTableViewController::setRestingCaloriesFromBmr(double kcalPerSecond)
{
    m_restingCalories = std::round(kcalPerSecond * m_workout->duration);
    if (m_caloriesCell)
        m_caloriesCell->setRestingCalories(*m_restingCalories);
}

// Starts two independent queries. Their callbacks hold the table weakly, so a pending query
// doesn't keep a closed screen alive, and a late result is dropped. Without a store neither query
// runs and the rows keep their placeholders.
void WorkoutTableViewController::fetch()
{
    auto store = FitnessDayViewCache::healthStore();
    if (!store)
        return;
    std::weak_ptr<WorkoutTableViewController> weak = sharedAs<WorkoutTableViewController>();
    store->basalMetabolicRateForDate(m_workout->endDate, Calendar::current(), [weak](Result<double> rate) {
        if (!rate) {
            HealthLog::log(3, "[Fitness] Error getting BMR for user: " + rate.error().description());
            return;
        }
        // The cells and fields are touched on the main queue alone; the number is copied into the
        // task because the result ends with the callback.
        TaskQueues::main()->async([weak, bmr = *rate] {
            if (auto self = weak.lock())
                self->setRestingCaloriesFromBmr(bmr);
        });
    });
    // One filter per active period, joined with "or", so heart rates from pauses stay out of the
    // average. With no active period there is nothing to ask for, and the row keeps its "-".
    std::vector<PredicateFilterPtr> periods;
    for (auto& [start, end] : m_workout->activePeriods)
        periods.push_back(HealthRecordStore::predicateForSamples(start, end, HealthRecordStore::kStrictStartDate));
    if (periods.empty())
        return;
    store->executeQuery(StatisticsQuery::create(HealthType::kHeartRate, HealthRecordStore::orPredicate(periods),
        StatisticsOption::DiscreteAverage, [weak](auto&, Result<HealthStatistics> statistics) {
            if (!statistics) {
                HealthLog::log(
                    3, "[Fitness] Error getting heart rate for workout: " + statistics.error().description());
                return;
            }
            double average = statistics->average;
            // An average of 0 is taken as no reading and leaves the field unset.
            if (average == 0)
                return;
            TaskQueues::main()->async([weak, average] {
                if (auto self = weak.lock())
                    self->updateHeartRateCellWithHeartRate(average);
            });
        }));
}

// Creates the rings controller on first use and reuses it, so it is added as a child just once.
// Missing goal colours fall back to the no-metric set.
const std::shared_ptr<ActivityRingsViewController>& WorkoutTableViewController::summaryRings()
{
    if (m_summaryRings)
        return m_summaryRings;
    auto colors = m_goalInfo.colors().value_or(ActivityColorSet::noMetric());
    double factor = m_goalInfo.completionFactor();
    ActivityRingGroup group(
        { { factor, { colors.gradientLight, colors.gradientDark.withAlpha(0.25) } } }, kSummaryRingThickness, 0);
    m_summaryRings = std::make_shared<ActivityRingsViewController>(std::move(group));
    m_summaryRings->setPercentagesAnimated({ factor }, false);
    addChildViewController(m_summaryRings);
    return m_summaryRings;
}

// Paired with viewWillDisappear: the palette is detached while this table shows and attached again
// when it goes. Under another kind of navigation controller both steps are skipped.
void WorkoutTableViewController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    if (auto nav = std::dynamic_pointer_cast<FitnessNavigationController>(navigationController()))
        nav->detachPalette();
}

void WorkoutTableViewController::viewWillDisappear(bool animated)
{
    TableViewController::viewWillDisappear(animated);
    if (auto nav = std::dynamic_pointer_cast<FitnessNavigationController>(navigationController()))
        nav->attachPaletteIfNeededExpanded(true);
}

void WorkoutTableViewController::viewDidLoad()
{
    setTitle(localized("WORKOUT"));
    tableView()->setBackgroundColor(Color::black());
}

long WorkoutTableViewController::tableViewNumberOfRowsInSection(TableView&, long)
{
    return static_cast<long>(rowTypesForTableRowIndex().size());
}

// The summary, calories and heart-rate cells are kept in members and returned again, the last two
// so that late results can reach them. Other rows get a new cell on each call, as their values
// don't change.
std::shared_ptr<TableViewCell> WorkoutTableViewController::tableViewCellForRowAtIndexPath(
    TableView&, const IndexPath& indexPath)
{
    auto type = rowTypesForTableRowIndex().at(static_cast<size_t>(indexPath.row));
    auto texts = textsForRow(type);
    switch (type) {
    case WorkoutRowType::Summary:
        return summaryCell();
    case WorkoutRowType::Calories: {
        if (!m_caloriesCell) {
            m_caloriesCell = std::make_shared<WorkoutCaloriesCell>();
            m_caloriesCell->setTitleColor(texts.title, titleColorForRow(type));
        }
        m_caloriesCell->setActiveCalories(m_workout->totalEnergyBurned);
        // Must follow setActiveCalories, which puts the total back to the active amount alone.
        if (m_restingCalories)
            m_caloriesCell->setRestingCalories(*m_restingCalories);
        return m_caloriesCell;
    }
    case WorkoutRowType::HeartRate:
        if (!m_heartRateCell)
            m_heartRateCell = std::make_shared<WorkoutCell>("heartRateCell");
        m_heartRateCell->setTitleColor(texts.title, titleColorForRow(type));
        m_heartRateCell->setValueText(texts.value);
        return m_heartRateCell;
    default: {
        auto cell = std::make_shared<WorkoutCell>();
        cell->setTitleColor(texts.title, titleColorForRow(type));
        cell->setValueText(texts.value);
        return cell;
    }
    }
}

// Metric rows have fixed colours; the summary leaves the switch and takes the goal's colours, or
// the no-metric set if there are none.
Color WorkoutTableViewController::titleColorForRow(WorkoutRowType type)
{
    switch (type) {
    case WorkoutRowType::Calories:
        return ActivityColorSet::calorie().textColor;
    case WorkoutRowType::Time:
        return ActivityColorSet::elapsedTime().textColor;
    case WorkoutRowType::Distance:
        return ActivityColorSet::distance().textColor;
    case WorkoutRowType::Pace:
        return ActivityColorSet::pace().textColor;
    case WorkoutRowType::HeartRate:
        return ActivityColorSet::heartRate().textColor;
    case WorkoutRowType::Summary:
        break;
    }
    return m_goalInfo.colors().value_or(ActivityColorSet::noMetric()).textColor;
}

// Filled once and shared by the height and cell callbacks, whichever asks first. Nothing in it
// depends on the fetched numbers, so it needs no later update.
const std::shared_ptr<WorkoutRingSummaryCell>& WorkoutTableViewController::summaryCell()
{
    if (m_summaryCell)
        return m_summaryCell;
    m_summaryCell = std::make_shared<WorkoutRingSummaryCell>();
    auto texts = textsForRow(WorkoutRowType::Summary);
    m_summaryCell->setDescriptionString(texts.title, titleColorForRow(WorkoutRowType::Summary));
    m_summaryCell->setGoalString(texts.lines.size() > 0 ? texts.lines[0] : std::string());
    m_summaryCell->setTimeString(texts.lines.size() > 1 ? texts.lines[1] : std::string());
    m_summaryCell->setWeatherString(texts.lines.size() > 2 ? texts.lines[2] : std::string());
    m_summaryCell->setRingView(summaryRings()->view());
    return m_summaryCell;
}

double WorkoutTableViewController::tableViewHeightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    auto type = rowTypesForTableRowIndex().at(static_cast<size_t>(indexPath.row));
    // The summary cell reports its own height and ignores the 1000 passed in; the other rows share
    // one constant.
    if (type == WorkoutRowType::Summary)
        return summaryCell()->sizeThatFits({ tableView.bounds().width(), 1000 }).height;
    return kRowHeight;
}
