#pragma once

#include "platform/foundation/Value.h"

#include <utility>

namespace vyra {
class ActivityChartView;
}

// What the day page's three charts share: the span of their day and their time axis.
namespace DayChartAxis {
// The start of the day `date` falls in, and one second before the next day's start (current calendar).
std::pair<vyra::Date, vyra::Date> spanOfDay(vyra::Date date);
// A 6-point edge inset and a label every 6 hours: grey hours in the display font at 13 points.
void configure(vyra::ActivityChartView& chart);
}
