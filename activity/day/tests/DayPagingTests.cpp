/*
 * Drives the day pager through swipes, the today button and dates set on the shared model by
 * others, and checks that the page shown, the model's date and the swiping switch stay in step.
 * Control runs both ways: a finished swipe moves the model's date, and a date set on the model
 * moves the pager. Only the second kind announces a settle, which the fixture counts. Transitions
 * take run-loop time, so tests advance m_env to finish one before relying on its outcome.
 */
#include "activity/app/FitnessModel.h"
#include "activity/day/ActivityDayViewController.h"
#include "activity/day/DayPagingViewController.h"
#include "activity/day/tests/DayTestFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

using namespace vyra;

namespace {

using Direction = PageViewController::NavigationDirection;

class DayPagingTest : public DayTestFixture {
protected:
    void SetUp() override
    {
        DayTestFixture::SetUp();
        Clock::setManualWallDate(utc(2026, 3, 10, 10, 30));
        m_model = FitnessModel::create();
        m_pager = DayPagingViewController::createWithModel(m_model);
        // No window shows the pager here, so its view is loaded by hand; the first page is there
        // afterwards.
        m_pager->loadViewIfNeeded();
        // Observed after loading, so the count starts from a pager at rest. The token is kept
        // because the callback captures the fixture and has to be removed before it goes.
        m_settled = EventCenter::defaultCenter().observe(
            kDayPagingViewControllerDayDidSettleNotification, [this](const Notification&) { ++m_settles; });
    }
    void TearDown() override
    {
        m_settled->remove();
        m_pager = nullptr;
        DayTestFixture::TearDown();
    }
    // The first ten characters of the ISO 8601 text are the day alone, such as 2026-03-10, so the
    // time of day does not matter in comparisons.
    std::string shownDay() const { return m_pager->currentPage()->date().iso8601().substr(0, 10); }
    std::string modelDay() const { return m_model->currentDate().iso8601().substr(0, 10); }

    std::shared_ptr<FitnessModel> m_model;
    std::shared_ptr<DayPagingViewController> m_pager;
    EventCenter::TokenPtr m_settled;
    int m_settles = 0;
};

}

TEST_F(DayPagingTest, SwipesMoveTheDateWithoutLimitAndPauseSwipingMeanwhile)
{
    auto& pages = *m_pager->pageController();
    EXPECT_EQ(shownDay(), "2026-03-10");
    // The opening page delays its rings by a quarter second; pages reached by swiping have no
    // delay.
    EXPECT_FLOAT_EQ(m_pager->currentPage()->delayBeforeRingAnimation(), 0.25f);
    struct Step {
        Direction direction;
        const char* day;
    } steps[] = { { Direction::Forward, "2026-03-11" }, { Direction::Forward, "2026-03-12" },
        { Direction::Reverse, "2026-03-11" }, { Direction::Reverse, "2026-03-10" },
        { Direction::Reverse, "2026-03-09" } };
    // Each step starts where the last one ended. The path goes two days past today and then one
    // day before it, so neither side is a limit.
    for (auto& step : steps) {
        SCOPED_TRACE(step.day);
        pages.swipe(step.direction, { 100, 100 });
        // The new page is current as soon as the swipe starts, with swiping off until the
        // transition has run.
        EXPECT_FALSE(m_pager->isSwipingEnabled());
        EXPECT_EQ(shownDay(), step.day);
        EXPECT_FLOAT_EQ(m_pager->currentPage()->delayBeforeRingAnimation(), 0);
        // A second swipe while the first runs is not taken.
        pages.swipe(Direction::Forward, { 100, 100 });
        EXPECT_EQ(shownDay(), step.day);
        m_env.advance(PageViewController::kTransitionDuration);
        EXPECT_TRUE(m_pager->isSwipingEnabled());
        EXPECT_EQ(modelDay(), step.day);
    }
    // The pager's own changes never announce a settle.
    EXPECT_EQ(m_settles, 0);
}

// The cases build on each other, and the direction is judged from the day shown, not from today:
// 10 to 3 March goes back, 3 to 8 goes forward although 8 is still in the past, and 8 to 11 goes
// forward.
TEST_F(DayPagingTest, DatesSetElsewhereAnimateThereAndSettle)
{
    auto palette = std::make_shared<Object>();
    struct Case {
        const char* name;
        Date date;
        ObjectPtr sender;
        Direction direction;
        const char* day;
    } cases[] = {
        { "an earlier day from the palette", utc(2026, 3, 3, 12), palette, Direction::Reverse, "2026-03-03" },
        { "a later day from the palette", utc(2026, 3, 8, 12), palette, Direction::Forward, "2026-03-08" },
        { "the model's own move after midnight", utc(2026, 3, 11, 0, 5), nullptr, Direction::Forward, "2026-03-11" },
    };
    int settles = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_model->setCurrentDateFrom(c.date, c.sender);
        EXPECT_EQ(shownDay(), c.day);
        EXPECT_EQ(m_pager->pageController()->lastDirection(), c.direction);
        EXPECT_FALSE(m_pager->isSwipingEnabled());
        // Stops just short of the end, then steps over it, to show that the settle comes with the
        // end of the transition and not with the change of date.
        m_env.advance(PageViewController::kTransitionDuration - 0.01);
        EXPECT_EQ(m_settles, settles);
        m_env.advance(0.01);
        EXPECT_EQ(m_settles, ++settles);
        EXPECT_TRUE(m_pager->isSwipingEnabled());
    }
}

