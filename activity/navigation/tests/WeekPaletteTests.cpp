/*
 * Tests the week palette from two sides. WeekPaletteTest runs it inside the full history stack,
 * where swipes, taps, model changes and cache notifications must keep the model's date, the three
 * loaded weeks, the circled letter and the day page in agreement. PaletteHeaderTest builds the
 * letter strip alone in a bare palette and checks its letters, colours, heights and positions. The
 * scroller rests on the middle of its three weeks, at offset 320; after a move the weeks shift by
 * one and the offset returns there, so both are checked together.
 */
#include "activity/month/WeekPaletteTappableDay.h"
#include "activity/navigation/PaletteWeekdayHeaderView.h"
#include "activity/navigation/tests/PaletteTestFixture.h"
#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/UIDriver.h"

using namespace vyra;

namespace {

// Stands in for the month calendar as a sender of date changes.
class MonthSender : public Object {
public:
    // The class name is all that this sender shares with the month calendar. It is enough for the
    // palette to treat the change as the month's and reload without a slide.
    std::string className() const override { return "MonthViewController"; }
};

// Builds the payload of a cache notification from ring fractions, given in the order hours,
// minutes, energy. The triple { 0.25, 0.5, 0.75 } becomes 3 of 12 active hours, 15 of 30 brisk
// minutes and 300 of 400 energy. The list may hold fewer than seven days.
Dictionary weekInfo(Date start, std::vector<std::optional<std::array<double, 3>>> days)
{
    Array caches;
    for (auto& d : days) {
        if (!d) {
            // A day without data still takes its place as an empty value; leaving it out would
            // move every later day one place forward.
            caches.push_back(Value());
            continue;
        }
        caches.push_back(
            Value(Dictionary { { "energyBurned", Value((*d)[2] * 400) }, { "energyBurnedGoal", Value(400.0) },
                { "briskMinutes", Value((*d)[1] * 30) }, { "briskMinutesGoal", Value(30.0) },
                { "activeHours", Value((*d)[0] * 12) }, { "activeHoursGoal", Value(12.0) } }));
    }
    return { { "startDate", Value(start) }, { "caches", Value(std::move(caches)) } };
}

class WeekPaletteTest : public PaletteTestFixture {
protected:
    std::shared_ptr<PaletteScrollViewController> scroller() { return m_nav->paletteVC()->paletteScrollVC(); }
    std::shared_ptr<PaletteWeekdayHeaderView> header() { return m_nav->paletteVC()->paletteView(); }
    std::string modelDay() const { return day(m_model->currentDate()); }
    std::string shownDay() const { return day(m_pager->currentPage()->date()); }
    // Centre of the palette's rings row in the window.
    Point ringsRow() const { return { 160, m_nav->palette()->frame().minY() + 45 }; }
    // Builds the date in the current calendar's own time zone, unlike utc(), so that it falls on
    // the calendar day that the week arithmetic sees.
    Date local(int y, int m, int d) const
    {
        DateComponents c;
        c.year = y, c.month = m, c.day = d;
        return Calendar::current().dateFromComponents(c);
    }
};

// Stands alone: a header in a palette of a plain navigation controller.
class PaletteHeaderTest : public DayTestFixture {
protected:
    void SetUp() override
    {
        DayTestFixture::SetUp();
        Screen::setMainScreenModel(Screen::Model::Small);
        Clock::setManualWallDate(utc(2026, 3, 10, 10, 30));
        // The palette starts at the expanded size, 320 by 70, and the headers built below take
        // their width and their palette from it.
        m_palette = m_nav->paletteForEdgeSize(NavigationPalette::kEdgeBelowBar, { 320, 70 });
    }
    // Returns the index of the one visible circle, -1 if none is visible, and 99 if there are
    // several. No day has index 99, so two circles fail a comparison with any expected day.
    int circled(const PaletteWeekdayHeaderView& header) const
    {
        int found = -1;
        for (int i = 0; i < 7; ++i)
            if (!header.weekdayLabels()[static_cast<size_t>(i)]->circle()->isHidden())
                found = found < 0 ? i : 99;
        return found;
    }
    // Created with the fixture object, so it is ready when SetUp asks it for a palette. It has no
    // root controller.
    NavigationControllerPtr m_nav = NavigationController::createWithRootViewController(nullptr);
    NavigationPalettePtr m_palette;
};

}

