/*
 * Checks a single week row laid out by itself, without a controller or window, and the lookup of
 * month names. The row gets a week start, is sized to the height it then asks for and is laid out;
 * tests read back its frames, texts, colours and columns, while a recording delegate collects
 * presses and selections. The layout depends on where the 1st of a month falls, so the geometry
 * tests share three weeks, starting on Sunday 1, 8 and 29 March 2026.
 */
#include "activity/month/MonthNames.h"
#include "activity/month/MonthWeekView.h"
#include "activity/month/tests/MonthTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Keeps the calls in the order they came, so tests can check how often and in what order the row
// reported, and that it stayed silent.
struct SelectionRecorder : FitMonthWeekViewDelegate {
    void weekPressedOnDayDown(MonthWeekView&, int32_t day, bool down) override { presses.push_back({ day, down }); }
    void weekCellSelected(MonthWeekView&, Date date) override { selected.push_back(date); }
    std::vector<std::pair<int32_t, bool>> presses;
    std::vector<Date> selected;
};

class MonthWeekViewTest : public MonthScreenTest {
protected:
    void SetUp() override
    {
        MonthScreenTest::SetUp();
        m_row = MonthWeekView::create();
        m_row->setFrame({ 0, 0, 414, 65 });
        m_row->setDelegate(m_recorder);
    }
    void TearDown() override
    {
        m_row.reset();
        MonthScreenTest::TearDown();
    }
    // The preferred height depends on the week, so the start is set before the height is read, and
    // layout runs last on the final frame. The width is kept, so a test can narrow the row first.
    void showWeek(Date start)
    {
        m_row->setMonthWeekStart(start);
        m_row->setFrame({ 0, 0, m_row->frame().size.width, m_row->preferredHeight() });
        m_row->layoutSubviews();
    }
    Touch touchAt(double x, TouchPhase phase)
    {
        Touch touch;
        touch.phase = phase;
        // The row sits at the origin with no parent, so window coordinates are its own. The tests
        // vary x, which picks the column.
        touch.locationInWindow = { x, 20 };
        return touch;
    }

    std::shared_ptr<MonthWeekView> m_row;
    std::shared_ptr<SelectionRecorder> m_recorder = std::make_shared<SelectionRecorder>();
};

}

