#pragma once

#include "activity/day/WorkoutCell.h"

// The calories row: active calories as its value, and the resting and total calories in two columns at half
// and three quarters of the row's width.
class WorkoutCaloriesCell : public WorkoutCell {
public:
    WorkoutCaloriesCell();
    std::string className() const override { return "WorkoutCaloriesCell"; }

    // The value line and the total (active alone until the resting calories are known).
    void setActiveCalories(double kilocalories);
    void setRestingCalories(double kilocalories);
    double activeCalories() const { return m_activeCalories; }
    // A number of calories as the row writes it: no decimals.
    static std::string stringFromValue(double kilocalories);

    const std::shared_ptr<vyra::Label>& totalTitleLabel() const { return m_totalTitleLabel; }
    const std::shared_ptr<vyra::Label>& totalValueLabel() const { return m_totalValueLabel; }
    const std::shared_ptr<vyra::Label>& restingTitleLabel() const { return m_restingTitleLabel; }
    const std::shared_ptr<vyra::Label>& restingValueLabel() const { return m_restingValueLabel; }

    void layoutSubviews() override;

private:
    std::shared_ptr<vyra::Label> m_totalTitleLabel;
    std::shared_ptr<vyra::Label> m_totalValueLabel;
    std::shared_ptr<vyra::Label> m_restingTitleLabel;
    std::shared_ptr<vyra::Label> m_restingValueLabel;
    double m_activeCalories = 0;
};
