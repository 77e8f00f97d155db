/*
 * Turns a day's hourly stand records into points of 1 or 0 and serves them to the chart view it
 * owns. An update rebuilds the points and then asks the chart to reload, which reads them back
 * through the data source methods. Layout derives bar and line spacing from the view's width, in
 * whole pixels.
 */
#include "activity/day/ActivityActiveHoursChart.h"

#include "activity/day/DayChartAxis.h"
#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/Screen.h"

#include <cmath>

using namespace vyra;

namespace {

// Falls back to 1, since the helpers below divide by this value.
double screenScale()
{
    double scale = Screen::mainScreen().scale();
    return scale > 0 ? scale : 1;
}

double roundToScale(double value)
{
    return std::round(value * screenScale()) / screenScale();
}

// Rounding down keeps the 24 slots from adding up to more than the width they were derived from.
double floorToScale(double value)
{
    return std::floor(value * screenScale()) / screenScale();
}

}

std::shared_ptr<ActivityActiveHoursChart> ActivityActiveHoursChart::createWithStartDate(Date date)
{
    auto chart = std::make_shared<ActivityActiveHoursChart>(date);
    // The data source needs a shared pointer to the finished object, which the constructor cannot
    // supply; a chart built by the constructor alone has no data source.
    chart->m_chart->setDataSource(std::static_pointer_cast<ActivityChartDataSource>(chart));
    return chart;
}

ActivityActiveHoursChart::ActivityActiveHoursChart(Date startDate)
{
    setBackgroundColor(Color::clear());
    auto span = DayChartAxis::spanOfDay(startDate);
    m_chart = std::make_shared<ActivityChartView>(Rect {}, span.first, span.second);
    DayChartAxis::configure(*m_chart);
    m_chart->setLabelsInsetIntoBackground(false);
    m_chartBackgroundView = std::make_shared<ActivityChartMultiDashedBackgroundView>();
    m_chartBackgroundView->setLineWidth(roundToScale(0.5));
    m_chartBackgroundView->setSubLineHeight(roundToScale(117.5));
    m_chart->setBackgroundView(m_chartBackgroundView);
    auto colors = ActivityColorSet::sedentary();
    m_barSeries = std::make_shared<ActivityUniformBarSeries>(span.first, colors.gradientDark, colors.gradientLight);
    addSubview(m_chart);
}

void ActivityActiveHoursChart::updateWithActiveHours(const std::vector<HourRecord>& hours)
{
    // The point count is read from this array and the points from m_dataPoints, so both must be
    // refilled together, before the reload.
    m_activeHoursArray = hours;
    m_dataPoints.clear();
    m_dataPoints.reserve(hours.size());
    for (auto& hour : hours)
        m_dataPoints.push_back({ hour.startDate, hour.standState == HourlyStandInfo::Hour::Stood ? 1.0 : 0.0 });
    m_chart->reloadData();
}

void ActivityActiveHoursChart::updateWithActiveHours(const std::vector<HourlyStandInfo::Hour>& hours)
{
    std::vector<HourRecord> records;
    records.reserve(hours.size());
    Date first = m_chart->minDate();
    // Steps are elapsed hours, not clock hours: index 3 starts 10800 seconds after the chart's
    // first instant, even on a day when the clocks change.
    for (size_t i = 0; i < hours.size(); ++i)
        records.push_back({ Date { first.seconds + static_cast<double>(i) * 3600 }, hours[i] });
    updateWithActiveHours(records);
}

std::shared_ptr<ActivityChartSeries> ActivityActiveHoursChart::seriesForChartViewAtIndex(
    const ActivityChartView&, size_t) const
{
    return m_barSeries;
}

size_t ActivityActiveHoursChart::numberOfPointsForChartViewSeriesAtIndex(const ActivityChartView&, size_t) const
{
    return m_activeHoursArray.size();
}

ActivityChartPoint ActivityActiveHoursChart::pointForChartViewSeriesAtIndexPointIndex(
    const ActivityChartView&, size_t, size_t index) const
{
    return m_dataPoints.at(index);
}

void ActivityActiveHoursChart::layoutSubviews()
{
    // 24 bars between 25 lines.
    double line = m_chartBackgroundView->lineWidth();
    // For a width of 375 and 0.5-point lines, w is (363 - 12.5) / 24, about 14.6. At scale 2 that
    // gives bars of 14.5 and a spacing of 15.
    double w = ((bounds().size.width - 12) - 25 * line) / 24;
    m_chartBackgroundView->setLineSpacing(floorToScale(line + w));
    double bar = floorToScale(w);
    m_barSeries->setBarWidth(bar);
    m_barSeries->setCornerRadius(bar / 2);
    // The same spacing as the background lines, so bars do not drift away from their gaps across
    // the day.
    m_barSeries->setSlotSpacing(floorToScale(line + w));
    m_barSeries->setLeadingOffset(line);
    m_chart->setFrame(bounds());
}
