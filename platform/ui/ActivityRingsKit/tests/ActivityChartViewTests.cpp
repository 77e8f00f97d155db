/*
 * Checks how the chart lays out its time axis, scales and places bars, and paints them over a
 * background. The fixture builds a one-day chart in UTC with a single bar series fed by
 * FixedSource; a test changes the source's points or maximum, calls reloadData, and then compares
 * the computed frames or rendered pixels. The last test leaves the fixture's chart aside and sets
 * a uniform bar series against a multi-dashed background, using a plot made by hand.
 */
#include "platform/foundation/LocaleServices.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ActivityRingsKit/ActivityBarSeries.h"
#include "platform/ui/ActivityRingsKit/ActivityChartDashedBackgroundView.h"
#include "platform/ui/ActivityRingsKit/ActivityChartMultiDashedBackgroundView.h"
#include "platform/ui/ActivityRingsKit/ActivityChartView.h"
#include "platform/ui/ActivityRingsKit/ActivityUniformBarSeries.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/ViewRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vyra;

namespace {

constexpr Color kDark = Color::rgb(0.2, 0, 0);
constexpr Color kLight = Color::rgb(1, 0.8, 0);
constexpr Color kFaded = Color::rgb(0, 0, 1);

// Builds the instant in GMT, so the expected positions do not depend on the zone of the machine
// running the tests.
Date utc(int year, int month, int day, int hour = 0)
{
    DateComponents c;
    c.year = year, c.month = month, c.day = day, c.hour = hour;
    return Calendar(CalendarIdentifier::Gregorian, TimeZone::gmt()).dateFromComponents(c);
}

// A data source of one series whose points the test sets.
class FixedSource : public ActivityChartDataSource {
public:
    std::shared_ptr<ActivityChartSeries> series;
    std::vector<ActivityChartPoint> points;
    // Sets both ends of the default range: with a value the range is 0 to that value, without one
    // neither end is given and the chart must find its own.
    std::optional<double> maximum;
    // A null series makes the source report none at all, which is how a test empties the chart.
    size_t numberOfSeriesForChartView(const ActivityChartView&) const override { return series ? 1 : 0; }
    std::shared_ptr<ActivityChartSeries> seriesForChartViewAtIndex(const ActivityChartView&, size_t) const override
    {
        return series;
    }
    size_t numberOfPointsForChartViewSeriesAtIndex(const ActivityChartView&, size_t) const override
    {
        return points.size();
    }
    ActivityChartPoint pointForChartViewSeriesAtIndexPointIndex(
        const ActivityChartView&, size_t, size_t index) const override
    {
        return points.at(index);
    }
    std::optional<double> defaultMinimumYForChartView(const ActivityChartView&) const override
    {
        return maximum ? std::optional<double>(0) : std::nullopt;
    }
    std::optional<double> defaultMaximumYForChartView(const ActivityChartView&) const override { return maximum; }
};

class ActivityChartViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Locale and zone are process-wide settings; label texts depend on them, so they are fixed
        // here and put back in TearDown.
        LocaleServices::setCurrentLocaleIdentifier("en_US");
        TimeZone::setDeviceZoneName("UTC");
        m_day = utc(2026, 3, 10);
        // The width is 348: an inset of 6 on each side of 96 quarter hours at 3.5 points each. The
        // span ends at the day's last second, which is why expected positions divide by 86399 and
        // not 86400.
        m_chart = std::make_shared<ActivityChartView>(
            Rect { 0, 0, 6 + 96 * 3.5 + 6, 132 }, m_day, Date { m_day.seconds + 86399 });
        m_chart->setVerticalAxisEdgeInset(6);
        m_series = std::make_shared<ActivityBarSeries>(kDark, kLight);
        m_series->setBarWidth(2.5);
        m_series->setCornerRadius(1.25);
        m_series->setFadesZeroBars(true);
        m_series->setFadedBarColor(kFaded);
        m_source = std::make_shared<FixedSource>();
        m_source->series = m_series;
        m_chart->setDataSource(m_source);
    }
    void TearDown() override
    {
        LocaleServices::resetToDefaults();
        TimeZone::setDeviceZoneName("");
    }
    ActivityChartTimeAxisDescriptor sixHourAxis() const
    {
        ActivityChartTimeAxisDescriptor axis;
        // The larger units are zeroed explicitly so that the interval is six hours and nothing
        // more.
        DateComponents sixHours { .era = 0, .year = 0, .month = 0, .day = 0, .hour = 6 };
        axis.setLabelInterval(sixHours);
        axis.setTextStyle(ActivityChartTimeAxisDescriptor::TextStyle::Hour);
        axis.setPadding(1.5);
        return axis;
    }

    // Declared first and so destroyed last, after the chart and its source.
    vyra::testing::TaskEnvironment m_env;
    Date m_day;
    std::shared_ptr<ActivityChartView> m_chart;
    std::shared_ptr<ActivityBarSeries> m_series;
    std::shared_ptr<FixedSource> m_source;
};

}

