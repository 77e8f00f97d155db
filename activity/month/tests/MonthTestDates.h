#pragma once

#include "platform/ui/Calendar.h"

// Instants of the month tests, which run with the device zone set to UTC.
inline vyra::Date utcDate(int year, int month, int day, int hour = 0, int minute = 0)
{
    vyra::DateComponents c;
    c.year = year, c.month = month, c.day = day, c.hour = hour, c.minute = minute;
    return vyra::Calendar(vyra::CalendarIdentifier::Gregorian, vyra::TimeZone::gmt()).dateFromComponents(c);
}