TEST_F(WeekPaletteTest, SwipingTheRingsMovesTheDateAWeekAndRequestsTheNewWeek)
{
    showHistory();
    EXPECT_EQ(weeks(), (std::vector<std::string> { "2026-03-02", "2026-03-09", "2026-03-16" }));
    // Throws away the requests made while the stack opened, so that the first step sees its own
    // alone.
    takeRequested();
    vyra::testing::UIDriver driver(m_window, &m_env);
    // The steps run in order on one stack, each starting from the date the last one left. The
    // weekday is kept, so Tuesday the 10th goes to the 17th, back to the 10th and on to the 3rd.
    // The week requested is the one that enters at the far edge, not the one now shown.
    struct Step {
        const char* name;
        double dx;
        const char* date;
        std::vector<std::string> weeks;
        const char* requested;
    } steps[] = {
        { "to the next week", -200, "2026-03-17", { "2026-03-09", "2026-03-16", "2026-03-23" }, "2026-03-23" },
        { "back", 200, "2026-03-10", { "2026-03-02", "2026-03-09", "2026-03-16" }, "2026-03-02" },
        { "to the week before", 200, "2026-03-03", { "2026-02-23", "2026-03-02", "2026-03-09" }, "2026-02-23" },
    };
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        Point from = ringsRow();
        // 200 of 320 points is more than half a page, so the scroller goes on to the next week.
        // The 60-point drag at the end of the test is less than half and falls back.
        driver.drag(from, { from.x + step.dx, from.y }, 10);
        EXPECT_TRUE(scroller()->scrollView()->isDecelerating());
        // Touches are off while the page glides, so a second swipe cannot start before the weeks
        // have shifted.
        EXPECT_FALSE(scroller()->view()->isUserInteractionEnabled());
        settle(0.5);
        EXPECT_EQ(modelDay(), step.date);
        EXPECT_EQ(weeks(), step.weeks);
        // The glide ends on an outer page. Once the weeks have moved by one, the same week is in
        // the middle, and the offset returns to 320 without a visible jump.
        EXPECT_EQ(scroller()->scrollView()->contentOffset(), (Point { 320, 0 }));
        EXPECT_TRUE(scroller()->view()->isUserInteractionEnabled());
        EXPECT_FALSE(scroller()->wasTouched());
        // The new week is requested (the day page that follows asks for its own week too).
        auto requested = takeRequested();
        EXPECT_NE(std::find(requested.begin(), requested.end(), step.requested), requested.end());
        // The day pages follow.
        settle(1);
        EXPECT_EQ(shownDay(), step.date);
        // Index 1 is Tuesday in a week that starts on Monday, and every step lands on a Tuesday.
        EXPECT_EQ(header()->highlightedDay(), header()->weekdayLabels()[1]);
    }
    // A short drag snaps back and changes nothing.
    Point from = ringsRow();
    driver.drag(from, { from.x - 60, from.y }, 10);
    settle(0.5);
    EXPECT_EQ(modelDay(), "2026-03-03");
    EXPECT_EQ(scroller()->scrollView()->contentOffset(), (Point { 320, 0 }));
}

TEST_F(WeekPaletteTest, DatesSetElsewhereSlideAtWeekBoundariesAndReloadOnJumps)
{
    showHistory();
    auto month = std::make_shared<MonthSender>();
    struct Step {
        const char* name;
        Date date;
        ObjectPtr sender;
        // Expected when the new date is the day next to the shown week on either side and the
        // sender is not the month. The distance from the old date does not count: 12 March to 8
        // March is four days and slides, because the 8th is the Sunday before the shown week. The
        // 18th lies in the next week too, but is its third day, so the palette reloads.
        bool slides;
        std::vector<std::string> weeks;
    } steps[] = {
        { "a day of the shown week", local(2026, 3, 12), m_pager, false, { "2026-03-02", "2026-03-09", "2026-03-16" } },
        { "first day back to the day before", local(2026, 3, 8), m_pager, true,
            { "2026-02-23", "2026-03-02", "2026-03-09" } },
        { "last day on to the next", local(2026, 3, 9), m_pager, true, { "2026-03-02", "2026-03-09", "2026-03-16" } },
        { "the third day of the next week", local(2026, 3, 18), m_pager, false,
            { "2026-03-09", "2026-03-16", "2026-03-23" } },
        { "after midnight, no sender", local(2026, 3, 23), nullptr, true,
            { "2026-03-16", "2026-03-23", "2026-03-30" } },
        { "a year back", local(2025, 3, 12), m_pager, false, { "2025-03-03", "2025-03-10", "2025-03-17" } },
        { "a boundary step from the month calendar", local(2025, 3, 17), month, false,
            { "2025-03-10", "2025-03-17", "2025-03-24" } },
    };
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Taken before the change, to show that a slide leaves the weeks alone until it ends.
        auto before = weeks();
        m_model->setCurrentDateFrom(step.date, step.sender);
        if (step.slides) {
            // The slide runs first; the weeks shift as it ends, the date stays.
            EXPECT_EQ(weeks(), before);
            // The offset has already left the middle page, although no time has passed since the
            // date was set.
            EXPECT_TRUE(scroller()->scrollView()->contentOffset().x != 320);
        }
        settle(0.5);
        EXPECT_EQ(weeks(), step.weeks);
        EXPECT_EQ(scroller()->scrollView()->contentOffset(), (Point { 320, 0 }));
        EXPECT_EQ(modelDay(), day(step.date));
        // Gives the day pages time to finish their own turn, so that it does not run into the next
        // step.
        settle(1);
    }
    // The palette's own changes are not followed again.
    auto before = weeks();
    // With the palette as sender the change must be ignored, or its own swipes would come back to
    // it as new moves. 1 May lies outside the loaded weeks, so a reload would show.
    m_model->setCurrentDateFrom(local(2025, 5, 1), m_nav->paletteVC());
    settle(0.5);
    EXPECT_EQ(weeks(), before);
}

