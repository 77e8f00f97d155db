#pragma once

#include "activity/achievements/CountedAchievement.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// A badge of the achievements grid with the "new" caption under an earned badge not yet looked at.
class AchievementsViewCell : public vyra::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "achievementCell";

    AchievementsViewCell();
    std::string className() const override { return "_AchievementsViewCell"; }

    const std::shared_ptr<vyra::ImageView>& badgeView() const { return m_badgeView; }
    const std::shared_ptr<vyra::Label>& titleLabel() const { return m_titleLabel; }
    const AchievementPtr& achievement() const { return m_achievement; }
    void setAchievement(const AchievementPtr& achievement);
    vyra::EdgeInsets badgeInsets() const { return m_badgeInsets; }
    void setBadgeInsets(vyra::EdgeInsets insets);
    // The badge's frame once laid out, in the cell.
    vyra::Rect badgeFrame();

    void layoutSubviews() override;

private:
    std::shared_ptr<vyra::ImageView> m_badgeView;
    std::shared_ptr<vyra::Label> m_titleLabel;
    AchievementPtr m_achievement;
    vyra::EdgeInsets m_badgeInsets;
};
