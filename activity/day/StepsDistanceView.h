/*
 * Declares a view of fixed height whose two numbers can be set separately and in either order,
 * since each setter touches just its own label.
 */
#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// The day's step count and walked distance side by side, "-" until each arrives.
class StepsDistanceView : public vyra::View {
public:
    static constexpr double kHeight = 60;

    explicit StepsDistanceView(vyra::Date date);
    std::string className() const override { return "StepsDistanceView"; }
    void setStepCount(double steps);
    void setDistance(double metres);
    const std::shared_ptr<vyra::Label>& stepsValue() const { return m_stepsValue; }
    const std::shared_ptr<vyra::Label>& distanceValue() const { return m_distanceValue; }
    // Takes the offered width and ignores the offered height; the answer doesn't depend on the
    // texts, so the view can be measured before the numbers arrive.
    vyra::Size sizeThatFits(vyra::Size size) const override { return { size.width, kHeight }; }
    void layoutSubviews() override;

private:
    std::shared_ptr<vyra::View> m_topDivider;
    std::shared_ptr<vyra::Label> m_stepsTitle;
    std::shared_ptr<vyra::Label> m_stepsValue;
    std::shared_ptr<vyra::Label> m_distanceTitle;
    std::shared_ptr<vyra::Label> m_distanceValue;
    vyra::Date m_date;
};
