#include "activity/day/ActivityActiveHoursChart.h"

#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"

#include <cmath>

using namespace vyra;

ActivityActiveHoursChart::ActivityActiveHoursChart(Date startDate)
    : m_firstInstant(Calendar::current().startOfDay(startDate))
{
    setBackgroundColor(Color::clear());
}

void ActivityActiveHoursChart::updateWithActiveHours(const std::vector<HourlyStandInfo::Hour>& hours)
{
    m_values.clear();
    for (auto hour : hours)
        m_values.push_back(hour == HourlyStandInfo::Hour::Stood ? 1 : 0);
    setNeedsDisplay();
}

void ActivityActiveHoursChart::drawRect(GraphicsContext& context, const Rect&)
{
    // 24 bars between 25 lines.
    double scale = Screen::mainScreen().scale() > 0 ? Screen::mainScreen().scale() : 1;
    double line = std::round(0.5 * scale) / scale;
    double width = bounds().size.width, height = bounds().size.height - 12;
    double bar = ((width - 12) - 25 * line) / 24;
    double spacing = std::floor((line + bar) * scale) / scale;
    double barWidth = std::floor(bar * scale) / scale;
    auto colors = ActivityColorSet::sedentary();
    for (int i = 0; i <= 24; ++i)
        context.fillRect({ 6 + i * spacing, 6, line, height }, Color::white(1, 0.15));
    for (size_t i = 0; i < m_values.size() && i < 24; ++i) {
        if (m_values[i] <= 0)
            continue;
        context.fillRect({ 6 + line + static_cast<double>(i) * spacing, 6, barWidth, height }, colors.gradientLight);
    }
}
