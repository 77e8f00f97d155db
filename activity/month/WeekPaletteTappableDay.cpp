/*
 * Keeps a weekday letter's colour and place in step with its disc. Colour changes pass through
 * showColor, which records the shown colour and gives it to the label, while m_dayTextColor keeps
 * the resting colour to go back to. Highlight and disc state are not combined, so the latest call
 * decides the colour.
 */
#include "activity/month/WeekPaletteTappableDay.h"

#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/Screen.h"

using namespace vyra;

WeekPaletteTappableDay::WeekPaletteTappableDay()
    : m_dayFont(ActivityFonts::displayFont(13))
{
    m_label->setFont(m_dayFont);
    m_label->setFontSize(m_dayFont.pointSize());
    m_label->setAlignmentMode(TextLayer::Alignment::Center);
    m_label->setContentsScale(Screen::mainScreen().scale());
    showColor(m_shownColor);
}

void WeekPaletteTappableDay::buildSublayers()
{
    // The base adds its layers first; the label must come after the disc to be drawn on top of it.
    ActivityTappableDay::buildSublayers();
    addSublayer(m_label);
}

void WeekPaletteTappableDay::setText(std::string text)
{
    m_label->setString(std::move(text));
}

void WeekPaletteTappableDay::setFontTextColor(const Font& font, Color color)
{
    m_dayFont = font;
    m_label->setFont(font);
    m_label->setFontSize(font.pointSize());
    m_dayTextColor = color;
    showColor(color);
}

void WeekPaletteTappableDay::showColor(Color color)
{
    m_shownColor = color;
    m_label->setForegroundColor(color);
}

void WeekPaletteTappableDay::setTextColorHighlighted(bool highlighted)
{
    showColor(highlighted ? ActivityColorSet::calorie().textColor : m_dayTextColor);
}

void WeekPaletteTappableDay::setCircleHiddenUpdateCircleColor(bool hidden, bool today)
{
    ActivityTappableDay::setCircleHiddenUpdateCircleColor(hidden, today);
    // Hiding the disc also ends a highlight, because the resting colour replaces whatever was
    // shown.
    showColor(hidden ? m_dayTextColor : Color::whiteColor());
}

void WeekPaletteTappableDay::layoutSublayers()
{
    ActivityTappableDay::layoutSublayers();
    TextAttributes attributes;
    attributes.font = m_dayFont;
    AttributedString text(m_label->string(), attributes);
    Rect bounds = boundingHeightForWidthWithAttributedString(static_cast<float>(this->bounds().size.width), &text);
    // Read after the base layout, so the letter follows the disc: a centre x of 10 and a text 8
    // wide give a left edge of 6.
    Point centre = circle()->position();
    m_label->setFrame(
        { centre.x - bounds.size.width / 2, centre.y - bounds.size.height / 2, bounds.size.width, bounds.size.height });
}