TEST_F(WeekPaletteTest, TappingADayOfTheShownWeekMakesItTheDate)
{
    showHistory();
    vyra::testing::UIDriver driver(m_window, &m_env);
    int settles = 0;
    // The callback refers to a local counter, so the observer has to be removed before the test
    // returns.
    auto settled = EventCenter::defaultCenter().observe(
        kDayPagingViewControllerDayDidSettleNotification, [&](const Notification&) { ++settles; });
    // Seventh of the width each: 320 / 7 = 45.7 points; x 100 is the third column, Wednesday.
    driver.tapAt({ 100, ringsRow().y });
    // The day pages turn forward to it and settle once the turn has ended.
    EXPECT_EQ(settles, 0);
    settle(1);
    settled->remove();
    EXPECT_EQ(settles, 1);
    EXPECT_EQ(modelDay(), "2026-03-11");
    EXPECT_EQ(shownDay(), "2026-03-11");
    EXPECT_EQ(header()->highlightedDay(), header()->weekdayLabels()[2]);
    // 319 / 45.7 is 6.98, so the last point of the row still belongs to index 6, Sunday the 15th.
    driver.tapAt({ 319, ringsRow().y });
    settle(1);
    EXPECT_EQ(modelDay(), "2026-03-15");
}

TEST_F(WeekPaletteTest, WeekCacheNotificationsFillTheirOwnWeekOnly)
{
    showHistory();
    auto scroll = scroller();
    // A copy, since auto drops a reference; the groups can then be compared with their state after
    // the notification.
    auto before = scroll->groups();
    // A week the palette does not hold changes nothing.
    EventCenter::defaultCenter().post(kFitnessActivityCacheUpdatedNotification,
        FitnessThreeRingCache::notificationObject(),
        weekInfo(local(2026, 1, 5), { std::array<double, 3> { 1, 1, 1 } }));
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(scroll->groups()[i].rings()[2].percentage, before[i].rings()[2].percentage);

    // The middle week starts at group 7, so its days take groups 7 to 13. Three of the seven are
    // sent: one with values, one empty, and one whose last ring is above its goal.
    EventCenter::defaultCenter().post(kFitnessActivityCacheUpdatedNotification,
        FitnessThreeRingCache::notificationObject(),
        weekInfo(local(2026, 3, 9),
            { std::array<double, 3> { 0.25, 0.5, 0.75 }, std::nullopt, std::array<double, 3> { 1, 1, 1.5 } }));
    // Group 8 is the empty day and group 13 a day beyond the end of the list; both must show no
    // ring rather than a ring at 0. The 1.5 in group 9 must arrive uncapped.
    struct Case {
        int group;
        std::array<double, 3> rings;
    } cases[] = {
        { 7, { 0.25, 0.5, 0.75 } },
        { 8, { ActivityRingGroup::kNoRingValue, ActivityRingGroup::kNoRingValue, ActivityRingGroup::kNoRingValue } },
        { 9, { 1, 1, 1.5 } },
        { 13, { ActivityRingGroup::kNoRingValue, ActivityRingGroup::kNoRingValue, ActivityRingGroup::kNoRingValue } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.group);
        auto& rings = scroll->groups()[static_cast<size_t>(c.group)].rings();
        for (size_t r = 0; r < 3; ++r)
            EXPECT_NEAR(rings[r].percentage, c.rings[r], 1e-9);
    }
    // The third week starts at index 14. The 17th is in that week as well, but is not its first
    // day, so the search gives -1.
    EXPECT_EQ(scroll->findStartingIndexOfGroupForDate(local(2026, 3, 16)), 14);
    EXPECT_EQ(scroll->findStartingIndexOfGroupForDate(local(2026, 3, 17)), -1);
}

