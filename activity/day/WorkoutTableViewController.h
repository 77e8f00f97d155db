#pragma once

#include "activity/day/WorkoutGoalDetail.h"
#include "platform/store/HealthRecords.h"
#include "platform/ui/TableViewController.h"

#include <optional>
#include <vector>

enum class WorkoutRowType { Summary = 0, Calories = 1, Distance = 2, Time = 3, Pace = 4, HeartRate = 5 };

// One workout in a table: its goal ring and times, calories (active, resting, total), total time, distance and
// pace or speed where they mean something, and the average heart rate once known.
namespace vyra {
class ActivityRingsViewController;
}
class WorkoutCaloriesCell;
class WorkoutCell;
class WorkoutRingSummaryCell;

class WorkoutTableViewController : public vyra::TableViewController {
public:
    static constexpr double kRowHeight = 65;
    static constexpr double kSummaryRingDiameter = 96;
    static constexpr double kSummaryRingThickness = 16;
    static constexpr double kSummaryRingTopMargin = 21;

    static std::shared_ptr<WorkoutTableViewController> createWithWorkoutGoalInfo(
        std::shared_ptr<const vyra::Workout> workout, WorkoutGoalDetail goalInfo);
    WorkoutTableViewController(std::shared_ptr<const vyra::Workout> workout, WorkoutGoalDetail goalInfo);
    std::string className() const override { return "WorkoutTableViewController"; }

    const std::vector<WorkoutRowType>& rowTypesForTableRowIndex();
    // Running and walking always; cycling outdoors with a distance.
    static bool showsDistance(const vyra::Workout& workout);
    // "PACE_NOVALUE" for no distance or slower than an hour per unit, else the time per unit.
    static std::string paceText(const vyra::Workout& workout);
    void updateHeartRateCellWithHeartRate(double beatsPerMinute);
    void setRestingCaloriesFromBmr(double kcalPerSecond);

    // What a row shows: its title and value texts ("" when it has none).
    struct RowTexts {
        std::string title;
        std::string value;
        std::vector<std::string> lines;
    };
    RowTexts textsForRow(WorkoutRowType type);

    void viewDidLoad() override;
    // The week palette goes while the table shows and comes back as it was when it leaves.
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    long tableViewNumberOfRowsInSection(vyra::TableView&, long) override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(vyra::TableView&, const vyra::IndexPath& indexPath) override;
    // The summary row, made once with its ring.
    const std::shared_ptr<WorkoutRingSummaryCell>& summaryCell();
    // A row's title colour: its metric's text colour (the goal's for the summary).
    vyra::Color titleColorForRow(WorkoutRowType type);
    // The summary row's goal ring, made once, a child of this controller.
    const std::shared_ptr<vyra::ActivityRingsViewController>& summaryRings();

private:
    void fetch();

    std::shared_ptr<const vyra::Workout> m_workout;
    WorkoutGoalDetail m_goalInfo;
    std::vector<WorkoutRowType> m_rowTypes;
    std::optional<double> m_averageHeartRate;
    std::optional<double> m_restingCalories;
    std::shared_ptr<vyra::ActivityRingsViewController> m_summaryRings;
    // Rows whose contents arrive later, made once and kept.
    std::shared_ptr<WorkoutRingSummaryCell> m_summaryCell;
    std::shared_ptr<WorkoutCaloriesCell> m_caloriesCell;
    std::shared_ptr<WorkoutCell> m_heartRateCell;
};
