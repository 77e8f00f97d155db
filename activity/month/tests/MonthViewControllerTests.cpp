/*
 * Drives the month calendar inside a real navigation controller and window and checks its titles,
 * the opening of day pages, the sideways peek, the refresh of week data and the scripted-run
 * calls. The fixture builds model, calendar, navigation controller and window on top of the store
 * fixture; the tests then call the calendar directly, send touches or change the model's current
 * date. Time moves by hand, so pushes and animations are run out with advance and store work with
 * settle before results are read. The calendar starts at the base fixture's clock, 18 March 2026.
 */
#include "activity/data/FitnessDayViewCache.h"
#include "activity/data/FitnessThreeRingCache.h"
#include "activity/day/DayPagingViewController.h"
#include "activity/month/MonthViewController.h"
#include "activity/month/tests/MonthTestSupport.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

using namespace vyra;

namespace {

class MonthViewControllerTest : public MonthStoreTest {
protected:
    void SetUp() override
    {
        // The base goes first because the calendar takes its opening month from the clock and its
        // texts from the locale set there.
        MonthStoreTest::SetUp();
        m_model = FitnessModel::create();
        m_month = MonthViewController::createWithModel(m_model);
        m_navigation = NavigationController::createWithRootViewController(m_month);
        m_window = std::make_shared<Window>(Screen::mainScreen().bounds());
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
        m_driver = std::make_unique<vyra::testing::UIDriver>(m_window, &m_env);
        // Runs out the work that showing the window started, so it cannot mix with what a test
        // counts or times.
        settle();
    }
    void TearDown() override
    {
        // The screens go before the base tears down the store and resets the locale, screen and
        // strings they were built on.
        m_driver.reset();
        m_window.reset();
        m_navigation.reset();
        m_month.reset();
        MonthStoreTest::TearDown();
    }
    // Read from the calendar's own navigation item, so it can be checked both before and after a
    // page is pushed over it.
    std::string backTitle() const { return m_month->navigationItem()->backBarButtonItem()->title(); }

    std::shared_ptr<FitnessModel> m_model;
    std::shared_ptr<MonthViewController> m_month;
    std::shared_ptr<NavigationController> m_navigation;
    std::shared_ptr<Window> m_window;
    std::unique_ptr<vyra::testing::UIDriver> m_driver;
};

}

