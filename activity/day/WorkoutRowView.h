#pragma once

#include "platform/store/HealthRecords.h"
#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <optional>

class WorkoutGoalDetail;

// One workout of the day: its goal text and a small ring of how far it got, then a chevron.
class WorkoutRowView : public vyra::View {
public:
    static constexpr double kHeight = 40.5;

    explicit WorkoutRowView(std::shared_ptr<const vyra::Workout> workout);
    std::string className() const override { return "_WorkoutRowView"; }

    const std::shared_ptr<const vyra::Workout>& workout() const { return m_workout; }
    const std::shared_ptr<vyra::View>& bottomBorder() const { return m_bottomBorder; }
    const std::shared_ptr<vyra::Label>& descriptionLabel() const { return m_descriptionLabel; }
    const std::shared_ptr<vyra::ImageView>& ringImageView() const { return m_ringImageView; }
    double completionFactor() const { return m_completionFactor; }
    const std::optional<vyra::ActivityColorSet>& colors() const { return m_colors; }

    vyra::AttributedString formattedWorkoutDescriptionString() const;
    WorkoutGoalDetail workoutGoalDetail() const;
    void layoutSubviews() override;

    // The bundle's "workout-chevron", or a plain mark of its size where the bundle has none.
    static vyra::ImagePtr chevronImage();

private:
    void calculateGoalInfo();

    std::shared_ptr<vyra::Label> m_descriptionLabel;
    std::shared_ptr<vyra::ImageView> m_ringImageView;
    std::shared_ptr<vyra::View> m_chevronView;
    double m_completionFactor = 0;
    vyra::ImagePtr m_ringImage;
    std::optional<vyra::ActivityColorSet> m_colors;
    std::shared_ptr<const vyra::Workout> m_workout;
    std::shared_ptr<vyra::View> m_bottomBorder;
};
