/*
 * Drives the month scroll controller against a test store and checks its pool of 11 week rows and
 * 77 ring groups. Tests save summaries where they need data, call load() to build the controller
 * and let it settle, then scroll, press or peek and compare rows with rings. The group of row r
 * and column d is at r * 7 + d, and expectContinuousAndAligned checks that this pairing survives
 * recycling. Timed effects are observed by advancing the task environment, with presented values
 * read for what is on screen in mid-animation.
 */
#include "activity/data/FitnessDayViewCache.h"
#include "activity/data/FitnessThreeRingCache.h"
#include "activity/month/MonthScrollViewController.h"
#include "activity/month/tests/MonthTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <set>

using namespace vyra;

namespace {

// Distance from the top of a day cell down to the centre of its ring.
constexpr double kRingBelowCellTop = 44;

// Keeps the delegate's calls in the order they arrive, so tests can check both their number and
// their sequence.
struct MonthRecorder : MonthScrollViewDelegate {
    void dateSelected(Date date) override { selected.push_back(date); }
    void scrolledPastMonthWithDate(Date date) override { months.push_back(date); }
    std::vector<Date> selected;
    std::vector<Date> months;
};

class MonthScrollViewControllerTest : public MonthStoreTest {
protected:
    void SetUp() override
    {
        MonthStoreTest::SetUp();
        // Observing starts before load() creates the controller, so the announcements of its first
        // fill are recorded too.
        m_requests = EventCenter::defaultCenter().observe(kFitnessActivityCacheUpdatedNotification,
            [this](const Notification& n) { m_announced.push_back(*n.userInfo.at("startDate").ifDate()); });
    }
    void TearDown() override
    {
        // The observer's callback captures this fixture, so it is removed before anything is taken
        // down; the controller goes next, ahead of the base fixture's own teardown.
        m_requests->remove();
        m_controller.reset();
        MonthStoreTest::TearDown();
    }
    void load()
    {
        // A repeated call replaces the controller, which gives each case of a table a freshly
        // tiled pool.
        m_controller = MonthScrollViewController::create();
        m_controller->setMonthScrollDelegate(m_recorder);
        // Called for its effect alone: asking for the view makes the controller load it, and the
        // delegate is already set by then.
        m_controller->view();
        settle();
    }
    ScrollView& scroller() { return *m_controller->scrollView(); }
    void scrollBy(double dy, int steps)
    {
        // The offset is read anew at each step, because the controller may have put it back to 64
        // during the step before.
        for (int i = 0; i < steps; ++i)
            scroller().setContentOffset({ 0, scroller().contentOffset().y + dy });
    }
    void summary(Date day, double energy, double goal)
    {
        auto made = std::make_shared<DailyActivitySummary>();
        auto c = Calendar::current().components(day);
        made->year = c.year, made->month = c.month, made->day = c.day;
        made->energyBurned = energy, made->energyBurnedGoal = goal;
        // Minutes and hours are fixed at half of their goals, so those two rings show 0.5 whatever
        // energy a test passes in.
        made->briskMinutes = 15, made->briskMinutesGoal = 30;
        made->activeHours = 6, made->activeHoursGoal = 12;
        made->sourceName = "Watch";
        ASSERT_TRUE(m_store->saveObjectsAndWait({ made }).ok());
    }
    // Rows one after the other, 9 points apart, consecutive weeks; every ring under its day cell.
    void expectContinuousAndAligned()
    {
        // Pending layout is carried out first; otherwise the frames read below could be out of
        // date.
        m_controller->view()->layoutIfNeeded();
        auto& rows = m_controller->weekViews();
        auto& groups = m_controller->groups();
        Rect viewFrame = m_controller->view()->frame();
        double offset = scroller().contentOffset().y;
        for (size_t r = 0; r < rows.size(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            if (r > 0) {
                EXPECT_DOUBLE_EQ(rows[r]->frame().origin.y, rows[r - 1]->frame().maxY() + 9);
                EXPECT_EQ(rows[r]->currentWeekStartDate(), rows[r - 1]->nextWeekStartDate());
            }
            for (size_t d = 0; d < 7; ++d) {
                auto& cell = rows[r]->dayCells()[d];
                Point center = groups[r * 7 + d]->center();
                // Ring centres are measured from the middle of the view, while cells are placed in
                // scrolled rows. For a view 600 high, a row at 64, an offset of 64 and a cell at
                // 0, the ring's y is 64 - 64 + 0 + 44 - 300 = -256.
                EXPECT_NEAR(center.y,
                    rows[r]->frame().origin.y - offset + cell->frame().origin.y + kRingBelowCellTop
                        - viewFrame.size.height / 2,
                    0.001)
                    << "column " << d;
                EXPECT_NEAR(center.x, cell->frame().midX() - viewFrame.size.width / 2, 0.001) << "column " << d;
            }
        }
    }

    std::shared_ptr<MonthScrollViewController> m_controller;
    std::shared_ptr<MonthRecorder> m_recorder = std::make_shared<MonthRecorder>();
    EventCenter::TokenPtr m_requests;
    std::vector<Date> m_announced;
};

}

TEST_F(MonthScrollViewControllerTest, StartsWithRowOneAtTheTopAndTheWeekBeforeAbove)
{
    load();
    auto& rows = m_controller->weekViews();
    ASSERT_EQ(rows.size(), 11u);
    ASSERT_EQ(m_controller->groups().size(), 77u);
    // The week holding 1 March 2026 (a Sunday) starts on Monday 23 February.
    EXPECT_EQ(rows[0]->currentWeekStartDate(), utcDate(2026, 2, 16));
    EXPECT_EQ(rows[1]->currentWeekStartDate(), utcDate(2026, 2, 23));
    // Sunday is the last column of a week that starts on Monday, so the 1st is at index 6 and the
    // title falls inside the row.
    EXPECT_EQ(rows[1]->firstDayOfMonthCellIndex(), 6);
    EXPECT_DOUBLE_EQ(scroller().contentOffset().y, rows[1]->frame().origin.y);
    // The extra 128 points let the offset run from 0 to 128, with its resting place of 64 in the
    // middle and equal room to scroll either way.
    EXPECT_DOUBLE_EQ(scroller().contentSize().height, m_controller->view()->bounds().size.height + 128);
    EXPECT_EQ(m_controller->incrementAmount(), 0);
    expectContinuousAndAligned();
}

TEST_F(MonthScrollViewControllerTest, FutureWeeksAreNeverRequested)
{
    load();
    Date now = Clock::currentDate();
    // A set, because a week may be announced more than once and only distinct weeks are counted.
    std::set<double> asked;
    for (auto& date : m_announced) {
        EXPECT_LE(date.seconds, now.seconds);
        asked.insert(date.seconds);
    }
    // Past and current weeks of the pool: 16 February to 16 March.
    EXPECT_EQ(asked.size(), 5u);
    auto& rows = m_controller->weekViews();
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r]->currentWeekStartDate().seconds <= now.seconds)
            continue;
        SCOPED_TRACE(r);
        // A week that has not begun has no goal, so its row shows the dash form, and its rings
        // hold the no-value mark rather than zero.
        EXPECT_EQ(rows[r]->weeklyGoalLayer()->string(), "- CAL");
        for (size_t d = 0; d < 7; ++d)
            EXPECT_EQ(m_controller->groups()[r * 7 + d]->percentageOfRing(2), ActivityRingGroup::kNoRingValue);
    }
}

