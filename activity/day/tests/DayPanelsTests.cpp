/*
 * Feeds known figures to the move, exercise and stand panels and to their charts, then reads back
 * label texts, row values, ring fractions, data points and frames. The wall clock stands at a
 * fixed instant, and timers run when a test advances the task environment, so counts over time
 * come out exact. Values enter through a panel's setters, which pass sums on to its chart; the
 * chart turns them into points and hands those to the kit's chart view. Several tests walk a table
 * of cases over shared panels, where each step overwrites what the step before it set. Tests that
 * alter the zone, the screen model or the clock do so before they create the objects under test.
 */
#include "activity/day/ActivityActiveHoursChart.h"
#include "activity/day/ActivityBriskMinutesChart.h"
#include "activity/day/ActivityCalorieChart.h"
#include "activity/day/DayPanelTexts.h"
#include "activity/day/ExerciseDetailView.h"
#include "activity/day/MoveDetailView.h"
#include "activity/day/StandDetailView.h"
#include "activity/day/tests/DayTestFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Application.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace vyra;

namespace {

// Pins the wall clock on top of the base fixture and reads the texts a panel shows. Without the
// pinned clock, "today" and the seconds since midnight would change from run to run.
class DayPanelsTest : public DayTestFixture {
protected:
    void SetUp() override
    {
        DayTestFixture::SetUp();
        // 10:30 UTC is 10.5 x 3600 = 37800 s after midnight, the figure the resting-energy tests
        // multiply by the rate.
        Clock::setManualWallDate(utc(2026, 3, 10, 10, 30, 0));
    }
    // Rows count from 0, so row 0 is what the tables below call rowOne.
    static std::string rowValue(const DetailView& panel, size_t row) { return shown(*panel.row(row)->valueLabel()); }
    static std::string subtitle(const DetailView& panel) { return shown(*panel.valueLabel()); }
};

}

TEST_F(DayPanelsTest, UnitTextFollowsTheGoalWhateverTheValue)
{
    // The keys stand in the order zero, one, other. The goal alone picks among them, as no current
    // value is passed: 0 and 1 have their own key, and 2 and 400 share the last.
    DayPanelTexts::UnitKeys keys { "CALORIES_ZERO", "CALORIES_ONE", "CALORIES_OTHER" };
    struct Case {
        int64_t goal;
        const char* key;
    } cases[] = { { 0, "CALORIES_ZERO" }, { 1, "CALORIES_ONE" }, { 2, "CALORIES_OTHER" }, { 400, "CALORIES_OTHER" } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.goal);
        EXPECT_EQ(DayPanelTexts::unitKeyForGoal(keys, c.goal), c.key);
    }
}

