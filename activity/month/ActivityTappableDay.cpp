/*
 * Keeps a round disc sublayer that callers show, hide and recolour for one day of the month. The
 * disc starts hidden, and its frame and radius come only from layoutSublayers.
 */
#include "activity/month/ActivityTappableDay.h"

#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"

using namespace vyra;

ActivityTappableDay::ActivityTappableDay()
    : m_circle(Layer::create())
{
    m_circle->setContentsScale(Screen::mainScreen().scale());
    m_circle->setMasksToBounds(true);
    m_circle->setHidden(true);
}

void ActivityTappableDay::setCircleHiddenUpdateCircleColor(bool hidden, bool today)
{
    m_circle->setHidden(hidden);
    m_circle->setBackgroundColor(today ? ActivityColorSet::calorie().textColor : Color::darkGray());
}

Rect ActivityTappableDay::boundingHeightForWidthWithAttributedString(float width, const AttributedString* text)
{
    if (!text)
        return {};
    Size size = TextLayout::layout(*text, width).size();
    return { 0, 0, size.width, size.height };
}

void ActivityTappableDay::layoutSublayers()
{
    double d = bounds().size.width;
    // Half the width as radius turns the square into a circle: a width of 26 gives radius 13.
    m_circle->setCornerRadius(d / 2);
    m_circle->setFrame({ 0, 0, d, d });
    m_circle->setPosition({ d / 2, d / 2 });
}
