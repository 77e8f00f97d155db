/*
 * Draws one grid cell, a badge image with a centred caption below it. setAchievement keeps the
 * record and picks the image and caption, setBadgeInsets keeps the margins, and both ask for a
 * layout. layoutSubviews then places the two views from the image's width and the insets, and
 * badgeFrame forces that pass so its caller gets a current frame.
 */
#include "activity/achievements/AchievementsViewCell.h"

#include "activity/util/FitnessStrings.h"
#include "platform/ui/ActivityRingsKit/ActivityAchievementBadge.h"
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

using namespace vyra;

namespace {

double toPixels(double value)
{
    // A scale of zero or less becomes 1, which avoids a division by zero. At scale 2, 10.3 becomes
    // 20.6, rounds to 21 and returns as 10.5.
    double scale = Screen::mainScreen().scale() > 0 ? Screen::mainScreen().scale() : 1;
    return std::round(value * scale) / scale;
}

bool sameRecord(const AchievementPtr& a, const AchievementPtr& b)
{
    if (a == b)
        return true;
    // Records without an identifier match only as the same pointer. The viewed flag and the
    // presence of a date count because they decide the caption.
    return a && b && a->identifier == b->identifier && !a->identifier.empty() && a->viewed == b->viewed
        && a->completionDate.has_value() == b->completionDate.has_value();
}

}

AchievementsViewCell::AchievementsViewCell()
    : m_badgeView(std::make_shared<ImageView>())
    , m_titleLabel(std::make_shared<Label>())
{
    m_badgeView->setContentMode(ContentMode::ScaleAspectFit);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setTextColor(Color::whiteColor());
    m_titleLabel->setFont(ActivityFonts::displayFont(Screen::mainScreen().bounds().size.height > 667 ? 14.6667 : 13));
    contentView()->addSubview(m_badgeView);
    contentView()->addSubview(m_titleLabel);
}

void AchievementsViewCell::setAchievement(const AchievementPtr& achievement)
{
    if (sameRecord(achievement, m_achievement))
        return;
    m_achievement = achievement;
    m_badgeView->setImage(achievement ? ActivityAchievementBadge::badgeImageForAchievement(*achievement, 0) : nullptr);
    bool isNew = achievement && achievement->completionDate && !achievement->viewed;
    m_titleLabel->setText(isNew ? FitnessStrings::localized("NEW_AWARD") : "");
    setNeedsLayout();
}

void AchievementsViewCell::setBadgeInsets(EdgeInsets insets)
{
    m_badgeInsets = insets;
    setNeedsLayout();
}

void AchievementsViewCell::layoutSubviews()
{
    CollectionViewCell::layoutSubviews();
    Rect content = contentView()->frame();
    auto& in = m_badgeInsets;
    double room = content.size.width - in.left - in.right;
    // The badge's frame is never wider than its image. With 100 points of content starting at 0,
    // side insets of 10 and a 60-point image, room is 80, side is 60 and x is 10 + 10 = 20.
    double imageWidth = m_badgeView->image() ? m_badgeView->image()->size().width : room;
    double side = toPixels(std::min(imageWidth, room));
    m_badgeView->setFrame({ content.origin.x + in.left + toPixels((room - side) / 2), in.top, side, side });
    double titleTop = in.top + side + 3;
    double titleHeight
        = m_titleLabel->sizeThatFits({ content.size.width, content.size.height - in.top - in.bottom - titleTop })
              .height;
    m_titleLabel->setFrame({ 0, titleTop, content.size.width, titleHeight });
}

Rect AchievementsViewCell::badgeFrame()
{
    layoutIfNeeded();
    // Called outright so the frames are worked out again even when no layout was pending.
    layoutSubviews();
    return m_badgeView->frame();
}