TEST_F(DayPanelsTest, ValueOfGoalLinesRingIconsAndFirstRows)
{
    Date day = utc(2026, 3, 10, 12);
    auto move = MoveDetailView::create(day);
    auto exercise = ExerciseDetailView::create(day);
    auto stand = StandDetailView::create(day);
    // Each case calls its setter through a lambda that captures the panels by reference. Cases in
    // a row share a panel, so the second one also shows that new figures replace the old text.
    // With a goal of 1 the unit turns singular even at 350 calories, and a fraction of 2.5 reaches
    // the ring without being cut to 1.
    struct Case {
        const char* name;
        DetailView* panel;
        std::function<void()> apply;
        const char* subtitle;
        const char* rowOne;
        double ring;
    } cases[] = {
        { "move", move.get(), [&] { move->setActiveCaloriesGoalCaloriesPercent(350, 400, 0.873); }, "350/400 CALS",
            "350", 0.873 },
        { "move, goal of one", move.get(), [&] { move->setActiveCaloriesGoalCaloriesPercent(350, 1, 2.5); },
            "350/1 CAL", "350", 2.5 },
        { "exercise", exercise.get(), [&] { exercise->setBriskMinutesGoalPercent(29, 30, 0.99); }, "29/30 MINS",
            "29 MIN", 0.99 },
        { "exercise, goal of zero", exercise.get(), [&] { exercise->setBriskMinutesGoalPercent(5, 0, 0); }, "5/0 MINS",
            "5 MIN", 0 },
        { "stand", stand.get(), [&] { stand->setActiveGoalPercent(7, 12, 7.0 / 12); }, "7/12 HRS", "7", 7.0 / 12 },
        { "stand, goal of one", stand.get(), [&] { stand->setActiveGoalPercent(0, 1, 0); }, "0/1 HR", "0", 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The setter has to run before the reads, because the panel still holds the figures of the
        // case before.
        c.apply();
        EXPECT_EQ(subtitle(*c.panel), c.subtitle);
        EXPECT_EQ(rowValue(*c.panel, 0), c.rowOne);
        EXPECT_DOUBLE_EQ(c.panel->ringIconVC()->displayedPercentages().at(0), c.ring);
    }
    EXPECT_EQ(move->title()->text(), "Move");
    // Row 2 holds the total of active and resting energy, which the move panel shows and the other
    // two hide.
    EXPECT_FALSE(move->row(2)->isHidden());
    EXPECT_TRUE(exercise->row(2)->isHidden());
    EXPECT_TRUE(stand->row(2)->isHidden());
}

TEST_F(DayPanelsTest, RestingEnergyCountsUpOnTheClockToday)
{
    // The panel is made for 08:00, yet the count follows the wall clock at 10:30. The date passed
    // in selects the day and not the time to count to.
    auto move = MoveDetailView::create(utc(2026, 3, 10, 8));
    move->setActiveCaloriesGoalCaloriesPercent(300, 400, 0.75);
    move->setBmrkCalPerSecond(0.0185);
    // 37800 s since midnight at 0.0185 kcal/s.
    EXPECT_NEAR(*move->restingCalories(), 699.3, 1e-9);
    // The rows show whole calories: 699.3 reads 699, and the total of 300 + 699.3 = 999.3 reads
    // 999.
    EXPECT_EQ(rowValue(*move, 1), "699");
    EXPECT_EQ(rowValue(*move, 2), "999");
    ASSERT_TRUE(move->bmrTimer());
    // The timer waits as long as one calorie takes to burn, 1 / 0.0185 = 54.054 s, so each firing
    // adds exactly 1.
    EXPECT_NEAR(move->bmrTimer()->interval(), 54.054, 0.001);

    // The first firing is due at 54.054 s. At 54.0 s nothing has changed, at 54.06 s one calorie
    // has been added, and at 108.12 s the second firing, due at 108.108 s, has passed too.
    m_env.advance(54.0);
    EXPECT_NEAR(*move->restingCalories(), 699.3, 1e-9);
    m_env.advance(0.06);
    EXPECT_NEAR(*move->restingCalories(), 700.3, 1e-9);
    m_env.advance(54.06);
    EXPECT_NEAR(*move->restingCalories(), 701.3, 1e-9);
    EXPECT_EQ(rowValue(*move, 2), "1,001");

    // The clock was set: counting restarts from the new time of day.
    Clock::setManualWallDate(utc(2026, 3, 10, 11, 0, 0));
    // The panel recounts when this notification arrives, so the clock must be set first. 11:00 is
    // 39600 s after midnight, which gives 732.6 in place of 701.3.
    EventCenter::defaultCenter().post(kApplicationSignificantTimeChangeNotification);
    EXPECT_NEAR(*move->restingCalories(), 39600 * 0.0185, 1e-9);
    // Exactly one timer shows that the restart replaced the running timer and did not add a
    // second.
    EXPECT_EQ(RunLoopTimers::activeTimerCount(), 1u);

    // A released panel leaves no timer behind.
    move.reset();
    EXPECT_EQ(RunLoopTimers::activeTimerCount(), 0u);
}

TEST_F(DayPanelsTest, RestingEnergyOfOtherDaysAndWithoutAUsableBmr)
{
    // A past day takes all 86400 s: 86400 x 0.0185 = 1598.4 reads 1,598, and with 100 active
    // calories the total reads 1,698. A future day has no resting part, so its total is the active
    // 100.
    struct Case {
        const char* name;
        Date day;
        // An empty value means the rate is never set, which differs from a rate of 0: the resting
        // row keeps its dash in the first case and reads 0 in the second.
        std::optional<double> bmr;
        bool timeChange;
        const char* rowTwo;
        const char* rowThree;
    } cases[] = {
        { "a past day holds a whole day of BMR", utc(2026, 3, 9, 12), 0.0185, false, "1,598", "1,698" },
        { "a future day shows nothing", utc(2026, 3, 11, 12), 0.0185, false, "-", "100" },
        { "a BMR of 0 rests at 0", utc(2026, 3, 10, 12), 0.0, false, "0", "100" },
        { "a BMR of 0 through a time change", utc(2026, 3, 10, 12), 0.0, true, "0", "100" },
        { "no BMR: active energy alone", utc(2026, 3, 10, 12), std::nullopt, false, "-", "100" },
        { "no BMR through a time change", utc(2026, 3, 10, 12), std::nullopt, true, "-", "100" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto move = MoveDetailView::create(c.day);
        // Both rows start with a dash, before active energy or a rate has been delivered.
        EXPECT_EQ(rowValue(*move, 1), "-");
        EXPECT_EQ(rowValue(*move, 2), "-");
        move->setActiveCaloriesGoalCaloriesPercent(100, 400, 0.25);
        if (c.bmr)
            move->setBmrkCalPerSecond(*c.bmr);
        if (c.timeChange)
            EventCenter::defaultCenter().post(kApplicationSignificantTimeChangeNotification);
        EXPECT_EQ(rowValue(*move, 1), c.rowTwo);
        EXPECT_EQ(rowValue(*move, 2), c.rowThree);
        // None of these cases has anything to count: the day is not today, or the rate is 0 or
        // unset. With a rate of 0 the interval of 1 / rate would have no finite value, so no timer
        // may start, even after a time change.
        EXPECT_FALSE(move->bmrTimer());
        EXPECT_EQ(RunLoopTimers::activeTimerCount(), 0u);
        // An hour would hold many firings at 54 s each, so an unchanged row confirms that nothing
        // counts in the background.
        m_env.advance(3600);
        EXPECT_EQ(rowValue(*move, 1), c.rowTwo);
    }
}

TEST_F(DayPanelsTest, QuarterHourBucketsCountTheChartsOwnDay)
{
    // Buckets last a quarter of an hour, four to each hour the day really has. An ordinary day
    // gives 24 x 4 = 96, the 23-hour day when clocks go forward gives 92, and the 25-hour day when
    // they go back gives 100. Today and the chart's day are separate fields, to show that the
    // count follows the chart's day.
    struct Case {
        const char* zone;
        Date today;
        Date chartDay;
        size_t buckets;
    } cases[] = {
        { "UTC", utc(2026, 3, 10, 10), utc(2026, 3, 10, 10), 96 },
        { "America/New_York", utc(2026, 3, 8, 18), utc(2026, 3, 8, 18), 92 },
        { "America/New_York", utc(2026, 11, 1, 18), utc(2026, 11, 1, 18), 100 },
        { "Europe/Berlin", utc(2026, 3, 29, 12), utc(2026, 3, 29, 12), 92 },
        { "Europe/Berlin", utc(2026, 10, 25, 12), utc(2026, 10, 25, 12), 100 },
        // Today's change does not reach other days' charts.
        { "America/New_York", utc(2026, 3, 8, 18), utc(2026, 3, 7, 18), 96 },
        { "Europe/Berlin", utc(2026, 10, 25, 12), utc(2026, 10, 24, 12), 96 },
        // Nor does an ordinary today spare a changing day.
        { "Europe/Berlin", utc(2026, 10, 26, 12), utc(2026, 10, 25, 12), 100 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.chartDay.iso8601());
        // Zone and clock change before the chart is made, so whatever it derives from them belongs
        // to this case.
        TimeZone::setDeviceZoneName(c.zone);
        Clock::setManualWallDate(c.today);
        auto chart = ActivityCalorieChart::createWithStartDate(c.chartDay);
        EXPECT_EQ(chart->numBuckets(), c.buckets);
        // Starting from -1 makes the 0 below prove that the call wrote its result. An empty
        // collection still builds a point for each bucket.
        double maximum = -1;
        chart->updateCalorieGraphOutMaxAmount({}, maximum);
        EXPECT_EQ(maximum, 0);
        EXPECT_EQ(chart->chart()->pointsOfSeries(0).size(), c.buckets);
        // Points lie 900 elapsed seconds apart, whatever the wall clock does. With 92 buckets the
        // last one starts 91 x 900 = 81900 s after the first instant.
        EXPECT_EQ(chart->dataPoints().back().x.seconds, chart->firstInstant().seconds + (c.buckets - 1) * 900.0);
    }
}

TEST_F(DayPanelsTest, BarsRoundTheirSumsAndFadeZeroes)
{
    Date midnight = utc(2026, 3, 10);
    // The panel is made for 01:00, but its buckets are still counted from midnight, as the indexes
    // below rely on.
    auto move = MoveDetailView::create(Date { midnight.seconds + 3600 });
    auto& chart = move->calorieChart();
    EXPECT_EQ(move->chartLabel()->text(), "0 CAL");
    // Makes one quarter-hour sample, placed by its bucket index: 40 starts at 40 x 900 = 36000 s,
    // which is 10:00, and 95 at 23:45.
    auto bucket = [&](int index, double sum) {
        HealthStatistics s;
        s.startDate = Date { midnight.seconds + index * 900.0 };
        s.endDate = Date { s.startDate.seconds + 900 };
        s.sum = sum;
        s.count = 1;
        return s;
    };
    // Only zero and faded bars leave the label alone.
    move->setCaloriesChartData(StatisticsCollection({ bucket(3, 0.4) }));
    EXPECT_EQ(move->chartLabel()->text(), "0 CAL");
    move->setCaloriesChartData(StatisticsCollection({ bucket(3, 0.4), bucket(40, 12.5), bucket(95, 7.49) }));
    ASSERT_EQ(chart->dataPoints().size(), 96u);
    EXPECT_EQ(chart->dataPoints()[3].y, 0);
    // A half rounds up, 12.5 to 13, while 7.49 goes down to 7 and 0.4 to 0. Bucket 0 got no sample
    // and is filled with 0.
    EXPECT_EQ(chart->dataPoints()[40].y, 13);
    EXPECT_EQ(chart->dataPoints()[95].y, 7);
    EXPECT_EQ(chart->dataPoints()[0].y, 0);
    // The delivered samples are kept as they came, three of them, apart from the 96 points built
    // from them.
    EXPECT_EQ(chart->graphDataSamples().statistics().size(), 3u);
    // The label takes the highest bar after rounding, hence 13 and not 12.5.
    EXPECT_EQ(move->chartLabel()->text(), "13CAL");

    // A count that grows after a delivery shows no point the delivery did not build.
    chart->setNumBuckets(100);
    EXPECT_EQ(chart->numberOfPointsForChartViewSeriesAtIndex(*chart->chart(), 0), 96u);
}

TEST_F(DayPanelsTest, ChartGeometryByScreenWidth)
{
    struct Case {
        Screen::Model model;
        double bar;
    } cases[] = { { Screen::Model::Small, 2.0 }, { Screen::Model::Medium, 2.5 }, { Screen::Model::Large, 2.9 } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.bar);
        // The model is set before the panels are made, so their bar widths belong to this screen.
        // The base fixture puts the model back to Medium.
        Screen::setMainScreenModel(c.model);
        double width = Screen::mainScreen().bounds().size.width;
        auto move = MoveDetailView::create(utc(2026, 3, 10));
        auto stand = StandDetailView::create(utc(2026, 3, 10));
        // Both panels get the same frame and are laid out before anything is compared, since the
        // stand chart's position is checked against the move chart's.
        for (DetailView* panel : { static_cast<DetailView*>(move.get()), static_cast<DetailView*>(stand.get()) }) {
            panel->setFrame({ 0, 0, width, 220 });
            panel->layoutSubviews();
        }
        EXPECT_DOUBLE_EQ(move->calorieChart()->barWidth(), c.bar);
        // Each of the 96 buckets takes its bar and a gap of 1 point, and 12 points are added once.
        // On the medium screen that is 3.5 x 96 + 12 = 348.
        double chartWidth = (c.bar + 1) * 96 + 12;
        EXPECT_DOUBLE_EQ(move->chart()->frame().size.width, chartWidth);
        EXPECT_DOUBLE_EQ(move->chart()->frame().size.height, 132);
        Rect standChart = stand->chart()->frame();
        EXPECT_DOUBLE_EQ(standChart.origin.x, move->chart()->frame().origin.x);
        // The stand chart fills the panel between equal margins and reaches 6 points further, so
        // it grows with the screen and not with a bar width.
        EXPECT_DOUBLE_EQ(standChart.size.width, width - 2 * standChart.origin.x + 6);
        EXPECT_EQ(move->sizeThatFits({ width, 1000 }).height, 220);

        // The charts hand their settings to the kit's chart view, which fills them.
        auto& calorie = *move->calorieChart();
        // The chart view's frame and the bar settings are read after this layout pass, which
        // applies them.
        calorie.layoutSubviews();
        EXPECT_EQ(calorie.chart()->frame(), calorie.bounds());
        EXPECT_DOUBLE_EQ(calorie.barSeries()->barWidth(), c.bar);
        EXPECT_DOUBLE_EQ(calorie.barSeries()->cornerRadius(), c.bar / 2);
        auto& hours = *stand->hoursChart();
        hours.layoutSubviews();
        double scale = Screen::mainScreen().scale();
        double line = hours.chartBackgroundView()->lineWidth();
        // 24 hour bars stand between 25 lines. What is left of the width after 12 points and the
        // lines is split into 24 parts.
        double w = ((hours.bounds().size.width - 12) - 25 * line) / 24;
        // Widths are cut down to whole pixels, so the bars can't outgrow their share: at a scale
        // of 2, a share of 11.7 becomes floor(23.4) / 2 = 11.5.
        EXPECT_DOUBLE_EQ(hours.barSeries()->barWidth(), std::floor(w * scale) / scale);
        EXPECT_DOUBLE_EQ(hours.barSeries()->cornerRadius(), hours.barSeries()->barWidth() / 2);
        // The spacing adds the line to the uncut share and rounds afterwards. Adding the line to
        // the finished bar width could give another result.
        EXPECT_DOUBLE_EQ(hours.chartBackgroundView()->lineSpacing(), std::floor((line + w) * scale) / scale);
        // The background view gets its frame by hand here, so that its lines are placed in the
        // area the chart assigns to it.
        hours.chartBackgroundView()->setFrame(hours.chart()->backgroundFrame());
        EXPECT_EQ(hours.chartBackgroundView()->lineOrigins().size(), 25u);
    }
}

TEST_F(DayPanelsTest, ChartsAreTheKitsChartViewsFedByTheirPoints)
{
    auto move = MoveDetailView::create(utc(2026, 3, 10, 9));
    auto exercise = ExerciseDetailView::create(utc(2026, 3, 10, 9));
    auto stand = StandDetailView::create(utc(2026, 3, 10, 9));
    struct Case {
        const char* name;
        QuarterHourChart* chart;
        ActivityColorSet colors;
        double maximum;
    } cases[] = {
        { "calories", move->calorieChart().get(), ActivityColorSet::calorie(), 200 },
        { "brisk minutes", exercise->briskChart().get(), ActivityColorSet::brisk(), 30 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& chart = *c.chart->chart();
        EXPECT_EQ(chart.minDate(), utc(2026, 3, 10));
        // The axis ends one second before the next midnight, and the label check further down
        // finds four labels, with no second "12 AM" at the right end.
        EXPECT_EQ(chart.maxDate().seconds, utc(2026, 3, 11).seconds - 1);
        EXPECT_EQ(chart.verticalAxisEdgeInset(), 6);
        ASSERT_TRUE(chart.timeAxisDescriptor());
        EXPECT_EQ(chart.timeAxisDescriptor()->labelIntervalSeconds(), 6 * 3600);
        EXPECT_EQ(chart.timeAxisDescriptor()->padding(), 1.5);
        EXPECT_EQ(chart.timeAxisDescriptor()->labelFont().pointSize(), 13);
        EXPECT_EQ(chart.backgroundView(), c.chart->chartBackgroundView());
        EXPECT_EQ(c.chart->chartBackgroundView()->numberOfLines(), 5);
        EXPECT_EQ(c.chart->chartBackgroundView()->lineColor(), Color::white(1, 0.15));
        auto& series = *c.chart->barSeries();
        EXPECT_EQ(series.gradient().colors(), (std::vector<Color> { c.colors.gradientDark, c.colors.gradientLight }));
        EXPECT_TRUE(series.fadesZeroBars());
        EXPECT_EQ(series.fadedBarColor(), c.colors.adjustmentButtonBackground);
        // Without a delivery there is nothing to draw; after one, the chart holds every bucket's point.
        EXPECT_EQ(chart.numberOfSeries(), 0u);
        // The default range is known before any delivery, so the axis doesn't depend on having
        // data.
        EXPECT_EQ(c.chart->defaultMaximumYForChartView(chart), c.maximum);
        EXPECT_EQ(c.chart->defaultMinimumYForChartView(chart), 0);
    }
    // An empty collection counts as a delivery: the series count goes from 0 to 1, and the plot
    // keeps its default maximum because no bar exceeds it.
    move->setCaloriesChartData(StatisticsCollection {});
    exercise->setBriskMinutesChartData(StatisticsCollection {});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& chart = *c.chart->chart();
        ASSERT_EQ(chart.numberOfSeries(), 1u);
        EXPECT_EQ(chart.series(0), c.chart->barSeries());
        EXPECT_EQ(chart.pointsOfSeries(0), c.chart->dataPoints());
        EXPECT_EQ(chart.plot().maxY, c.maximum);
        std::vector<std::string> texts;
        for (auto& label : chart.axisLabelFrames())
            texts.push_back(label.first);
        EXPECT_EQ(texts, (std::vector<std::string> { "12 AM", "6 AM", "12 PM", "6 PM" }));
    }

    auto& hours = *stand->hoursChart();
    // The hourly chart differs from the two above: its labels are not inset into the background,
    // and its zero bars are not faded.
    EXPECT_FALSE(hours.chart()->labelsInsetIntoBackground());
    EXPECT_EQ(hours.barSeries()->firstDate(), utc(2026, 3, 10));
    auto colors = ActivityColorSet::sedentary();
    EXPECT_EQ(
        hours.barSeries()->gradient().colors(), (std::vector<Color> { colors.gradientDark, colors.gradientLight }));
    EXPECT_FALSE(hours.barSeries()->fadesZeroBars());
    using Hour = HourlyStandInfo::Hour;
    // One point is built for each hour passed in, 1 for a stood hour and 0 for an idle one. Three
    // hours give three points; the rest of the day is not filled up.
    hours.updateWithActiveHours({ { utc(2026, 3, 10, 7), Hour::Stood }, { utc(2026, 3, 10, 8), Hour::Idle },
        { utc(2026, 3, 10, 9), Hour::Stood } });
    ASSERT_EQ(hours.chart()->numberOfSeries(), 1u);
    EXPECT_EQ(hours.chart()->pointsOfSeries(0),
        (std::vector<ActivityChartPoint> {
            { utc(2026, 3, 10, 7), 1 }, { utc(2026, 3, 10, 8), 0 }, { utc(2026, 3, 10, 9), 1 } }));
}

TEST_F(DayPanelsTest, StandRowsAndHourBars)
{
    auto stand = StandDetailView::create(utc(2026, 3, 10));
    using Hour = HourlyStandInfo::Hour;
    // An entry's position is its hour of the day, so the entry at index 3 lands on 03:00. Idle and
    // None both become 0. The idle count is shown as passed: the row reads 3 although the list has
    // one idle hour.
    stand->setTotalIdleHoursHourlySedentaryInfo(3, { Hour::Stood, Hour::Idle, Hour::None, Hour::Stood });
    EXPECT_EQ(rowValue(*stand, 1), "3");
    auto& points = stand->hoursChart()->dataPoints();
    ASSERT_EQ(points.size(), 4u);
    std::vector<double> values;
    for (auto& point : points)
        values.push_back(point.y);
    EXPECT_EQ(values, (std::vector<double> { 1, 0, 0, 1 }));
    EXPECT_EQ(points[3].x.seconds, utc(2026, 3, 10, 3).seconds);
}

TEST_F(DayPanelsTest, PagingPastHalfSelectsTheSecondPage)
{
    auto move = MoveDetailView::create(utc(2026, 3, 10));
    move->setFrame({ 0, 0, 375, 220 });
    move->layoutSubviews();
    auto& scroll = *move->scrollView();
    // The page changes exactly at an offset of 375, the panel's width: 374 stays on page 0, while
    // 375 and 750 both give page 1.
    struct Case {
        double x;
        int page;
    } cases[] = { { 0, 0 }, { 374, 0 }, { 375, 1 }, { 750, 1 } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.x);
        scroll.setContentOffset({ c.x, 0 });
        // The callback that follows the end of a scroll is called directly, since moving the
        // offset here involves no drag.
        move->scrollViewDidEndDecelerating(scroll);
        EXPECT_EQ(move->currentPage(), c.page);
    }
}

TEST_F(DayPanelsTest, RestingEnergyHoldsWhileTheRunLoopTracksADrag)
{
    auto move = MoveDetailView::create(utc(2026, 3, 10, 8));
    move->setBmrkCalPerSecond(0.0185);
    double start = *move->restingCalories();
    // 120 s would hold two firings at 54.054 s each, but the timer doesn't fire while the run loop
    // is in tracking mode, so the value stays put during a drag.
    RunLoop::main().setCurrentMode(RunLoop::kTrackingMode);
    m_env.advance(120);
    EXPECT_DOUBLE_EQ(*move->restingCalories(), start);
    RunLoop::main().setCurrentMode(RunLoop::kDefaultMode);
    // 60 s is longer than one interval, so at least one firing is due once the default mode is
    // back. The check asks for growth and not for an exact amount.
    m_env.advance(60);
    EXPECT_GT(*move->restingCalories(), start);
}
