#include "activity/day/QuarterHourChart.h"

#include "activity/util/FitnessViewAdditions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

using namespace vyra;

QuarterHourChart::QuarterHourChart(Date startDate, ActivityColorSet colors, double defaultMaximumY)
    : m_firstInstant(Calendar::current().startOfDay(startDate))
    , m_colors(colors)
    , m_defaultMaximumY(defaultMaximumY)
{
    setBackgroundColor(Color::clear());
}

QuarterHourChart::~QuarterHourChart()
{
    EventCenter::defaultCenter().removeObserver(this);
}

void QuarterHourChart::startObserving()
{
    auto recount = [weak = std::weak_ptr<QuarterHourChart>(sharedAs<QuarterHourChart>())](const Notification&) {
        if (auto chart = weak.lock())
            chart->m_numBuckets = chart->countBuckets();
    };
    auto self = shared_from_this();
    EventCenter::defaultCenter().addObserver(self, kApplicationDidBecomeActiveNotification, recount);
    EventCenter::defaultCenter().addObserver(self, kApplicationSignificantTimeChangeNotification, recount);
}

size_t QuarterHourChart::countBuckets() const
{
    // The chart's own day, in the zone of the moment of counting.
    Calendar calendar = Calendar::current();
    Date start = calendar.startOfDay(m_firstInstant);
    Date next = calendar.startOfDay(calendar.dateByAddingDays(start, 1));
    double seconds = next.seconds - start.seconds;
    return seconds > 0 ? static_cast<size_t>(seconds / kBucketSeconds) : 0;
}

size_t QuarterHourChart::numBuckets()
{
    if (m_numBuckets == 0)
        m_numBuckets = countBuckets();
    return m_numBuckets;
}

double QuarterHourChart::setGraphDataSamples(const StatisticsCollection& samples)
{
    m_graphDataSamples = samples;
    double maximum = 0;
    std::vector<Point> points;
    size_t count = numBuckets();
    points.reserve(count);
    for (size_t index = 0; index < count; ++index) {
        Date start { m_firstInstant.seconds + static_cast<float>(index) * kBucketSeconds };
        double value = 0;
        if (auto statistics = samples.statisticsForDate(start)) {
            value = static_cast<float>(std::round(valueOfSum(statistics->sum)));
            maximum = std::max(maximum, value);
        }
        points.push_back({ start, value });
    }
    m_dataPoints = std::move(points);
    setNeedsDisplay();
    return maximum;
}

size_t QuarterHourChart::numberOfPoints()
{
    return std::min(numBuckets(), m_dataPoints.size());
}

double QuarterHourChart::barWidth() const
{
    return FitnessViewAdditions::valueForSmallWidthMediumWidthLargeWidth(*this, 2.0, 2.5, 2.9);
}

void QuarterHourChart::drawRect(GraphicsContext& context, const Rect&)
{
    constexpr double kInset = 6;
    constexpr int kGuideLines = 5;
    Rect area { kInset, kInset, bounds().size.width - 2 * kInset, bounds().size.height - 2 * kInset };
    for (int line = 0; line < kGuideLines; ++line) {
        double y = area.origin.y + area.size.height * line / (kGuideLines - 1);
        context.fillRect({ area.origin.x, y, area.size.width, 0.5 }, Color::white(1, 0.15));
    }
    double maximum = m_defaultMaximumY;
    for (auto& point : m_dataPoints)
        maximum = std::max(maximum, point.y);
    double bar = barWidth();
    size_t shown = numberOfPoints();
    for (size_t i = 0; i < shown; ++i) {
        auto& point = m_dataPoints[i];
        double x = area.origin.x + static_cast<double>(i) * (bar + 1);
        double height = point.faded() ? bar : std::max(bar, area.size.height * point.y / maximum);
        Rect rect { x, area.origin.y + area.size.height - height, bar, height };
        context.fillRect(rect, point.faded() ? m_colors.adjustmentButtonBackground : m_colors.gradientLight);
    }
}
