#pragma once

#include "activity/data/FitnessDayViewCache.h"
#include "platform/store/HealthRecords.h"
#include "platform/ui/ActivityRingsKit/ActivityRingsViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

class AwardsView;
class ExerciseDetailView;
class MoveDetailView;
class StandDetailView;
class StepsDistanceView;
class WorkoutDetailView;
class WorkoutDetailViewDelegate;

// One day: its title, the three rings and the panels stacked under them (move, exercise, stand, the workouts
// once there are any, awards, steps and distance). Hidden panels take no space.
class ActivityDayView : public vyra::View {
public:
    static constexpr double kRingsTop = 52.5;

    explicit ActivityDayView(vyra::Date date);
    std::string className() const override { return "ActivityDayView"; }

    const std::shared_ptr<vyra::ActivityRingsViewController>& ringsVC() const { return m_ringsVC; }
    const std::shared_ptr<MoveDetailView>& moveDetailView() const { return m_moveDetailView; }
    const std::shared_ptr<ExerciseDetailView>& exerciseDetailView() const { return m_exerciseDetailView; }
    const std::shared_ptr<StandDetailView>& standDetailView() const { return m_standDetailView; }
    const std::shared_ptr<StepsDistanceView>& stepsDistanceView() const { return m_stepsDistanceView; }
    const std::shared_ptr<AwardsView>& awardsView() const { return m_awardsView; }
    const std::shared_ptr<WorkoutDetailView>& workoutDetailView() const { return m_workoutDetailView; }
    const std::vector<std::shared_ptr<vyra::View>>& detailViews() const { return m_detailViews; }
    const std::shared_ptr<vyra::Label>& dateLabel() const { return m_dateLabel; }
    double ringDiameter() const { return m_ringDiameter; }

    // A summary sets the rings and every panel's value-of-goal line; none empties the numbers.
    void setRingDataAnimated(const std::shared_ptr<const vyra::DailyActivitySummary>& summary, bool animated);
    // The first list makes the workouts panel; an empty list hides it, and a later one shows it again.
    void updateWithWorkoutsFrom(const WorkoutList& workouts, std::weak_ptr<WorkoutDetailViewDelegate> delegate);
    void setRingsToZero();
    void animateRingsToCurrentValues();
    void updateDateTitleTextWithCurrentDate();

    vyra::Size sizeThatFits(vyra::Size size) const override;
    void layoutSubviews() override;

private:
    double panelTop() const;

    vyra::Date m_date;
    double m_caloriePercentage = 0;
    double m_briskPercentage = 0;
    double m_activeHoursPercentage = 0;
    std::vector<std::shared_ptr<vyra::View>> m_detailViews;
    std::shared_ptr<WorkoutDetailView> m_workoutDetailView;
    std::shared_ptr<vyra::ActivityRingsViewController> m_ringsVC;
    std::shared_ptr<MoveDetailView> m_moveDetailView;
    std::shared_ptr<ExerciseDetailView> m_exerciseDetailView;
    std::shared_ptr<StandDetailView> m_standDetailView;
    std::shared_ptr<StepsDistanceView> m_stepsDistanceView;
    std::shared_ptr<AwardsView> m_awardsView;
    std::shared_ptr<vyra::Label> m_dateLabel;
    double m_ringDiameter = 0;
};
