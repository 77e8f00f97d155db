/*
 * Draws the achievements it is given as a single row of discs in list order, without wrapping.
 * Setting a list replaces the old one and asks for a redraw, and drawing then reads the stored
 * list.
 */
#include "platform/ui/ActivityRingsKit/ActivityAchievementsView.h"

#include "platform/ui/GraphicsContext.h"

namespace vyra {

ActivityAchievementsView::ActivityAchievementsView(const Rect& frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
}

void ActivityAchievementsView::setAchievements(std::vector<std::shared_ptr<const AchievementRecord>> achievements)
{
    m_achievements = std::move(achievements);
    setNeedsDisplay();
}

void ActivityAchievementsView::drawRect(GraphicsContext& context, const Rect&)
{
    double x = 0;
    for (auto& achievement : m_achievements) {
        // A warm gold for what was earned, grey for what was not.
        Color fill = achievement->completionDate ? Color::rgb255(255, 196, 64) : Color::white(0.35);
        context.setFillColor(fill);
        context.fillEllipseInRect({ x, 5, kBadgeSize, kBadgeSize });
        // Discs start 60 + 10 = 70 apart, so the third begins at x = 140.
        x += kBadgeSize + kSpacing;
    }
}

}