TEST_F(MonthScrollViewControllerTest, RingsAndGoalsFromTheWeekCache)
{
    // Week of 9 March: goals 400, then 500 on the last day with data (Thursday); the week before 400 on Monday.
    summary(utcDate(2026, 3, 9), 200, 400);
    // Summaries are saved before load(), so the first fill of the pool already finds them.
    summary(utcDate(2026, 3, 12), 500, 500);
    summary(utcDate(2026, 3, 2), 100, 400);
    load();
    auto& rows = m_controller->weekViews();
    auto& groups = m_controller->groups();
    auto row = std::find_if(
        rows.begin(), rows.end(), [](auto& r) { return r->currentWeekStartDate() == utcDate(2026, 3, 9); });
    ASSERT_NE(row, rows.end());
    size_t r = static_cast<size_t>(row - rows.begin());
    EXPECT_EQ((*row)->calorieGoal(), 500);
    EXPECT_EQ((*row)->previousCalorieGoal(), 400);
    // The change is measured against the earlier goal: (500 - 400) / 400 = 25%.
    EXPECT_EQ((*row)->weekPercentImprovementLayer()->string(), "+25%");
    ASSERT_LT(r + 1, rows.size());
    // The following row takes this week's goal as its previous one, so one week's data touches two
    // rows.
    EXPECT_EQ(rows[r + 1]->previousCalorieGoal(), 500);
    // Monday's energy ring is 200 / 400; the other two rings are also at half, from 15 of 30 and 6
    // of 12. Thursday, at index 3, reaches 500 / 500 = 1.
    EXPECT_DOUBLE_EQ(groups[r * 7 + 0]->percentageOfRing(2), 0.5);
    EXPECT_DOUBLE_EQ(groups[r * 7 + 0]->percentageOfRing(1), 0.5);
    EXPECT_DOUBLE_EQ(groups[r * 7 + 0]->percentageOfRing(0), 0.5);
    EXPECT_DOUBLE_EQ(groups[r * 7 + 3]->percentageOfRing(2), 1.0);
    // Days without a summary show no ring.
    EXPECT_EQ(groups[r * 7 + 1]->percentageOfRing(2), ActivityRingGroup::kNoRingValue);

    // A week that is not in the pool changes nothing.
    std::vector<double> before;
    for (auto& g : groups)
        before.push_back(g->percentageOfRing(2));
    // The start date is a proper Monday but over a year outside the pool, so what is tested is the
    // match by date, not the handling of a malformed one.
    EventCenter::defaultCenter().post(kFitnessActivityCacheUpdatedNotification, nullptr,
        Dictionary { { "startDate", Value(utcDate(2025, 1, 6)) }, { "caches", Value(Array(7)) } });
    for (size_t i = 0; i < groups.size(); ++i)
        EXPECT_EQ(groups[i]->percentageOfRing(2), before[i]);
}