TEST_F(MonthWeekViewTest, HeightsCellOriginsAndTitleBandFollowWhereTheFirstFalls)
{
    struct Case {
        const char* name;
        Date start;
        double height;
        double cellOriginY;
        int firstIndex;
        std::array<double, 7> cellY;
        double titleCentreY;
    };
    // A cell row is 65 points high and a title band 50. Starting on the 1st gives 50 + 65 = 115,
    // with all cells moved down by 50 and the title centred at 25. With the 1st on Wednesday the
    // row is 65 + 50 + 65 = 180: columns 0 to 2 stay at 0, columns 3 to 6 go to 115, and the title
    // is centred between 65 and 115, at 90.
    const Case cases[] = {
        { "no 1st in the week", utcDate(2026, 3, 8), 65, 30, -1, { 0, 0, 0, 0, 0, 0, 0 }, 0 },
        { "week starts on the 1st", utcDate(2026, 3, 1), 115, 80, 0, { 50, 50, 50, 50, 50, 50, 50 }, 25 },
        { "1st on a Wednesday", utcDate(2026, 3, 29), 180, 30, 3, { 0, 0, 0, 115, 115, 115, 115 }, 90 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showWeek(c.start);
        EXPECT_EQ(m_row->preferredHeight(), c.height);
        EXPECT_EQ(m_row->cellOriginY(), c.cellOriginY);
        EXPECT_EQ(m_row->firstDayOfMonthCellIndex(), c.firstIndex);
        for (size_t i = 0; i < 7; ++i) {
            auto frame = m_row->dayCells()[i]->frame();
            EXPECT_DOUBLE_EQ(frame.origin.y, c.cellY[i]) << "cell " << i;
            // The last cell starts at 19 + 6 * 56 = 355 and ends at 395, leaving the same 19
            // points on the right of the 414 point row as on the left.
            EXPECT_DOUBLE_EQ(frame.origin.x, 19 + 56.0 * static_cast<double>(i)) << "cell " << i;
            EXPECT_EQ(frame.size, (Size { 40, 65 }));
        }
        // A week without a 1st has no title to place, so its centre is not checked.
        EXPECT_EQ(m_row->monthTitle()->isHidden(), c.firstIndex == -1);
        if (c.firstIndex >= 0) {
            EXPECT_NEAR(m_row->monthTitle()->frame().midY(), c.titleCentreY, 0.5);
        }
        EXPECT_EQ(m_row->currentWeekStartDate(), c.start);
        EXPECT_EQ(m_row->nextWeekStartDate(), Calendar::current().dateByAddingDays(c.start, 7));
        EXPECT_EQ(m_row->previousWeekStartDate(), Calendar::current().dateByAddingDays(c.start, -7));
    }
}

TEST_F(MonthWeekViewTest, RingOffsetsBelowTheCellOrigin)
{
    showWeek(utcDate(2026, 3, 1));
    // In a week that starts on the 1st, passing true leaves out the 50 point title band: 14
    // against 50 + 14 = 64.
    EXPECT_EQ(m_row->heightForCellAtIndexOneTime(2, true), 14);
    EXPECT_EQ(m_row->heightForCellAtIndexOneTime(2, false), 64);
    showWeek(utcDate(2026, 3, 29));
    EXPECT_EQ(m_row->heightForCellAtIndexOneTime(2, true), 14);
    // With the 1st inside the week, a cell from that day on keeps its full offset even with true:
    // 115 + 14 = 129.
    EXPECT_EQ(m_row->heightForCellAtIndexOneTime(3, true), 129);
    EXPECT_EQ(m_row->heightForCellAtIndexOneTime(6, false), 129);
    showWeek(utcDate(2026, 3, 8));
    EXPECT_EQ(m_row->heightForCellAtIndexOneTime(6, false), 14);
}

TEST_F(MonthWeekViewTest, TitleIsCentredOverItsCellAndKeptInsideTheRow)
{
    showWeek(utcDate(2026, 3, 1));
    EXPECT_EQ(m_row->monthTitle()->text(), "MAR");
    auto cell = m_row->dayCells()[0];
    EXPECT_NEAR(m_row->monthTitle()->frame().midX(), cell->position().x, 0.5);

    // 1 August 2026 is a Saturday, the last column: a narrower row pulls the title back inside.
    m_row->setFrame({ 0, 0, 380, 65 });
    // showWeek keeps the width of 380 set above and replaces the height.
    showWeek(utcDate(2026, 7, 26));
    ASSERT_EQ(m_row->firstDayOfMonthCellIndex(), 6);
    EXPECT_NEAR(m_row->monthTitle()->frame().maxX(), 380, 0.01);

    // A title wider than twice the room left of its cell starts at the cell's left edge.
    m_row->setFrame({ 0, 0, 414, 65 });
    showWeek(utcDate(2026, 3, 1));
    m_row->monthTitle()->setText("A VERY LONG MONTH TITLE");
    m_row->layoutSubviews();
    double width = m_row->monthTitle()->frame().size.width;
    // Makes sure the title really is too wide to be centred. The first cell's centre is at 39, so
    // that means wider than 78 points.
    ASSERT_GT(width / 2, cell->position().x);
    // The width cancels out: centre - width / 2 - (40 - width) / 2 is centre - 20, the left edge
    // of the 40 point cell, here 39 - 20 = 19.
    EXPECT_NEAR(m_row->monthTitle()->frame().origin.x, cell->position().x - width / 2 - (40 - width) / 2, 0.01);
}

TEST_F(MonthWeekViewTest, GoalTextsAndTheChangeAgainstThePreviousWeek)
{
    // A rise takes the exercise colour and a fall the move colour; grey stands for no visible
    // change or nothing to compare.
    Color exercise = ActivityColorSet::brisk().textColor;
    Color move = ActivityColorSet::calorie().textColor;
    struct Case {
        const char* name;
        std::optional<double> goal;
        std::optional<double> previous;
        std::string goalText;
        std::string change;
        Color colour;
    };
    // The change is measured against the previous goal: (500 - 400) / 400 is +25%, (400 - 500) /
    // 500 is -20%. 1000 against 1001 is -0.1%, which rounds to 0 but keeps its minus sign, while
    // 450.4 against 450 reads 0% without a sign. If either goal is missing or 0 there is a dash,
    // so nothing is divided by 0 and a goal of 0 does not read as -100%.
    const Case cases[] = {
        { "goal up a quarter", 500, 400, "500CAL", "+25%", exercise },
        { "goal down", 400, 500, "400CAL", "-20%", move },
        { "change rounds to 0%", 1000, 1001, "1,000CAL", "-0%", Color::gray() },
        { "same goal", 450.4, 450, "450CAL", "0%", Color::gray() },
        { "no previous goal", 500, std::nullopt, "500CAL", "-", Color::gray() },
        { "previous goal of 0", 500, 0, "500CAL", "-", Color::gray() },
        { "goal of 0", 0, 500, "0CAL", "-", Color::gray() },
        { "no goal", std::nullopt, 500, "- CAL", "-", Color::gray() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new row for each case, so no goal is left over from the one before.
        auto row = MonthWeekView::create();
        row->setPreviousCalorieGoal(c.previous);
        row->setCalorieGoal(c.goal);
        EXPECT_EQ(row->weeklyGoalLayer()->string(), c.goalText);
        EXPECT_EQ(row->weekPercentImprovementLayer()->string(), c.change);
        EXPECT_EQ(row->weekPercentImprovementLayer()->foregroundColor(), c.colour);
    }
}

TEST_F(MonthWeekViewTest, GoalsFromEitherSideInAnyOrder)
{
    m_row->setCalorieGoal(500);
    // One goal alone gives a dash; the change appears as soon as the other arrives, so both
    // setters have to refresh it.
    EXPECT_EQ(m_row->weekPercentImprovementLayer()->string(), "-");
    m_row->setPreviousCalorieGoal(400);
    EXPECT_EQ(m_row->weekPercentImprovementLayer()->string(), "+25%");
    m_row->setCalorieGoal(std::nullopt);
    EXPECT_EQ(m_row->weeklyGoalLayer()->string(), "- CAL");
    m_row->setPreviousCalorieGoal(std::nullopt);
    EXPECT_EQ(m_row->weekPercentImprovementLayer()->string(), "-");
}

TEST_F(MonthWeekViewTest, TapsPickColumnsByWholeSevenths)
{
    showWeek(utcDate(2026, 3, 8));
    // floor(414 / 7) = 59 points a column; the edge of a column belongs to the column left of it.
    struct Case {
        double x;
        std::optional<int32_t> column;
    };
    // The column is x / 59 rounded up, less one: 59 gives 0, 59.5 gives 1, 85 gives 1. Seven
    // columns end at 7 * 59 = 413, so the last point of the 414 point row hits no cell, and
    // neither does 0.
    const Case cases[] = { { -1, std::nullopt }, { 0, std::nullopt }, { 0.5, 0 }, { 59, 0 }, { 59.5, 1 },
        { 60 + 25, 1 }, { 413, 6 }, { 414, std::nullopt } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        auto cell = m_row->dayCellAtPoint({ c.x, 10 });
        if (!c.column) {
            EXPECT_EQ(cell, nullptr);
            continue;
        }
        EXPECT_EQ(cell, m_row->dayCells()[static_cast<size_t>(*c.column)]);
    }
}

TEST_F(MonthWeekViewTest, PressMoveAndEndStillSelectTheFirstDay)
{
    showWeek(utcDate(2026, 3, 8));
    // 130 lies in column 2 (118 to 177), which is 10 March; the move to 300 lies in column 5, 13
    // March.
    m_row->touchesBegan({ touchAt(130, TouchPhase::Began) });
    m_row->touchesMoved({ touchAt(300, TouchPhase::Moved) });
    m_row->touchesEnded({ touchAt(300, TouchPhase::Ended) });
    ASSERT_EQ(m_recorder->presses.size(), 2u);
    EXPECT_EQ(m_recorder->presses[0], std::make_pair(int32_t(2), true));
    // The release is reported for the day that was pressed, so a delegate can undo the press on
    // the same cell.
    EXPECT_EQ(m_recorder->presses[1], std::make_pair(int32_t(2), false));
    ASSERT_EQ(m_recorder->selected.size(), 1u);
    EXPECT_EQ(m_recorder->selected[0], utcDate(2026, 3, 10));

    m_recorder->selected.clear();
    // Left of the row there is no column, so a touch that begins there has no day to select.
    m_row->touchesBegan({ touchAt(-5, TouchPhase::Began) });
    m_row->touchesEnded({ touchAt(-5, TouchPhase::Ended) });
    EXPECT_TRUE(m_recorder->selected.empty());
}

TEST_F(MonthWeekViewTest, PeekSlidesGoalTextsInAndSuspendsLayout)
{
    showWeek(utcDate(2026, 3, 1));
    // A full peek, left open: the goal texts stand at x = 3, the cells take their narrow x but
    // keep their full y.
    m_row->animateWeekFinal(1, false);
    EXPECT_TRUE(m_row->animating());
    EXPECT_DOUBLE_EQ(m_row->weeklyGoalLayer()->frame().origin.x, 3);
    EXPECT_DOUBLE_EQ(m_row->weekPercentImprovementLayer()->frame().origin.x, 3);
    EXPECT_DOUBLE_EQ(m_row->topBorderLineOnDrag()->opacity(), 1.0 / 6);
    auto cell = m_row->dayCells()[3];
    EXPECT_DOUBLE_EQ(cell->frame().origin.x, cell->narrowFrame().origin.x);
    EXPECT_DOUBLE_EQ(cell->frame().origin.y, cell->fullFrame().origin.y);
    // If this pass were not skipped, it would put the cells back on their full frames in the
    // middle of a drag.
    m_row->layoutSubviews(); // suspended
    EXPECT_DOUBLE_EQ(cell->frame().origin.x, cell->narrowFrame().origin.x);

    // Ends the peek: the texts go back out of sight at x = -50, the drag line fades out and the
    // cells regain their full frames.
    m_row->animateWeekFinal(0, true);
    EXPECT_FALSE(m_row->animating());
    EXPECT_DOUBLE_EQ(m_row->weeklyGoalLayer()->frame().origin.x, -50);
    EXPECT_DOUBLE_EQ(cell->frame().origin.x, cell->fullFrame().origin.x);
    EXPECT_DOUBLE_EQ(m_row->topBorderLineOnDrag()->opacity(), 0);
}

TEST(MonthNamesTest, TitlesComeFromTheCalendarsMonthNumberInEveryLocale)
{
    TimeZone::setDeviceZoneName("UTC");
    struct Case {
        const char* locale;
        std::string full;
        std::string abbreviated;
    };
    // Arabic with its own digits: a parse of a formatted "MM" would find no number here.
    const Case cases[] = {
        { "en_US", "March", "Mar" },
        { "de_DE", "März", "Mär" },
        { "ar_EG", "مارس", "مارس" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        auto full = LocaleServices::standaloneMonthSymbols(c.locale, false);
        auto abbreviated = LocaleServices::standaloneMonthSymbols(c.locale, true);
        // Asserted, not just expected, because full[11] is read below.
        ASSERT_EQ(full.size(), 12u);
        ASSERT_EQ(abbreviated.size(), 12u);
        // The month number less one is the index, so March takes the third symbol whatever digits
        // the locale writes.
        EXPECT_EQ(MonthNames::nameForDate(utcDate(2026, 3, 18), full), c.full);
        EXPECT_EQ(MonthNames::nameForDate(utcDate(2026, 3, 18), abbreviated), c.abbreviated);
        // One hour before the new year in UTC. In a zone further east this would already be
        // January, which is why the zone is fixed above.
        EXPECT_EQ(MonthNames::nameForDate(utcDate(2026, 12, 31, 23), full), full[11]);
    }
    // Without symbols the result is an empty text, not a read past the end of the list.
    EXPECT_EQ(MonthNames::nameForDate(utcDate(2026, 3, 18), {}), "");
    TimeZone::setDeviceZoneName("");
}
