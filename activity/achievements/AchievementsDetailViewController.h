#pragma once

#include "activity/achievements/CountedAchievement.h"
#include "platform/ui/ActivityRingsKit/ActivityCrossFadeZoomAnimator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

// The detail's content: the badge above its title and description.
class AchievementView : public vyra::View {
public:
    AchievementView();
    std::string className() const override { return "_AchievementView"; }
    const std::shared_ptr<vyra::ImageView>& badgeView() const { return m_badgeView; }
    const std::shared_ptr<vyra::Label>& descriptionLabel() const { return m_descriptionLabel; }
    // The badge hides while it has no picture.
    void setBadgeImage(vyra::ImagePtr image);
    // The title on one line, the description under it in grey.
    void setTitleDescription(const std::string& title, const std::string& description);
    void layoutSubviews() override;

private:
    std::shared_ptr<vyra::ImageView> m_badgeView;
    std::shared_ptr<vyra::Label> m_descriptionLabel;
};

// One achievement on a black screen: a placeholder's large badge (an earned one's place is left to its
// movie's still frame), its title and how often it was earned.
class AchievementsDetailViewController : public vyra::ViewController, public vyra::ActivityZoomTransitionSupport {
public:
    static std::shared_ptr<AchievementsDetailViewController> create();
    std::string className() const override { return "AchievementsDetailViewController"; }

    const AchievementPtr& achievement() const { return m_achievement; }
    void setAchievement(const AchievementPtr& achievement);
    uint32_t numberOfTimesEarned() const { return m_numberOfTimesEarned; }
    void setNumberOfTimesEarned(uint32_t count) { m_numberOfTimesEarned = count; }
    const std::shared_ptr<AchievementView>& achievementView() const { return m_achievementView; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    unsigned supportedInterfaceOrientations() const override;
    void setUpForZoomTransitionAnimator(vyra::ActivityCrossFadeZoomAnimator& animator) override;
    // Where the badge stands, in the coordinates of this screen's superview.
    vyra::Rect endingFrameForDetailMovieTransition();

private:
    std::shared_ptr<vyra::ScrollView> m_scrollView;
    std::shared_ptr<AchievementView> m_achievementView;
    AchievementPtr m_achievement;
    uint32_t m_numberOfTimesEarned = 0;
};
