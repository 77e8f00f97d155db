/*
 * Produces the time axis's labels and the height of their band. labelsBetween() steps through the
 * span by the interval in seconds and has textForDate() word each instant, reading the locale,
 * calendar and 24-hour setting afresh on each call.
 */
#include "platform/ui/ActivityRingsKit/ActivityChartTimeAxisDescriptor.h"

#include "platform/foundation/LocaleServices.h"
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"

#include <cmath>

namespace vyra {

ActivityChartTimeAxisDescriptor::ActivityChartTimeAxisDescriptor()
    : m_labelFont(ActivityFonts::displayFont(13))
{
    m_labelInterval.hour = 6;
}

double ActivityChartTimeAxisDescriptor::labelIntervalSeconds() const
{
    return m_labelInterval.hour * 3600.0 + m_labelInterval.minute * 60.0 + m_labelInterval.second;
}

double ActivityChartTimeAxisDescriptor::labelBandHeight() const
{
    // Padding counts above and below the line; rounding up keeps the band a whole number of
    // points.
    return std::ceil(m_labelFont.lineHeight() + 2 * m_padding);
}

std::vector<ActivityChartTimeAxisDescriptor::Label> ActivityChartTimeAxisDescriptor::labelsBetween(
    Date minDate, Date maxDate) const
{
    std::vector<Label> labels;
    double step = labelIntervalSeconds();
    // A step of zero or less would never reach the end of the span.
    if (!(step > 0) || maxDate < minDate)
        return labels;
    // The end is included, so a 24-hour span at the default six hours gives five labels: 0, 6, 12,
    // 18 and 24 hours after the start.
    for (double t = minDate.seconds; t <= maxDate.seconds; t += step)
        labels.push_back({ Date { t }, textForDate(Date { t }) });
    return labels;
}

std::string ActivityChartTimeAxisDescriptor::textForDate(Date date) const
{
    Calendar calendar = Calendar::current();
    std::string locale = LocaleServices::currentLocaleIdentifier();
    bool twentyFour = LocaleServices::uses24HourTime();
    switch (m_textStyle) {
    case TextStyle::HourMinute:
        return DateText::shortTime(date, calendar, locale, twentyFour);
    case TextStyle::Hour:
        return DateText::withPattern(date, twentyFour ? "HH" : "h a", calendar, locale);
    }
    return {};
}

}
