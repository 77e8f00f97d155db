/*
 * Stacks a divider, a grey title and the badge strip at fixed offsets. New badges go straight to
 * the strip and request a layout; hiding the row is left to the owner.
 */
#include "activity/day/AwardsView.h"

#include "activity/day/DayViewStyle.h"
#include "activity/util/FitnessStrings.h"

using namespace vyra;

AwardsView::AwardsView()
    : m_title(DayViewStyle::greyTitle(FitnessStrings::localized("AWARDS")))
    , m_topDivider(DayViewStyle::filledView(Color::white(1, 0.3)))
    , m_achievementsView(std::make_shared<ActivityAchievementsView>())
{
    addSubview(m_title);
    addSubview(m_topDivider);
    addSubview(m_achievementsView);
}

void AwardsView::setAchievements(std::vector<std::shared_ptr<const AchievementRecord>> achievements)
{
    m_achievementsView->setAchievements(std::move(achievements));
    setNeedsLayout();
}

void AwardsView::layoutSubviews()
{
    double w = bounds().size.width;
    m_topDivider->setFrame({ 16, 0, w, DayViewStyle::roundToScreen(0.5) });
    Size title = DayViewStyle::fittedSize(*m_title);
    m_title->setFrame({ 16, 5, title.width, title.height });
    // The strip follows the measured title: a title 17 points high puts it at 28 and ends it at
    // 98, inside kHeight.
    m_achievementsView->setFrame({ 16 + 2, 5 + title.height + 6, w, 70 });
}
