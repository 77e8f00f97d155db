/*
 * Checks the seven day cells of one week and the palette's weekday letter under a fixed locale,
 * time zone and wall clock. The fixture dates the cells from Sunday 8 March 2026 with the clock on
 * the 10th, so index 2 is today. Press tests advance the task environment by the press duration
 * before they read the disc, and the midnight test moves the clock and posts the time change
 * itself.
 */
#include "activity/month/MonthDayCellLayer.h"
#include "activity/month/WeekPaletteTappableDay.h"
#include "activity/month/tests/MonthTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/Application.h"
#include "platform/ui/Calendar.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class DayCellsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocaleServices::setCurrentLocaleIdentifier("en_US");
        TimeZone::setDeviceZoneName("UTC");
        // One minute before midnight, so the midnight test can change the day with a step of two
        // minutes.
        Clock::setManualWallDate(utcDate(2026, 3, 10, 23, 59));
        // The week of Sunday 8 March.
        for (int i = 0; i < 7; ++i) {
            auto cell = MonthDayCellLayer::create();
            cell->setWeekStartIndex(utcDate(2026, 3, 8), i);
            m_cells.push_back(cell);
        }
    }
    void TearDown() override
    {
        // The cells go first and pending work is drained next, so that work still runs under the
        // test's locale and zone.
        m_cells.clear();
        m_env.runUntilIdle();
        LocaleServices::resetToDefaults();
        TimeZone::setDeviceZoneName("");
    }
    static bool circleShown(const MonthDayCellLayer& cell) { return !cell.tappableDayView()->circle()->isHidden(); }
    static std::optional<Color> circleColor(const MonthDayCellLayer& cell)
    {
        return cell.tappableDayView()->circle()->backgroundColor();
    }

    // Declared before the cells, so it is constructed before them and destroyed after them.
    vyra::testing::TaskEnvironment m_env;
    std::vector<std::shared_ptr<MonthDayCellLayer>> m_cells;
};

}

TEST_F(DayCellsTest, TodayKeepsItsMoveColouredCircleThroughPressAndRelease)
{
    auto& today = *m_cells[2];
    ASSERT_TRUE(today.isToday());
    auto move = ActivityColorSet::calorie().textColor;
    // Both directions expect the same colour: unlike the other cells, today neither turns grey on
    // a press nor loses its disc on release.
    for (bool down : { true, false }) {
        SCOPED_TRACE(down);
        today.pressToTransition(down);
        m_env.advance(MonthDayCellLayer::kPressDuration);
        EXPECT_TRUE(circleShown(today));
        EXPECT_EQ(circleColor(today), move);
    }
    for (size_t i = 0; i < m_cells.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(circleShown(*m_cells[i]), i == 2);
    }
}

TEST_F(DayCellsTest, AnotherCellShowsGreyWhilePressed)
{
    auto& other = *m_cells[4];
    other.pressToTransition(true);
    m_env.advance(MonthDayCellLayer::kPressDuration);
    EXPECT_TRUE(circleShown(other));
    EXPECT_EQ(circleColor(other), Color::darkGray());
    other.pressToTransition(false);
    m_env.advance(MonthDayCellLayer::kPressDuration);
    EXPECT_FALSE(circleShown(other));
}

TEST_F(DayCellsTest, TheCircleMovesAtMidnightWithoutRedating)
{
    Clock::setManualWallDate(utcDate(2026, 3, 11, 0, 1));
    // The clock is moved before the post, so a handler that asks for the date already gets 11
    // March, which is index 3 counted from the 8th.
    EventCenter::defaultCenter().post(kApplicationSignificantTimeChangeNotification);
    for (size_t i = 0; i < m_cells.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_cells[i]->isToday(), i == 3);
        EXPECT_EQ(circleShown(*m_cells[i]), i == 3);
    }
}