TEST_F(WeekPaletteTest, RingsSitUnderTheirLettersAndFollowThePan)
{
    showHistory();
    auto scroll = scroller();
    auto& letters = header()->weekdayLabels();
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        // Rings-view centres are measured from its middle (160, 35).
        Point centre = scroll->centerForRingAtIndexWithRingDiameter(7 + i, 40);
        EXPECT_DOUBLE_EQ(160 + centre.x, letters[static_cast<size_t>(i)]->frame().midX());
        // The middle of the strip is at 35, so 10 below it is 45, halfway down the rings' part
        // between 20 and 70.
        EXPECT_DOUBLE_EQ(centre.y, 10);
    }
    // 80 points past the resting offset of 320 moves the rings 80 to the left while the letters
    // stay. The first ring goes from x 23.5 to -56.5.
    scroll->scrollView()->setContentOffset({ 400, 0 });
    EXPECT_DOUBLE_EQ(scroll->centerForRingAtIndexWithRingDiameter(7, 40).x + 160, letters[0]->frame().midX() - 80);
}

TEST_F(PaletteHeaderTest, LettersStartOnTheFirstWeekdayAndTheCircleOnTheSelectedDay)
{
    struct Case {
        const char* name;
        int firstWeekday;
        std::vector<std::string> letters;
        // The index at which Tuesday should stand, counted from the first weekday: Tuesday is day
        // 3, so with Saturday, day 7, it is (3 - 7 + 7) % 7 = 3.
        int tuesday;
    } cases[] = {
        { "Monday first", 2, { "M", "T", "W", "T", "F", "S", "S" }, 1 },
        { "Sunday first", 1, { "S", "M", "T", "W", "T", "F", "S" }, 2 },
        { "Saturday first", 7, { "S", "S", "M", "T", "W", "T", "F" }, 3 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto header = PaletteWeekdayHeaderView::createWithNavigationPalette(m_palette, c.firstWeekday);
        std::vector<std::string> letters;
        for (auto& letter : header->weekdayLabels())
            letters.push_back(letter->text());
        EXPECT_EQ(letters, c.letters);
        // Built on today, Tuesday.
        EXPECT_EQ(circled(*header), c.tuesday);
        EXPECT_EQ(header->weekdayLabels()[0]->frame(), (Rect { 13.5, 1, 20, 20 }));
        // The last letter starts at 13.5 + 273 = 286.5 and ends at 306.5, which leaves the same
        // 13.5 points at the right edge as at the left.
        EXPECT_EQ(header->weekdayLabels()[6]->frame().minX(), 13.5 + 6 * 45.5);
    }
}

TEST_F(PaletteHeaderTest, TodayIsCircledInTheMoveColourOtherDaysGreyWithTodayMarked)
{
    auto header = PaletteWeekdayHeaderView::createWithNavigationPalette(m_palette, 2);
    Color move = ActivityColorSet::calorie().textColor;
    // One header goes through all the cases in order, so each case also shows that the circle and
    // the today mark of the one before are gone.
    struct Case {
        const char* name;
        Date date;
        int circle;
        Color circleColor;
        // Index of the letter coloured as today without a circle, or -1 for none. 13 and 20 March
        // are both Fridays and circle index 4, but today is marked in the week of the 13th alone.
        int marked;
    } cases[] = {
        { "today", utc(2026, 3, 10, 18), 1, move, -1 },
        { "another day of this week", utc(2026, 3, 13), 4, Color::darkGray(), 1 },
        { "a day of another week", utc(2026, 3, 20), 4, Color::darkGray(), -1 },
        { "Monday of this week", utc(2026, 3, 9), 0, Color::darkGray(), 1 },
        { "today again", utc(2026, 3, 10), 1, move, -1 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        header->highlightWeekdayLabelForDateAndSetDay(c.date);
        EXPECT_EQ(circled(*header), c.circle);
        auto& letter = header->weekdayLabels()[static_cast<size_t>(c.circle)];
        EXPECT_EQ(header->highlightedDay(), letter);
        EXPECT_EQ(letter->circle()->backgroundColor(), c.circleColor);
        EXPECT_EQ(letter->textColor(), Color::whiteColor());
        for (int i = 0; i < 7; ++i) {
            if (i == c.circle)
                continue;
            // The circled letter is left out above because it is white even when it stands for
            // today; of the others, just the marked one may have the move colour.
            bool marked = i == c.marked;
            EXPECT_EQ(header->weekdayLabels()[static_cast<size_t>(i)]->textColor() == move, marked) << i;
        }
        EXPECT_EQ(header->markedAsTodayDay(),
            c.marked < 0 ? nullptr : header->weekdayLabels()[static_cast<size_t>(c.marked)]);
    }
}

TEST_F(PaletteHeaderTest, CollapsingShrinksTheStripAndHidesTheMarks)
{
    auto header = PaletteWeekdayHeaderView::createWithNavigationPalette(m_palette, 2);
    // A new header starts collapsed, so it is expanded first. Selecting Thursday then gives both a
    // circle and a separate today mark for the collapse to hide.
    header->setIsExpanded(true);
    header->highlightWeekdayLabelForDateAndSetDay(utc(2026, 3, 12));
    header->setIsExpanded(false);
    EXPECT_EQ(header->frame().size.height, 20);
    // The header resizes the palette that contains it as well as itself.
    EXPECT_EQ(m_palette->frame().size, (Size { 320, 20 }));
    EXPECT_EQ(circled(*header), -1);
    for (auto& letter : header->weekdayLabels())
        EXPECT_NE(letter->textColor(), ActivityColorSet::calorie().textColor);
    // The border follows the lower edge of the strip: its bottom is at 20 when collapsed and at 70
    // when expanded.
    EXPECT_EQ(header->bottomBorder()->frame().maxY(), 20);
    header->setIsExpanded(true);
    EXPECT_EQ(m_palette->frame().size.height, 70);
    EXPECT_EQ(header->bottomBorder()->frame().maxY(), 70);
    EXPECT_LE(header->bottomBorder()->frame().height(), 1);
}

TEST_F(PaletteHeaderTest, TheTransitionIsClampedAndTinyChangesAreIgnored)
{
    auto header = PaletteWeekdayHeaderView::createWithNavigationPalette(m_palette, 2);
    EXPECT_FLOAT_EQ(header->leftPanelWidth(), 78.75f);
    // At rest the caption starts at -75.75, to the left of the visible strip.
    EXPECT_DOUBLE_EQ(header->goalsLabel()->frame().minX(), 3 - 78.75);
    EXPECT_EQ(header->goalsLabel()->string(), "GOAL");
    struct Case {
        const char* name;
        float percent;
        // Depends on the value stored by the case before: 0.9995 is ignored because 1 is already
        // held and the difference is 0.0005. The order of the cases must therefore stay.
        float stored;
    } cases[] = {
        { "below 0 is 0: no change", -0.5f, 0 },
        { "above 1 is 1", 3, 1 },
        { "under 0.001 away: ignored", 0.9995f, 1 },
        { "half way", 0.5f, 0.5f },
        { "back to 0", 0, 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        header->setTransitionPercent(c.percent);
        EXPECT_FLOAT_EQ(header->transitionPercent(), c.stored);
        double t = c.stored;
        if (t > 0) {
            // The caption moves in with the progress: half way it is at 78.75 * -0.5 = -39.375,
            // and at 1 it reaches 0.
            EXPECT_DOUBLE_EQ(header->goalsLabel()->frame().minX(), 78.75 * (t - 1));
        }
        for (int i = 0; i < 7; ++i) {
            // Columns are 45.5 points apart in the week layout and 36 in the month layout. Letter
            // 1 at one half lies midway between 59 and 114.75, at 86.875.
            double normal = 13.5 + i * 45.5, month = 78.75 + i * 36.0;
            EXPECT_NEAR(
                header->weekdayLabels()[static_cast<size_t>(i)]->frame().minX(), normal + t * (month - normal), 1e-4)
                << i;
        }
    }
}

TEST_F(WeekPaletteTest, ALayoutPassDuringASlideKeepsTheWeekShift)
{
    showHistory();
    // 8 March is the day before the shown week, so this starts a slide to the left page; the
    // offset reads 0 at once, while the animation is still to run.
    m_model->setCurrentDateFrom(local(2026, 3, 8), m_pager);
    ASSERT_EQ(scroller()->scrollView()->contentOffset(), (Point { 0, 0 }));
    // Forces a layout in the middle of the slide. If it put the offset back to the middle page,
    // the end of the slide would no longer show which way the weeks have to shift.
    scroller()->view()->setNeedsLayout();
    scroller()->view()->layoutIfNeeded();
    settle(0.5);
    EXPECT_EQ(weeks(), (std::vector<std::string> { "2026-02-23", "2026-03-02", "2026-03-09" }));
    EXPECT_EQ(scroller()->scrollView()->contentOffset(), (Point { 320, 0 }));
}