TEST_F(MonthScrollViewControllerTest, AYearOfScrollingRecyclesThePoolAndMakesNothing)
{
    load();
    // The addresses serve as identities. Sets are compared because recycling may reorder the pool
    // but must neither add nor replace a row or group.
    std::set<const void*> rows, groups;
    for (auto& r : m_controller->weekViews())
        rows.insert(r.get());
    for (auto& g : m_controller->groups())
        groups.insert(g.get());
    size_t subviews = scroller().subviews().size();

    // Drags of 20 points back through a year: the rows move down while the offset stays near 64.
    Date start = m_controller->weekViews()[1]->currentWeekStartDate();
    // The loop ends on the date reached, not on a number of steps, since rows with a month title
    // are taller and take more scrolling.
    while (m_controller->weekViews()[1]->currentWeekStartDate().seconds > start.seconds - 52 * 7 * 86400.0)
        scrollBy(-20, 1);
    // Steps of 20 take the offset from 64 to 44, still within 32 of the middle, and then to 24,
    // which is outside and brings it back to 64.
    EXPECT_NEAR(scroller().contentOffset().y, 64, 32);
    // A lower bound of 3848 points: a line of cells is 65 high and the gap between rows is 9, and
    // month titles only add to that.
    EXPECT_GT(m_controller->incrementAmount(), 52 * 74);
    expectContinuousAndAligned();
    std::set<const void*> rowsAfter, groupsAfter;
    for (auto& r : m_controller->weekViews())
        rowsAfter.insert(r.get());
    for (auto& g : m_controller->groups())
        groupsAfter.insert(g.get());
    EXPECT_EQ(rowsAfter, rows);
    EXPECT_EQ(groupsAfter, groups);
    EXPECT_EQ(scroller().subviews().size(), subviews);
    // The month titles met on the way, newest first, one a month.
    ASSERT_GE(m_recorder->months.size(), 11u);
    EXPECT_LT(m_recorder->months.back().seconds, m_recorder->months.front().seconds);

    // And forward again.
    for (int i = 0; i < 400; ++i)
        scrollBy(20, 1);
    // The way forward is 400 * 20 = 8000 points, so the pool is recycled in the other direction as
    // well.
    expectContinuousAndAligned();
}