TEST(MonthYearTextTest, YearsWithTheirEraWhereTheLocaleCountsByEra)
{
    // A plain test without the fixture, so it sets the zone itself and puts it back at the end.
    TimeZone::setDeviceZoneName("UTC");
    struct Case {
        const char* locale;
        bool era;
        std::string text;
    };
    // The calendar of the locale decides, not its language: plain ja_JP counts 2026 as en_US does.
    // Reiwa 8 is 2026 - 2018, and the Buddhist year is 2026 + 543 = 2569.
    const Case cases[] = {
        { "ja_JP_TRADITIONAL", true, "令和8年" },
        { "ja_JP@calendar=japanese", true, "令和8年" },
        { "th_TH@calendar=buddhist", true, "พ.ศ. 2569" },
        { "en_US@calendar=buddhist", true, "2569 BE" },
        { "en_US", false, "2026" },
        { "de_DE", false, "2026" },
        { "ja_JP", false, "2026" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        std::string pattern = MonthViewController::yearPatternForLocale(c.locale);
        // G is the era letter of Unicode date patterns. Checking the pattern apart from the text
        // shows which of the two steps went wrong.
        EXPECT_EQ(pattern.find('G') != std::string::npos, c.era) << pattern;
        EXPECT_EQ(MonthViewController::yearFromDateInLocale(utcDate(2026, 3, 18), c.locale), c.text);
    }
    TimeZone::setDeviceZoneName("");
}

TEST_F(MonthViewControllerTest, TitlesStartAtTodayAndFollowTheMonthsScrolledPast)
{
    EXPECT_EQ(m_month->leftYearLabel()->text(), "2026");
    EXPECT_EQ(m_month->monthTitleLabel()->text(), "March");
    EXPECT_EQ(backTitle(), "March");
    // The labels are filled from today, but this date stays empty until a month is scrolled past
    // or the model's date moves the titles.
    EXPECT_FALSE(m_month->currentDateForNavigationTitle());

    // The first call always takes, even for the month already shown.
    m_month->scrolledPastMonthWithDate(utcDate(2026, 3, 2));
    EXPECT_EQ(m_month->currentDateForNavigationTitle(), utcDate(2026, 3, 2));
    m_month->scrolledPastMonthWithDate(utcDate(2026, 3, 20));
    // 20 March lies in the month already held, so the call is dropped and the date stays at 2
    // March.
    EXPECT_EQ(m_month->currentDateForNavigationTitle(), utcDate(2026, 3, 2));
    m_month->scrolledPastMonthWithDate(utcDate(2025, 12, 1));
    EXPECT_EQ(m_month->leftYearLabel()->text(), "2025");
    EXPECT_EQ(m_month->monthTitleLabel()->text(), "December");
}

TEST_F(MonthViewControllerTest, ADayPickedHereOpensTheDayPagesAndItsOwnDateChangeIsIgnored)
{
    m_month->scrolledPastMonthWithDate(utcDate(2026, 2, 1));
    m_month->dateSelected(utcDate(2026, 1, 20, 12));
    // January is picked while February is shown, so the model's date and the titles can be told
    // apart.
    EXPECT_EQ(m_model->currentDate(), utcDate(2026, 1, 20, 12));
    // The titles stay on the month shown; the back button carries it.
    EXPECT_EQ(m_month->monthTitleLabel()->text(), "February");
    EXPECT_EQ(backTitle(), "February");
    // Gives the push time to finish. The fixture uses a plain NavigationController, so the
    // month-day transition takes no part here.
    m_env.advance(1);
    ASSERT_EQ(m_navigation->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<DayPagingViewController>(m_navigation->topViewController()));

    // A day page moving into another month retitles.
    m_model->setCurrentDateFrom(utcDate(2025, 12, 31, 12), m_navigation->topViewController());
    // The sender was the day page and not the calendar, so this change is followed where the
    // calendar's own pick was ignored.
    EXPECT_EQ(backTitle(), "December");
    EXPECT_EQ(m_month->monthTitleLabel()->text(), "December");
    EXPECT_EQ(m_month->leftYearLabel()->text(), "2025");
    // Within the month it shows, nothing changes.
    m_model->setCurrentDateFrom(utcDate(2025, 12, 30, 12), nullptr);
    // Still the 31st: the change to the 30th was dropped whole, not just left out of the labels.
    EXPECT_EQ(m_month->currentDateForNavigationTitle(), utcDate(2025, 12, 31, 12));
    EXPECT_EQ(backTitle(), "December");
}

TEST_F(MonthViewControllerTest, SidewaysDragsPeekAndSpringBackVerticalOnesScroll)
{
    auto scroll = m_month->scrollVC();
    struct Case {
        const char* name;
        Point by;
        bool peeks;
    };
    // A tie between the two directions counts as sideways.
    const Case cases[] = {
        { "sideways", { 90, 10 }, true },
        { "equal speeds", { 60, 60 }, true },
        { "mostly vertical", { 10, 90 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Position is the sum of both values, so moving an amount from one to the other does not
        // count as scrolling.
        double increment = scroll->incrementAmount() + scroll->scrollView()->contentOffset().y;
        // Neither branch below accepts -1, so a hook that never ran cannot pass for a peek of 0.
        double during = -1;
        vyra::testing::UIDriver::TouchPath path;
        path.from = { 100, 400 };
        path.to = { 100 + c.by.x, 400 + c.by.y };
        path.steps = 10;
        // Read while the finger is still down, because the percentage is back at 0 after the lift.
        path.beforeLift = [&] { during = scroll->transitionPercent(); };
        ASSERT_TRUE(m_driver->touchAlongPath(path).ok());
        if (c.peeks) {
            // A full peek is 138 points, so the 60 point drag reaches at most 60 / 138 = 0.43,
            // less the travel used before the pan begins.
            EXPECT_GT(during, 0.2);
            EXPECT_EQ(increment, scroll->incrementAmount() + scroll->scrollView()->contentOffset().y);
        } else {
            EXPECT_EQ(during, 0);
            EXPECT_NE(increment, scroll->incrementAmount() + scroll->scrollView()->contentOffset().y);
        }
        EXPECT_EQ(scroll->transitionPercent(), 0);
        // The percentage resets at once, but the rows and rings need this time to spring back. It
        // also lets the next case start from rest.
        m_env.advance(0.5);
        for (auto& row : scroll->weekViews())
            EXPECT_FALSE(row->animating());
        for (auto& group : scroll->groups())
            EXPECT_DOUBLE_EQ(group->presentedRingScale(), 1);
    }
}

TEST_F(MonthViewControllerTest, ADragUnderAThousandthSendsNothing)
{
    m_window->sendTouches(TouchPhase::Began, { { 1, { 100, 400 } } });
    m_env.advance(1.0 / 60);
    m_window->sendTouches(TouchPhase::Moved, { { 1, { 112, 400 } } });
    m_env.advance(1.0 / 60);
    // The 12 points so far go into starting the pan; the percentage is counted from x = 112.
    ASSERT_EQ(m_month->panGestureRecognizer()->state(), GestureRecognizerState::Began);
    // 0.1 of 138 points is under a thousandth.
    m_window->sendTouches(TouchPhase::Moved, { { 1, { 112.1, 400 } } });
    EXPECT_EQ(m_month->panXPercent(), 0);
    m_window->sendTouches(TouchPhase::Moved, { { 1, { 112.3, 400 } } });
    // 0.3 / 138 is about 0.0022. The whole distance from 112 counts, not the 0.2 since the last
    // move, so the step held back above is not lost.
    EXPECT_NEAR(m_month->panXPercent(), 0.3 / 138, 1e-6);
    m_window->sendTouches(TouchPhase::Ended, { { 1, { 112.3, 400 } } });
    m_env.advance(0.5);
}

TEST_F(MonthViewControllerTest, ComingBackWithRefreshedDataAsksTheWeeksAgain)
{
    int announced = 0;
    auto token = EventCenter::defaultCenter().observe(
        kFitnessActivityCacheUpdatedNotification, [&](const Notification&) { ++announced; });
    m_month->setNeedsRefreshedData(true);
    m_month->viewWillAppear(false);
    settle();
    EXPECT_FALSE(m_month->needsRefreshedData());
    // The first appearance clears the flag, so the second one asks for nothing and the count stays
    // at 5.
    EXPECT_EQ(announced, 5);
    m_month->viewWillAppear(false);
    settle();
    EXPECT_EQ(announced, 5);
    // The handler refers to the local counter and must be gone before it, since tearing down still
    // runs the cache queue.
    token->remove();
}

TEST_F(MonthViewControllerTest, TheTodayButtonNamesTodaysMonthAfterARebuild)
{
    m_month->scrollVC()->scrollToDateWindowHeight(utcDate(2025, 6, 10), 600);
    // The titles are moved by this call, made by hand here after the weeks were rebuilt around
    // June.
    m_month->scrolledPastMonthWithDate(utcDate(2025, 6, 10));
    EXPECT_EQ(m_month->monthTitleLabel()->text(), "June");
    m_month->todayButtonPressed();
    EXPECT_EQ(m_month->monthTitleLabel()->text(), "March");
    EXPECT_EQ(m_month->leftYearLabel()->text(), "2026");
}

TEST_F(MonthViewControllerTest, TheScriptedRunsDriveTheCalendarThroughItsRunTarget)
{
    // Going through the base type shows that a scripted run needs nothing of the calendar beyond
    // this interface.
    FitnessMonthRunTarget& target = *m_month;
    EXPECT_EQ(target.scriptedRunScrollView(), m_month->scrollVC()->scrollView());
    target.scriptedRunTransitionPercent(0.5f);
    EXPECT_EQ(m_month->scrollVC()->transitionPercent(), 0.5);
    EXPECT_TRUE(m_month->scrollVC()->weekViews()[0]->animating());
    // Going back to 0 ends the peek at once; no time is advanced before the rows are checked.
    target.scriptedRunTransitionPercent(0);
    for (auto& row : m_month->scrollVC()->weekViews())
        EXPECT_FALSE(row->animating());
    target.scriptedRunOpenDate(utcDate(2026, 3, 2, 12));
    m_env.advance(1);
    EXPECT_EQ(m_model->currentDate(), utcDate(2026, 3, 2, 12));
    ASSERT_EQ(m_navigation->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<DayPagingViewController>(m_navigation->topViewController()));
}
