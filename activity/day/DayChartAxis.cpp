/*
 * Works out the first and last second of a day and gives a chart its hour axis.
 */
#include "activity/day/DayChartAxis.h"

#include "platform/ui/ActivityRingsKit/ActivityChartView.h"
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/Calendar.h"

using namespace vyra;

namespace DayChartAxis {

std::pair<Date, Date> spanOfDay(Date date)
{
    Calendar calendar = Calendar::current();
    Date first = calendar.startOfDay(date);
    // The next midnight comes from the calendar, not from adding 86400 seconds, so a 23-hour day
    // ends 82799 seconds after its start.
    Date next = calendar.startOfDay(calendar.dateByAddingDays(first, 1));
    return { first, Date { next.seconds - 1 } };
}

void configure(ActivityChartView& chart)
{
    constexpr Color kGrey = Color::rgb255(142, 142, 147);
    chart.setVerticalAxisEdgeInset(6);
    ActivityChartTimeAxisDescriptor axis;
    DateComponents sixHours { .era = 0, .year = 0, .month = 0, .day = 0, .hour = 6 };
    axis.setLabelInterval(sixHours);
    axis.setLabelColor(kGrey);
    axis.setHighlightedLabelColor(kGrey);
    axis.setTextStyle(ActivityChartTimeAxisDescriptor::TextStyle::Hour);
    axis.setLabelFont(ActivityFonts::displayFont(13));
    axis.setPadding(1.5);
    // The descriptor is moved into the chart, so it must be fully set up before this call.
    chart.setTimeAxisDescriptor(std::move(axis));
}

}