TEST_F(MonthScrollViewControllerTest, AFastFlingPastTheEdgeKeepsRowsContinuous)
{
    load();
    struct Case {
        const char* name;
        double offset;
    };
    // The band is 32 points either side of 64. An offset of 95 is 31 away and stays; 97 is 33
    // away, so it returns to 64 and the increment changes by 64 - 97 = -33. For -40 the change is
    // +104, for 200 it is -136.
    const Case cases[] = { { "below 0 in one step", -40 }, { "far past the bottom", 200 }, { "just in the band", 95 },
        { "just out of the band", 97 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken afresh for each case, because the increment accumulates and restoring the offset
        // at the end does not undo it.
        double before = m_controller->incrementAmount();
        double y = scroller().contentOffset().y;
        scroller().setContentOffset({ 0, c.offset });
        if (std::abs(std::trunc(c.offset) - 64) > 32) {
            EXPECT_EQ(scroller().contentOffset().y, 64);
            EXPECT_DOUBLE_EQ(m_controller->incrementAmount(), before + 64 - c.offset);
        } else {
            EXPECT_EQ(m_controller->incrementAmount(), before);
        }
        expectContinuousAndAligned();
        // Puts the next case back at the offset this one began with, so each jump is measured from
        // the same place.
        scroller().setContentOffset({ 0, y });
    }
}

TEST_F(MonthScrollViewControllerTest, TodayButtonScrollsToAMonthInThePoolOrReTiles)
{
    struct Case {
        const char* name;
        Date date;
        double window;
        bool inPool;
        // Where the first week of the date's month ends up, from the top of the view.
        double top;
    };
    // The tall cases depend on the screen. With a half height of 300, the one in the pool ends at
    // 30 - 270 = -240, above the top of the view, and the re-tiled one at 300.
    double halfHeight = Screen::mainScreen().bounds().size.height / 2;
    const Case cases[] = {
        { "this month", utcDate(2026, 3, 18, 12), 600, true, 30 },
        { "this month, taller than the window", utcDate(2026, 3, 18, 12), 200, true, 30 - (halfHeight - 30) },
        { "a year back", utcDate(2025, 3, 20), 600, false, 0 },
        { "a year back, taller than the window", utcDate(2025, 3, 20), 200, false, halfHeight },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        std::set<const void*> before;
        for (auto& row : m_controller->weekViews())
            before.insert(row.get());
        // The target is the week holding the 1st, not the week of the date: 18 March 2026 gives 23
        // February, and 20 March 2025 gives 24 February 2025.
        Date monthWeek = MonthScrollViewController::startOfFitnessWeekOfFirstOfMonth(c.date);
        // A reference to the controller's own rows, so the second search sees the pool as the
        // scroll left it.
        auto& rows = m_controller->weekViews();
        auto inPool = std::find_if(
            rows.begin(), rows.end(), [&](auto& row) { return row->currentWeekStartDate() == monthWeek; });
        EXPECT_EQ(inPool != rows.end(), c.inPool);
        m_controller->scrollToDateWindowHeight(c.date, c.window);
        // Gives an animated scroll time to end before positions are read.
        m_env.advance(1);
        auto found = std::find_if(
            rows.begin(), rows.end(), [&](auto& row) { return row->currentWeekStartDate() == monthWeek; });
        ASSERT_NE(found, rows.end());
        EXPECT_NEAR((*found)->frame().origin.y - scroller().contentOffset().y, c.top, 0.001);
        if (!c.inPool) {
            // A re-tiled pool starts its increment again from 0, or for the tall window from the
            // half height less 10: 290 when the half height is 300.
            EXPECT_EQ(m_controller->incrementAmount(), c.window < 600 ? halfHeight - 74 + 64 : 0);
        }
        expectContinuousAndAligned();
    }
}

TEST_F(MonthScrollViewControllerTest, APressScalesAndDimsItsRingsAndTheDayOpensAfterRelease)
{
    load();
    auto& week = *m_controller->weekViews()[2];
    auto group = m_controller->groups()[2 * 7 + 3];
    m_controller->weekPressedOnDayDown(week, 3, true);
    // After 0.1 s the press is still under way, so the scale lies strictly between its ends; by
    // 0.2 s it has reached 0.93 and the three rings are dimmed to 0.7.
    m_env.advance(0.1);
    EXPECT_GT(group->presentedRingScale(), 0.93);
    EXPECT_LT(group->presentedRingScale(), 1);
    m_env.advance(0.1);
    EXPECT_DOUBLE_EQ(group->presentedRingScale(), 0.93);
    for (size_t ring = 0; ring < 3; ++ring)
        EXPECT_DOUBLE_EQ(group->presentedOpacityOfRing(ring), 0.7);

    m_controller->weekCellSelected(week, week.dayCells()[3]->date());
    // The delegate hears of the day about 0.2 s after the selection: not yet at 0.19 s, but by
    // 0.21 s.
    m_env.advance(0.19);
    EXPECT_TRUE(m_recorder->selected.empty());
    m_env.advance(0.02);
    ASSERT_EQ(m_recorder->selected.size(), 1u);
    EXPECT_EQ(m_recorder->selected[0], week.dayCells()[3]->date());
    // No release was sent in this test, so the selection itself must bring the rings back to full
    // size and opacity.
    EXPECT_DOUBLE_EQ(group->presentedRingScale(), 1);
    EXPECT_DOUBLE_EQ(group->presentedOpacityOfRing(2), 1);
}

TEST_F(MonthScrollViewControllerTest, ThePeekMovesRingsTowardThePaletteAndSpringsBack)
{
    load();
    auto& groups = m_controller->groups();
    std::vector<Point> start;
    for (auto& g : groups)
        start.push_back(g->center());
    m_controller->transitionPercentFinal(0.5, false);
    EXPECT_EQ(m_controller->transitionPercent(), 0.5);
    // Halfway, the scale has gone half of its way from 1 to 0.8. Ring 0 fades while ring 2 stays
    // opaque, and the centre moves sideways only.
    EXPECT_DOUBLE_EQ(groups[3]->ringScale(), 0.9);
    EXPECT_DOUBLE_EQ(groups[3]->opacityOfRing(0), 0.6);
    EXPECT_DOUBLE_EQ(groups[3]->opacityOfRing(2), 1);
    EXPECT_DOUBLE_EQ(groups[3]->center().x, m_controller->centerXForRingAtPercent(3, 0.5));
    EXPECT_DOUBLE_EQ(groups[3]->center().y, start[3].y);
    // Less than a hundredth changes nothing.
    m_controller->transitionPercentFinal(0.505, false);
    EXPECT_EQ(m_controller->transitionPercent(), 0.5);
    // Beyond the ends it clamps.
    m_controller->transitionPercentFinal(1.7, false);
    EXPECT_EQ(m_controller->transitionPercent(), 1);
    EXPECT_DOUBLE_EQ(groups[3]->ringScale(), 0.8);

    m_controller->transitionPercentFinal(1, true);
    // The final call sets the percentage to 0 at once, while the rings on screen take longer:
    // still small after 0.2 s, back at their start after 0.5 s. Hence the presented values are
    // read below.
    EXPECT_EQ(m_controller->transitionPercent(), 0);
    m_env.advance(0.2);
    EXPECT_LT(groups[3]->presentedRingScale(), 1);
    m_env.advance(0.3);
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_DOUBLE_EQ(groups[i]->presentedCenter().x, start[i].x);
        EXPECT_DOUBLE_EQ(groups[i]->presentedRingScale(), 1);
        EXPECT_DOUBLE_EQ(groups[i]->presentedOpacityOfRing(0), 1);
    }
    for (auto& row : m_controller->weekViews()) {
        EXPECT_FALSE(row->animating());
        for (auto& cell : row->dayCells()) {
            // The presentation layer has the frame on screen, which shows that the cells have
            // really come back to their full frames and not just been assigned them.
            auto shown = cell->presentationLayer()->frame();
            EXPECT_NEAR(shown.origin.x, cell->fullFrame().origin.x, 0.001);
            EXPECT_NEAR(shown.size.width, cell->fullFrame().size.width, 0.001);
        }
    }
}