TEST_F(ActivityChartViewTest, TimeAxisLabelsEverySixHoursFromTheSpansStart)
{
    struct Case {
        const char* name;
        const char* locale;
        std::optional<bool> twentyFour;
        std::vector<std::string> texts;
    } cases[] = {
        { "12-hour clock", "en_US", false, { "12 AM", "6 AM", "12 PM", "6 PM" } },
        { "24-hour clock", "en_US", true, { "00", "06", "12", "18" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocaleServices::setCurrentLocaleIdentifier(c.locale);
        LocaleServices::setForced24HourTime(c.twentyFour);
        m_chart->setTimeAxisDescriptor(sixHourAxis());
        auto labels = m_chart->axisLabelFrames();
        // Stops the test on a wrong count, since the loop indexes the expected texts by label.
        ASSERT_EQ(labels.size(), c.texts.size());
        ActivityChartPlot plot = m_chart->plot();
        for (size_t i = 0; i < labels.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(labels[i].first, c.texts[i]);
            // Each label starts the padding right of its instant, in the band under the plot.
            double x = plot.xForDate(Date { m_day.seconds + 21600.0 * static_cast<double>(i) });
            EXPECT_NEAR(labels[i].second.origin.x, x + 1.5, 1e-9);
            // The plot's height alone gives the top of the label band because the plot starts at y
            // 0.
            EXPECT_NEAR(labels[i].second.origin.y, plot.rect.size.height + 1.5, 1e-9);
        }
    }
    // Lifts the forced clock style, so that the hour style is again left to the locale.
    LocaleServices::setForced24HourTime(std::nullopt);
    // The plot and the label band together must use up the chart's whole height of 132.
    EXPECT_NEAR(m_chart->plot().rect.size.height + sixHourAxis().labelBandHeight(), 132, 1e-9);
}

TEST_F(ActivityChartViewTest, BarsStandOnThePlotScaledToTheDefaultRangeOrTheirOwn)
{
    m_chart->setTimeAxisDescriptor(sixHourAxis());
    // A bucket is a quarter hour of 900 seconds, so bucket 40 falls at 10:00.
    auto at = [&](int bucket, double y) { return ActivityChartPoint { Date { m_day.seconds + bucket * 900.0 }, y }; };
    struct Case {
        const char* name;
        std::optional<double> maximum;
        double barValue;
        // The share of the plot's height the bar should take. A negative value marks the bar that
        // would come out shorter than it is wide and is expected at its width instead: 0.1 of 200
        // is far below 2.5 points.
        double expectedFraction;
    } cases[] = {
        { "inside the default range", 200, 100, 0.5 },
        { "past the default range", 200, 400, 1.0 },
        { "no default range", std::nullopt, 13, 1.0 },
        { "shorter than wide", 200, 0.1, -1 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_source->maximum = c.maximum;
        m_source->points = { at(0, 0), at(40, c.barValue) };
        // The source is only changed in place, so the chart has to be told to read it again for
        // each case.
        m_chart->reloadData();
        ActivityChartPlot plot = m_chart->plot();
        auto bars = m_series->barsForPoints(m_chart->pointsOfSeries(0), plot);
        ASSERT_EQ(bars.size(), 2u);
        double bottom = plot.rect.origin.y + plot.rect.size.height;
        // A zero bar is a faded dot of the bar's width.
        EXPECT_TRUE(bars[0].faded);
        EXPECT_DOUBLE_EQ(bars[0].rect.size.height, 2.5);
        EXPECT_DOUBLE_EQ(bars[0].rect.origin.x, 6);
        EXPECT_FALSE(bars[1].faded);
        EXPECT_NEAR(bars[1].rect.origin.x, 6 + plot.rect.size.width * 40 * 900 / 86399, 1e-9);
        EXPECT_DOUBLE_EQ(bars[1].rect.size.width, 2.5);
        // Whatever its height, the bar must end on the plot's bottom edge.
        EXPECT_NEAR(bars[1].rect.origin.y + bars[1].rect.size.height, bottom, 1e-9);
        double expected = c.expectedFraction < 0 ? 2.5 : plot.rect.size.height * c.expectedFraction;
        EXPECT_NEAR(bars[1].rect.size.height, expected, 1e-9);
    }
}

TEST_F(ActivityChartViewTest, BarsAreDrawnDarkToLightWithRoundedCornersOverTheBackground)
{
    m_chart->setFrame({ 0, 0, 120, 120 });
    m_chart->setVerticalAxisEdgeInset(10);
    m_series->setBarWidth(20);
    m_series->setCornerRadius(10);
    auto background = std::make_shared<ActivityChartDashedBackgroundView>(5,
        ActivityChartDashedBackgroundView::Direction::Horizontal, Color::white(1, 0.5),
        ActivityChartDashedBackgroundView::LineType::Solid);
    background->setLineWidth(2);
    m_chart->setBackgroundView(background);
    m_source->maximum = 100;
    m_source->points = { ActivityChartPoint { m_day, 100 }, ActivityChartPoint { Date { m_day.seconds + 43200 }, 0 } };
    m_chart->reloadData();
    // Over black, the guide lines' half-transparent white comes out as the 0.5 grey that the pixel
    // checks compare with.
    m_chart->setBackgroundColor(Color::black());
    auto image = ViewRenderer::renderImage(*m_chart, 1);
    ASSERT_TRUE(image);
    // Compares colour channels with a tolerance of 0.08, because pixels sampled a little inside
    // the bar's ends are already slightly along the gradient. Alpha is not compared.
    auto near = [](Color a, Color b) {
        return std::abs(a.red - b.red) < 0.08 && std::abs(a.green - b.green) < 0.08 && std::abs(a.blue - b.blue) < 0.08;
    };
    // The bar spans the plot, x 10 to 30 and y 0 to 120: dark at its foot, light at its head. The guide lines
    // lie at y 1, 30.5, 60, 89.5 and 119.
    Color foot = image->pixelAt(20, 117), head = image->pixelAt(20, 2), middle = image->pixelAt(20, 60);
    EXPECT_TRUE(near(foot, kDark)) << foot.red << " " << foot.green;
    EXPECT_TRUE(near(head, kLight)) << head.red << " " << head.green;
    // Red alone shows the order of the gradient, as it rises from 0.2 at the foot to 1 at the
    // head.
    EXPECT_GT(middle.red, foot.red);
    EXPECT_LT(middle.red, head.red);
    // Rounded: the bar's top corner is not painted, its centre line is.
    EXPECT_TRUE(near(image->pixelAt(10, 0), Color::black()) || near(image->pixelAt(10, 0), Color::white(0.5)));
    EXPECT_FALSE(near(image->pixelAt(20, 3), Color::black()));
    // This corner pixel lies outside the rounding but on the first guide line, which is 2 thick
    // around y 1, so either the grey or the black counts as unpainted by the bar.
    EXPECT_TRUE(near(image->pixelAt(10, 1), Color::white(0.5)) || near(image->pixelAt(10, 1), Color::black()));
    // The guide line at the middle shows beside the bar and not through it.
    EXPECT_TRUE(near(image->pixelAt(80, 60), Color::white(0.5)));
    EXPECT_FALSE(near(image->pixelAt(20, 60), Color::white(0.5)));
    // The zero bar at noon: a faded dot standing on the bottom.
    double noon = 10 + 100 * 43200.0 / 86399;
    // Noon falls at about x 60, the bar's left edge, so adding 10 samples its centre. The dot is
    // as tall as it is wide, covering y 100 to 120.
    EXPECT_TRUE(near(image->pixelAt(static_cast<int>(noon + 10), 110), kFaded));
    // Above the dot and clear of the guide lines at 60 and 89.5, only the background may show.
    EXPECT_TRUE(near(image->pixelAt(static_cast<int>(noon + 10), 80), Color::black()));
}

TEST_F(ActivityChartViewTest, ADataSourceWithoutSamplesDrawsNoBars)
{
    m_chart->setTimeAxisDescriptor(sixHourAxis());
    m_chart->reloadData();
    // A series without points still counts as a series.
    ASSERT_EQ(m_chart->numberOfSeries(), 1u);
    EXPECT_TRUE(m_chart->pointsOfSeries(0).empty());
    EXPECT_TRUE(m_series->barsForPoints(m_chart->pointsOfSeries(0), m_chart->plot()).empty());
    ActivityChartPlot plot = m_chart->plot();
    EXPECT_EQ(plot.minY, 0);
    EXPECT_EQ(plot.maxY, 1) << "an empty chart still has a range to scale by";

    // A source gone, or one without series, leaves an empty chart that still draws.
    m_source->series = nullptr;
    m_chart->reloadData();
    EXPECT_EQ(m_chart->numberOfSeries(), 0u);
    m_source.reset();
    m_chart->reloadData();
    EXPECT_EQ(m_chart->numberOfSeries(), 0u);
    EXPECT_TRUE(ViewRenderer::renderImage(*m_chart, 1));
    // The labels come from the axis and the day, so they remain when there is no data.
    EXPECT_EQ(m_chart->axisLabelFrames().size(), 4u);
}

TEST_F(ActivityChartViewTest, UniformBarsSitBetweenTheLinesOfTheirBackground)
{
    auto background = std::make_shared<ActivityChartMultiDashedBackgroundView>();
    background->setLineWidth(0.5);
    // Spacing runs from one line's start to the next: a line of 0.5 plus a gap of 10.
    background->setLineSpacing(10.5);
    background->setSubLineHeight(100);
    // Exactly wide enough for 25 lines and the 24 gaps between them, 252.5 in all, one gap for
    // each hour.
    background->setFrame({ 0, 0, 25 * 0.5 + 24 * 10, 120 });
    auto origins = background->lineOrigins();
    ASSERT_EQ(origins.size(), 25u);
    EXPECT_DOUBLE_EQ(origins.back(), 24 * 10.5);

    // Zero bars are not set to fade here as they are on the fixture's series, so the hour with
    // value 0 should give no bar.
    ActivityUniformBarSeries series(m_day, kDark, kLight);
    series.setBarWidth(10);
    series.setSlotSpacing(10.5);
    // Skips the first line's own width. Bar n then starts at 0.5 + 10.5n and, being 10 wide, ends
    // where line n + 1 begins.
    series.setLeadingOffset(0.5);
    // With a range of 0 to 1, a value of 1 fills the plot's height of 100.
    ActivityChartPlot plot { { 6, 0, 252.5, 100 }, m_day, Date { m_day.seconds + 86399 }, 0, 1 };
    auto bars = series.barsForPoints({ { Date { m_day.seconds }, 1 }, { Date { m_day.seconds + 3600 }, 0 },
                                         { Date { m_day.seconds + 23 * 3600 }, 1 } },
        plot);
    // Empty hours are not drawn at all.
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_DOUBLE_EQ(bars[0].rect.origin.x, 6.5);
    // Hour 23 starts at 248 and ends at 258, which is the plot's left edge of 6 plus the last
    // line's origin of 252.
    EXPECT_DOUBLE_EQ(bars[1].rect.origin.x, 6 + 0.5 + 23 * 10.5);
    EXPECT_DOUBLE_EQ(bars[1].rect.size.height, 100);
}
