/*
 * Turns a day's statistics into one point for each quarter hour and serves them to the chart view
 * it owns. An update stores the samples, builds the points and reloads the chart, which then reads
 * them back through the data source methods. The bucket count is cached and replaced by app
 * notifications, while the points change only with an update, so the two can differ in between.
 * Sharing the object and calling setUp must come before the first update, or the chart has no data
 * source.
 */
#include "activity/day/QuarterHourChart.h"

#include "activity/day/DayChartAxis.h"
#include "activity/util/FitnessViewAdditions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Calendar.h"

#include <algorithm>
#include <cmath>

using namespace vyra;

QuarterHourChart::QuarterHourChart(Date startDate, ActivityColorSet colors, double defaultMaximumY)
    : m_defaultMaximumY(defaultMaximumY)
{
    setBackgroundColor(Color::clear());
    auto span = DayChartAxis::spanOfDay(startDate);
    m_chart = std::make_shared<ActivityChartView>(Rect {}, span.first, span.second);
    DayChartAxis::configure(*m_chart);
    m_chartBackgroundView = std::make_shared<ActivityChartDashedBackgroundView>(5,
        ActivityChartDashedBackgroundView::Direction::Horizontal, Color::white(1, 0.15),
        ActivityChartDashedBackgroundView::LineType::Dashed);
    m_chart->setBackgroundView(m_chartBackgroundView);
    m_barSeries = std::make_shared<ActivityBarSeries>(colors.gradientDark, colors.gradientLight);
    m_barSeries->setFadesZeroBars(true);
    m_barSeries->setFadedBarColor(colors.adjustmentButtonBackground);
    m_barSeries->setBarWidth(barWidth());
    // Half the width as radius gives the bars fully rounded ends; layoutSubviews keeps the same
    // ratio.
    m_barSeries->setCornerRadius(barWidth() / 2);
    addSubview(m_chart);
}

QuarterHourChart::~QuarterHourChart()
{
    EventCenter::defaultCenter().removeObserver(this);
}

void QuarterHourChart::setUp()
{
    // Needs an owning shared_ptr, which does not exist yet while the constructor runs.
    auto self = sharedAs<QuarterHourChart>();
    m_chart->setDataSource(std::static_pointer_cast<ActivityChartDataSource>(self));
    auto recount = [weak = std::weak_ptr<QuarterHourChart>(self)](const Notification&) {
        if (auto chart = weak.lock())
            chart->m_numBuckets = chart->countBuckets();
    };
    EventCenter::defaultCenter().addObserver(self, kApplicationDidBecomeActiveNotification, recount);
    EventCenter::defaultCenter().addObserver(self, kApplicationSignificantTimeChangeNotification, recount);
}

size_t QuarterHourChart::countBuckets() const
{
    // The chart's own day, in the zone of the moment of counting.
    Calendar calendar = Calendar::current();
    // Measuring from one midnight to the next catches clock changes: a 23-hour day has 82800
    // seconds and gives 92 buckets.
    Date start = calendar.startOfDay(firstInstant());
    Date next = calendar.startOfDay(calendar.dateByAddingDays(start, 1));
    double seconds = next.seconds - start.seconds;
    return seconds > 0 ? static_cast<size_t>(seconds / kBucketSeconds) : 0;
}

size_t QuarterHourChart::numBuckets()
{
    // Zero means not counted yet, so the first use fills the cache.
    if (m_numBuckets == 0)
        m_numBuckets = countBuckets();
    return m_numBuckets;
}

std::vector<ActivityChartPoint> QuarterHourChart::generateGraphDataFromSamples(
    const StatisticsCollection& samples, double& outMaxAmount)
{
    outMaxAmount = 0;
    std::vector<ActivityChartPoint> points;
    size_t count = numBuckets();
    points.reserve(count);
    for (size_t index = 0; index < count; ++index) {
        // Buckets advance in elapsed seconds from the first instant: index 34 starts 30600 seconds
        // in, which is 08:30 on a day without a clock change.
        Date start { firstInstant().seconds + static_cast<float>(index) * kBucketSeconds };
        double value = 0;
        if (auto statistics = samples.statisticsForDate(start)) {
            // The maximum is taken after rounding, so it matches a drawn bar: 2.6 counts as 3, and
            // 0.4 becomes a zero bar. A bucket without statistics still gets a point of 0, which
            // keeps indexes and times in step.
            value = static_cast<float>(std::round(valueOfSum(statistics->sum)));
            outMaxAmount = std::max(outMaxAmount, value);
        }
        points.push_back({ start, value });
    }
    return points;
}

void QuarterHourChart::updateGraphOutMaxAmount(const StatisticsCollection& samples, double& outMaxAmount)
{
    setGraphDataSamples(samples);
    // The points must be complete before reloadData, since the data source methods read them from
    // m_dataPoints.
    m_dataPoints = generateGraphDataFromSamples(samples, outMaxAmount);
    m_chart->reloadData();
}

std::shared_ptr<ActivityChartSeries> QuarterHourChart::seriesForChartViewAtIndex(const ActivityChartView&, size_t) const
{
    return m_barSeries;
}

size_t QuarterHourChart::numberOfPointsForChartViewSeriesAtIndex(const ActivityChartView&, size_t) const
{
    size_t buckets = m_numBuckets ? m_numBuckets : countBuckets();
    // A recount can raise the count above the points already built, say 100 against 96; the
    // smaller number keeps the index valid for at(), which throws when out of range.
    return std::min(buckets, m_dataPoints.size());
}

ActivityChartPoint QuarterHourChart::pointForChartViewSeriesAtIndexPointIndex(
    const ActivityChartView&, size_t, size_t index) const
{
    return m_dataPoints.at(index);
}

double QuarterHourChart::barWidth() const
{
    return FitnessViewAdditions::valueForSmallWidthMediumWidthLargeWidth(*this, 2.0, 2.5, 2.9);
}

void QuarterHourChart::layoutSubviews()
{
    double bar = barWidth();
    // The width is looked up again at each layout, so the bars follow a change of size class.
    m_barSeries->setBarWidth(bar);
    m_barSeries->setCornerRadius(bar / 2);
    m_chart->setFrame(bounds());
}