TEST_F(DayPagingTest, ADayPickedOnTheMonthCalendarLeavesThePagerWhereItIs)
{
    // Shares nothing with the real month controller but its class name, so that name is what the
    // pager must recognise the sender by.
    struct MonthSender : Object {
        std::string className() const override { return "MonthViewController"; }
    };
    auto month = std::make_shared<MonthSender>();
    m_model->setCurrentDateFrom(utc(2026, 2, 14, 12), month);
    // Longer than a whole transition, so a late move or settle would be seen.
    m_env.advance(PageViewController::kTransitionDuration + 1);
    EXPECT_EQ(shownDay(), "2026-03-10");
    EXPECT_EQ(m_settles, 0);
    EXPECT_TRUE(m_pager->isSwipingEnabled());
    // The back title follows the date all the same.
    EXPECT_EQ(m_pager->navigationItem()->backBarButtonItem()->title(), "Feb 14");
}

TEST_F(DayPagingTest, AChangeCutShortEnablesSwipingAndSettlesOnlyOnce)
{
    auto palette = std::make_shared<Object>();
    m_model->setCurrentDateFrom(utc(2026, 3, 3, 12), palette);
    // Still inside the first transition, so the next date interrupts it.
    m_env.advance(0.1);
    m_model->setCurrentDateFrom(utc(2026, 3, 5, 12), palette);
    EXPECT_EQ(m_settles, 0);
    EXPECT_FALSE(m_pager->isSwipingEnabled());
    m_env.advance(1);
    // Two changes but one settle: the interrupted one announces nothing, and the last one reports
    // for both.
    EXPECT_EQ(m_settles, 1);
    EXPECT_TRUE(m_pager->isSwipingEnabled());
    EXPECT_EQ(shownDay(), "2026-03-05");
}

TEST_F(DayPagingTest, TodayButtonReturnsToTodayOrStaysPut)
{
    auto first = m_pager->currentPage();
    m_pager->todayButtonPressed();
    // The same page object, not just the same day: pressing the button on today builds nothing
    // new.
    EXPECT_EQ(m_pager->currentPage(), first);

    m_pager->pageController()->swipe(Direction::Reverse, { 10, 10 });
    m_env.advance(1);
    EXPECT_EQ(modelDay(), "2026-03-09");
    m_pager->todayButtonPressed();
    EXPECT_EQ(modelDay(), "2026-03-10");
    EXPECT_EQ(shownDay(), "2026-03-10");
    EXPECT_EQ(m_pager->pageController()->lastDirection(), Direction::Forward);
    // Today reached by the button gets the opening page's delay, unlike a page reached by swiping.
    EXPECT_FLOAT_EQ(m_pager->currentPage()->delayBeforeRingAnimation(), 0.25f);
    m_env.advance(1);
    // The button changes the model's date too, but counts as the pager's own move, so no settle
    // follows.
    EXPECT_EQ(m_settles, 0);
    EXPECT_TRUE(m_pager->isSwipingEnabled());
}

TEST_F(DayPagingTest, BackTitleIsTheCurrentDayInShortForm)
{
    struct Case {
        const char* locale;
        const char* title;
    } cases[] = { { "en_US", "Mar 9" }, { "de_DE", "9. März" } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.locale);
        LocaleServices::setCurrentLocaleIdentifier(c.locale);
        // The comparison adds 1 for de_DE, giving 13:00 instead of 12:00. The second case thus
        // sets a date that differs from the first, on the same day, and the title is formed again
        // in the new locale.
        m_model->setCurrentDateFrom(utc(2026, 3, 9, 12 + (c.locale[0] == 'd')), std::make_shared<Object>());
        ASSERT_TRUE(m_pager->navigationItem()->backBarButtonItem());
        EXPECT_EQ(m_pager->navigationItem()->backBarButtonItem()->title(), c.title);
        m_env.advance(1);
    }
}

TEST_F(DayPagingTest, SwipesInsideTheDisabledRegionAreIgnored)
{
    auto& pages = *m_pager->pageController();
    // Covers 0 to 100 both ways: a swipe at (50, 50) falls inside, one at (150, 50) outside.
    pages.setDisabledScrollingRegion({ 0, 0, 100, 100 });
    pages.swipe(Direction::Forward, { 50, 50 });
    EXPECT_EQ(shownDay(), "2026-03-10");
    pages.swipe(Direction::Forward, { 150, 50 });
    EXPECT_EQ(shownDay(), "2026-03-11");
    // Lets the accepted swipe finish before the pager is torn down.
    m_env.advance(1);
}

TEST_F(DayPagingTest, TheLaunchSnapshotGetsABarePager)
{
    Application::setMakingLaunchSnapshot(true);
    auto bare = DayPagingViewController::createWithModel(m_model);
    // Switched off before the view loads, so what counts is the flag at the time the pager was
    // made.
    Application::setMakingLaunchSnapshot(false);
    bare->loadViewIfNeeded();
    EXPECT_FALSE(bare->pageController());
    EXPECT_FALSE(bare->currentPage());
    // Both pagers listen to the same model. The bare one has no page to move, so it has to take
    // the new date and the button press without one.
    m_model->setCurrentDateFrom(utc(2026, 3, 3, 12), std::make_shared<Object>());
    bare->todayButtonPressed();
    m_env.advance(1);
    EXPECT_FALSE(bare->currentPage());
    // The live pager beside it still follows.
    EXPECT_EQ(shownDay(), "2026-03-03");
}
