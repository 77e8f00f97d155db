#pragma once

#include "platform/ui/ActivityRingsKit/ActivityAchievementsView.h"
#include "platform/ui/Label.h"

// The badges earned on the day; the day page hides the row while the list is empty.
class AwardsView : public vyra::View {
public:
    static constexpr double kHeight = 124;

    AwardsView();
    std::string className() const override { return "AwardsView"; }
    void setAchievements(std::vector<std::shared_ptr<const vyra::AchievementRecord>> achievements);
    const std::shared_ptr<vyra::ActivityAchievementsView>& achievementsView() const { return m_achievementsView; }
    vyra::Size sizeThatFits(vyra::Size size) const override { return { size.width, kHeight }; }
    void layoutSubviews() override;

private:
    std::shared_ptr<vyra::Label> m_title;
    std::shared_ptr<vyra::View> m_topDivider;
    std::shared_ptr<vyra::ActivityAchievementsView> m_achievementsView;
};
