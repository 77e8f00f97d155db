/*
 * Matches the day number layer to the screen's scale and, at each layout, centres its kSize square
 * on the circle.
 */
#include "activity/month/MonthTappableDay.h"

#include "platform/ui/Screen.h"

using namespace vyra;

MonthTappableDay::MonthTappableDay()
    : m_monthDayLabel(Layer::create())
{
    m_monthDayLabel->setContentsScale(Screen::mainScreen().scale());
}

void MonthTappableDay::layoutSublayers()
{
    ActivityTappableDay::layoutSublayers();
    m_monthDayLabel->setFrame({ 0, 0, kSize, kSize });
    m_monthDayLabel->setPosition(circle()->position());
}