TEST_F(MonthScrollViewControllerTest, ARetiledCalendarShowsNoRingsOfTheWeeksItLeft)
{
    summary(utcDate(2025, 3, 12), 300, 400);
    summary(utcDate(2026, 3, 12), 300, 400);
    load();
    // A year back, past weeks with rings fill the pool; then back to this month, re-tiled.
    m_controller->scrollToDateWindowHeight(utcDate(2025, 3, 20), 600);
    settle();
    m_controller->scrollToDateWindowHeight(utcDate(2026, 3, 18, 12), 600);
    // Checked before settling: the old rings must be gone as soon as the pool is re-tiled, not
    // merely overwritten when the new weeks' data arrives.
    auto& rows = m_controller->weekViews();
    auto& groups = m_controller->groups();
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        for (size_t d = 0; d < 7; ++d)
            EXPECT_EQ(groups[r * 7 + d]->percentageOfRing(2), ActivityRingGroup::kNoRingValue);
    }
    settle();
    auto week = std::find_if(
        rows.begin(), rows.end(), [](auto& r) { return r->currentWeekStartDate() == utcDate(2026, 3, 9); });
    ASSERT_NE(week, rows.end());
    // 12 March 2026 is a Thursday, index 3, and its energy ring is 300 / 400 = 0.75.
    EXPECT_DOUBLE_EQ(groups[static_cast<size_t>(week - rows.begin()) * 7 + 3]->percentageOfRing(2), 0.75);
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r]->currentWeekStartDate().seconds <= Clock::currentDate().seconds)
            continue;
        // Weeks still to come get no data after settling either, so their rings must stay empty
        // although the same groups showed past weeks before.
        for (size_t d = 0; d < 7; ++d)
            EXPECT_EQ(groups[r * 7 + d]->percentageOfRing(2), ActivityRingGroup::kNoRingValue);
    }
}
