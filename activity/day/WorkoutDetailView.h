#pragma once

#include "activity/day/WorkoutRowView.h"

#include <vector>

class WorkoutGoalDetail;

class WorkoutDetailViewDelegate {
public:
    virtual ~WorkoutDetailViewDelegate() = default;
    virtual void workoutSelectedFormattedGoalDetails(
        const std::shared_ptr<const vyra::Workout>& workout, const WorkoutGoalDetail& details)
        = 0;
};

// The day's workouts, one row each under a title; a tap anywhere on a row opens that workout.
class WorkoutDetailView : public vyra::View {
public:
    static constexpr double kTitleHeight = 27;

    WorkoutDetailView();
    std::string className() const override { return "WorkoutDetailView"; }

    // Replaces every row; an empty list leaves none (and no last row to trim).
    void setWorkouts(const std::vector<std::shared_ptr<const vyra::Workout>>& workouts);
    const std::vector<std::shared_ptr<WorkoutRowView>>& rowViews() const { return m_rowViews; }
    const std::shared_ptr<vyra::Label>& title() const { return m_title; }
    std::weak_ptr<WorkoutDetailViewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<WorkoutDetailViewDelegate> delegate) { m_delegate = std::move(delegate); }

    vyra::Size sizeThatFits(vyra::Size size) const override;
    void layoutSubviews() override;
    void touchesEnded(const vyra::TouchList& touches) override;

private:
    std::vector<std::shared_ptr<WorkoutRowView>> m_rowViews;
    std::shared_ptr<vyra::Label> m_title;
    std::shared_ptr<vyra::View> m_topBorderView;
    std::weak_ptr<WorkoutDetailViewDelegate> m_delegate;
};