TEST_F(DayCellsTest, PeekScalingRunsFromTheFullToTheNarrowFrame)
{
    auto& cell = *m_cells[0];
    cell.setFullFrame({ 10, 20, 40, 65 });
    cell.setNarrowFrame({ 4, 0, 30, 50 });
    struct Case {
        double t;
        Rect frame;
    } cases[] = { { 0, { 10, 20, 40, 65 } }, { 0.5, { 7, 20, 35, 65 } }, { 1, { 4, 20, 30, 65 } } };
    // Only x and width are interpolated: halfway, x is 10 - 6 / 2 = 7 and the width 40 - 10 / 2 =
    // 35. The y of 20 and height of 65 stay those of the full frame, although the narrow frame has
    // others.
    for (auto& c : cases) {
        SCOPED_TRACE(c.t);
        cell.setDayScalingWithinMainMonthAnimated(c.t, true, false);
        EXPECT_EQ(cell.frame(), c.frame);
    }
}

TEST_F(DayCellsTest, EachDayNumberIsDrawnOnce)
{
    size_t before = MonthDayCellLayer::drawnImageCount();
    auto first = MonthDayCellLayer::reusedImageForDateString("31");
    size_t drawn = MonthDayCellLayer::drawnImageCount();
    // The count is shared by all cells and may include images from earlier tests, so only its
    // growth is checked: one if "31" is new, none if it was drawn before.
    EXPECT_LE(drawn, before + 1);
    // Re-dating every cell to the same week again draws nothing new.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 7; ++i)
            m_cells[static_cast<size_t>(i)]->setWeekStartIndex(utcDate(2026, 3, 8), i);
    EXPECT_EQ(MonthDayCellLayer::drawnImageCount(), drawn);
    EXPECT_EQ(MonthDayCellLayer::reusedImageForDateString("31"), first);
    // Seven days after 22 February 2026 is 1 March, as that February has 28 days; the offset may
    // thus run past the week and into the next month.
    EXPECT_EQ(m_cells[0]->setWeekStartIndex(utcDate(2026, 2, 22), 7), 1);
    ASSERT_TRUE(m_cells[0]->tappableDayView()->monthDayLabel()->contents());
    EXPECT_EQ(m_cells[0]->tappableDayView()->monthDayLabel()->contents()->size().width, 26);
}

TEST_F(DayCellsTest, PaletteWeekdayColours)
{
    auto palette = ActivityTappableDay::make<WeekPaletteTappableDay>();
    auto& day = *palette;
    day.setFontTextColor(Font::systemFont(13), Color::gray());
    day.setCircleHiddenUpdateCircleColor(false, true);
    EXPECT_EQ(day.textColor(), Color::whiteColor());
    day.setCircleHiddenUpdateCircleColor(true, false);
    EXPECT_EQ(day.textColor(), Color::gray());
    // The highlight is applied while the disc is hidden, so it has to replace the grey resting
    // colour.
    day.setTextColorHighlighted(true);
    EXPECT_EQ(day.textColor(), ActivityColorSet::calorie().textColor);
    EXPECT_EQ(day.label()->foregroundColor(), day.textColor());
}

TEST_F(DayCellsTest, PaletteLetterShowsOverItsDisc)
{
    auto day = ActivityTappableDay::make<WeekPaletteTappableDay>();
    day->setText("T");
    day->setFrame({ 0, 0, 20, 20 });
    // The label gets its frame in this call, from the text and the disc's position, so the text
    // and the frame are set before it.
    day->layoutSublayers();
    day->setCircleHiddenUpdateCircleColor(false, true);
    // The letter is drawn after (over) the disc, centred on it.
    ASSERT_EQ(day->sublayers().size(), 2u);
    EXPECT_EQ(day->sublayers().front(), day->circle());
    EXPECT_EQ(day->sublayers().back(), day->label());
    EXPECT_EQ(day->label()->string(), "T");
    EXPECT_DOUBLE_EQ(day->label()->frame().midX(), day->circle()->frame().midX());
    EXPECT_DOUBLE_EQ(day->label()->frame().midY(), day->circle()->frame().midY());
    EXPECT_EQ(day->label()->foregroundColor(), Color::whiteColor());
}
