#include "activity/month/WeekPaletteTappableDay.h"

#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/GraphicsContext.h"

using namespace vyra;

WeekPaletteTappableDay::WeekPaletteTappableDay()
    : m_dayFont(ActivityFonts::displayFont(13))
{
}

void WeekPaletteTappableDay::setFontTextColor(const Font& font, Color color)
{
    m_dayFont = font;
    m_dayTextColor = color;
    m_shownColor = color;
}

void WeekPaletteTappableDay::setTextColorHighlighted(bool highlighted)
{
    m_shownColor = highlighted ? ActivityColorSet::calorie().textColor : m_dayTextColor;
}

void WeekPaletteTappableDay::setCircleHiddenUpdateCircleColor(bool hidden, bool today)
{
    ActivityTappableDay::setCircleHiddenUpdateCircleColor(hidden, today);
    m_shownColor = hidden ? m_dayTextColor : Color::whiteColor();
}

void WeekPaletteTappableDay::layoutSublayers()
{
    ActivityTappableDay::layoutSublayers();
    TextAttributes attributes;
    attributes.font = m_dayFont;
    AttributedString text(m_text, attributes);
    Rect bounds = boundingHeightForWidthWithAttributedString(static_cast<float>(this->bounds().size.width), &text);
    Point centre = circle()->position();
    m_textFrame = { centre.x - bounds.size.width / 2, centre.y - bounds.size.height / 2, bounds.size.width,
        bounds.size.height };
}

void WeekPaletteTappableDay::drawInContext(GraphicsContext& context)
{
    context.drawText(m_text, m_textFrame.origin, m_dayFont, m_shownColor);
}
