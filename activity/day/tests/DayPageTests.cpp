/*
 * Checks the page for one day in three settings: the bare day view (panel texts, stacking, title),
 * the page controller over a real record store, and the page inside a window with a navigation bar
 * and tabs. Tests that need records call useStore() before they make a page, because it hands the
 * store to both caches. Ring summaries then reach the page through loadRingView or through a
 * posted week notification. Both paths end in the same panel labels and ring percentages, which
 * the tests read after stepping m_env and, where records are read, waiting on the store.
 */
#include "activity/app/FitnessModel.h"
#include "activity/data/FitnessThreeRingCache.h"
#include "activity/day/ActivityDayView.h"
#include "activity/day/ActivityDayViewController.h"
#include "activity/day/AwardsView.h"
#include "activity/day/ExerciseDetailView.h"
#include "activity/day/MoveDetailView.h"
#include "activity/day/StandDetailView.h"
#include "activity/day/StepsDistanceView.h"
#include "activity/day/WorkoutDetailView.h"
#include "activity/day/tests/DayTestFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/EventCenter.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <filesystem>

using namespace vyra;

namespace {

class DayPageTest : public DayTestFixture {
protected:
    void SetUp() override
    {
        DayTestFixture::SetUp();
        // Fixes the wall clock at 10:30 on 10 March 2026, the day most pages here show, so that
        // day counts as today whenever the tests run.
        Clock::setManualWallDate(utc(2026, 3, 10, 10, 30));
    }
    void TearDown() override
    {
        if (m_store) {
            // The two waits alternate because finished store work can queue callbacks on the run
            // loop, and those can ask the store for more. Four rounds is a fixed bound, not a
            // check that both are quiet.
            for (int i = 0; i < 4; ++i) {
                m_store->waitUntilIdle();
                m_env.runUntilIdle();
            }
            // The engine goes while its directory still exists; only then is the old root put back
            // and the temporary one deleted.
            HealthRecordStore::resetSharedEngine();
            ContainerPaths::setRoot(m_previousRoot);
            std::filesystem::remove_all(m_root);
        }
        DayTestFixture::TearDown();
    }
    // A fresh root of its own, so no earlier run's records count.
    void useStore()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fitness-day-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X's in place, so pattern holds the real path
        // afterwards. On failure the assertion returns from here with m_store still null, and
        // TearDown then has nothing to undo.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_root = pattern;
        // Read before the root is replaced, or TearDown could not restore it.
        m_previousRoot = ContainerPaths::root();
        ContainerPaths::setRoot(m_root);
        m_store = HealthRecordStore::create();
        // Both caches get the same store, so the day's details and the week's rings draw on the
        // same records.
        FitnessDayViewCache::setHealthStore(m_store);
        FitnessThreeRingCache::setHealthStore(m_store);
        m_env.runUntilIdle();
    }
    // The day is split into year, month and day in GMT, so a date made with utc() keeps its day
    // whatever the machine's time zone. Exercise goal and stand hours are fixed: 6 of 12 hours
    // gives a stand ring of 0.5.
    static std::shared_ptr<DailyActivitySummary> summary(Date day, double energy, double goal, double brisk)
    {
        auto made = std::make_shared<DailyActivitySummary>();
        auto c = Calendar(CalendarIdentifier::Gregorian, TimeZone::gmt()).components(day);
        made->year = c.year, made->month = c.month, made->day = c.day;
        made->energyBurned = energy, made->energyBurnedGoal = goal;
        made->briskMinutes = brisk, made->briskMinutesGoal = 30;
        made->activeHours = 6, made->activeHoursGoal = 12;
        return made;
    }
    // Has no dates, duration or energy: the stacking test only needs something that makes a row.
    static std::shared_ptr<const Workout> run()
    {
        auto made = std::make_shared<Workout>();
        made->activityType = WorkoutActivityType::kRunning;
        made->goalType = WorkoutGoalType::kNone;
        return made;
    }
    // The week cache's announcement of one summary in the week starting at `start`.
    static void postWeek(Date start, const DailyActivitySummary& s)
    {
        // Seven slots with only the first filled. The summary goes there whatever its weekday, and
        // its date travels in its own era, year, month and day fields.
        Array caches(7);
        caches[0] = Value(Dictionary { { "era", Value(int64_t(1)) }, { "year", Value(int64_t(s.year)) },
            { "month", Value(int64_t(s.month)) }, { "day", Value(int64_t(s.day)) },
            { "energyBurned", Value(s.energyBurned) }, { "energyBurnedGoal", Value(s.energyBurnedGoal) },
            { "briskMinutes", Value(s.briskMinutes) }, { "briskMinutesGoal", Value(s.briskMinutesGoal) },
            { "activeHours", Value(s.activeHours) }, { "activeHoursGoal", Value(s.activeHoursGoal) } });
        // Posted with the cache's own notification object as sender, so it looks like the real
        // announcement; startDate says which week it is about.
        EventCenter::defaultCenter().post(kFitnessActivityCacheUpdatedNotification,
            FitnessThreeRingCache::notificationObject(),
            Dictionary { { "startDate", Value(start) }, { "caches", Value(std::move(caches)) } });
    }

    // Set only by useStore(). While it is null, TearDown leaves the root and the engine alone.
    HealthRecordStorePtr m_store;
    std::filesystem::path m_root;
    std::filesystem::path m_previousRoot;
};

}

TEST_F(DayPageTest, RingDataSetsRingsAndPanelNumbers)
{
    ActivityDayView day(utc(2026, 3, 10, 12));
    struct Case {
        const char* name;
        std::shared_ptr<DailyActivitySummary> summary;
        const char* move;
        const char* exercise;
        const char* stand;
    } cases[] = {
        { "halves round away, minutes truncate", summary(utc(2026, 3, 10), 349.5, 400.4, 29.9), "350/400 CALS",
            "29/30 MINS", "6/12 HRS" },
        { "no summary: zeroes and the store's default goals", nullptr, "0/0 CAL", "0/30 MINS", "0/12 HRS" },
    };
    // One view goes through both cases in order. The ring checks after the loop rely on the case
    // without a summary coming last.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        day.setRingDataAnimated(c.summary, false);
        EXPECT_EQ(shown(*day.moveDetailView()->valueLabel()), c.move);
        EXPECT_EQ(shown(*day.exerciseDetailView()->valueLabel()), c.exercise);
        EXPECT_EQ(shown(*day.standDetailView()->valueLabel()), c.stand);
    }
    // Rings keep what a summary gave them when none follows; index 0 stand, 1 exercise, 2 move.
    auto rings = day.ringsVC()->displayedPercentages();
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_DOUBLE_EQ(rings[0], 0.5);
    EXPECT_DOUBLE_EQ(rings[1], 29.9 / 30);
    // The ring uses the raw amounts, not the panel's rounded ones: 349.5 / 400.4 is about 0.873,
    // where 350 / 400 would give 0.875.
    EXPECT_DOUBLE_EQ(rings[2], 349.5 / 400.4);
}

TEST_F(DayPageTest, PanelsStackWithoutHiddenOnesAndTheWorkoutsGoAfterStand)
{
    ActivityDayView day(utc(2026, 3, 10, 12));
    // Tall enough to hold every panel, so positions follow from the stacking alone.
    day.setFrame({ 0, 0, 375, 2000 });
    auto height = [&] { return day.sizeThatFits({ 375, 2000 }).height; };
    auto layout = [&] {
        day.layoutSubviews();
        return day.stepsDistanceView()->frame().origin.y;
    };
    // The height with awards hidden and no workouts. Later heights are checked as additions to it,
    // so the test does not depend on the other panels' sizes.
    double bare = height();
    EXPECT_TRUE(day.awardsView()->isHidden());
    // The hidden awards view is already among the five; hiding a panel takes away its space, not
    // its place in the list.
    EXPECT_EQ(day.detailViews().size(), 5u);
    // Without awards the steps row sits right under the stand panel.
    double stepsTop = layout();
    EXPECT_DOUBLE_EQ(stepsTop, day.standDetailView()->frame().maxY());

    day.awardsView()->setHidden(false);
    EXPECT_DOUBLE_EQ(height(), bare + 124);

    // An empty pointer will do, as nothing here taps a row.
    auto delegate = std::shared_ptr<WorkoutDetailViewDelegate>();
    day.updateWithWorkoutsFrom({ run(), run() }, delegate);
    ASSERT_EQ(day.detailViews().size(), 6u);
    // Index 3 comes right after move, exercise and stand.
    EXPECT_EQ(day.detailViews()[3], day.workoutDetailView());
    // The workout panel takes 27 plus 40.5 for each row: two runs make 27 + 81 = 108, on top of
    // the 124 for awards.
    EXPECT_DOUBLE_EQ(height(), bare + 124 + 27 + 2 * 40.5);
    // Called for its effect only: the frames below are stale until the view is laid out again.
    layout();
    EXPECT_DOUBLE_EQ(day.workoutDetailView()->frame().origin.y, day.standDetailView()->frame().maxY());
    EXPECT_DOUBLE_EQ(day.awardsView()->frame().origin.y, day.workoutDetailView()->frame().maxY());

    // The last workout deleted: the panel and its space go; the next list brings the same panel back.
    auto panel = day.workoutDetailView();
    day.updateWithWorkoutsFrom({}, delegate);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_DOUBLE_EQ(height(), bare + 124);
    stepsTop = layout();
    EXPECT_DOUBLE_EQ(stepsTop, day.awardsView()->frame().maxY());
    EXPECT_DOUBLE_EQ(day.awardsView()->frame().origin.y, day.standDetailView()->frame().maxY());
    day.updateWithWorkoutsFrom({ run() }, delegate);
    EXPECT_EQ(day.workoutDetailView(), panel);
    EXPECT_FALSE(panel->isHidden());
    // Still six: the panel is shown again in its old place, not inserted a second time.
    EXPECT_EQ(day.detailViews().size(), 6u);
}

TEST_F(DayPageTest, TitleNamesTodayUntilMidnight)
{
    struct Case {
        const char* locale;
        const char* today;
        const char* plain;
    } cases[] = {
        { "en_US", "Today, Mar 10, 2026", "Tuesday, Mar 10, 2026" },
        { "de_DE", "Heute, 10. März 2026", "Dienstag, 10. März 2026" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // Set before the view is made, because the first title is already formed in the
        // constructor.
        LocaleServices::setCurrentLocaleIdentifier(c.locale);
        Clock::setManualWallDate(utc(2026, 3, 10, 23, 59));
        ActivityDayView day(utc(2026, 3, 10, 12));
        EXPECT_EQ(day.dateLabel()->text(), c.today);
        Clock::setManualWallDate(utc(2026, 3, 11, 0, 1));
        // The title does not follow the clock by itself. The view still shows 10 March, but two
        // minutes after the first check that is no longer today, so the weekday replaces the word.
        day.updateDateTitleTextWithCurrentDate();
        EXPECT_EQ(day.dateLabel()->text(), c.plain);
    }
}

TEST_F(DayPageTest, RingsOfTheOpeningPageAnimateAfterTheirDelay)
{
    useStore();
    auto model = FitnessModel::create();
    Date today = utc(2026, 3, 10, 12);
    auto page = ActivityDayViewController::createWithDateModel(today, model);
    // Must be set before the week's news arrives, as that is what starts the wait.
    page->setDelayBeforeRingAnimation(0.25);
    auto day = page->dayView();
    auto s = summary(today, 200, 400, 15);

    // Another week's news changes nothing.
    postWeek(Date { page->weekStartDate().seconds - 7 * 86400 }, *s);
    // Four times the delay, so an animation started by that post would show by now. The summary
    // itself was today's, so only the start date, seven days early, can make the page pass it
    // over.
    m_env.advance(1);
    EXPECT_EQ(day->ringsVC()->displayedPercentages()[2], 0);

    postWeek(page->weekStartDate(), *s);
    // 0.24 and then 0.02 seconds fall on either side of the 0.25 delay. The panel numbers wait
    // together with the rings: the label stays empty until the animation starts.
    m_env.advance(0.24);
    EXPECT_FALSE(day->ringsVC()->isAnimating());
    EXPECT_EQ(shown(*day->moveDetailView()->valueLabel()), "");
    m_env.advance(0.02);
    EXPECT_TRUE(day->ringsVC()->isAnimating());
    EXPECT_EQ(shown(*day->moveDetailView()->valueLabel()), "200/400 CALS");
    m_env.advance(2);
    EXPECT_DOUBLE_EQ(day->ringsVC()->displayedPercentages()[2], 0.5);

    // A page reached by swiping shows its rings at once.
    auto swiped = ActivityDayViewController::createWithDateModel(today, model);
    auto swipedDay = swiped->dayView();
    // No delay was set on this page, so the summary goes straight to the final ring values: 200 /
    // 400 = 0.5.
    swiped->loadRingView(s);
    EXPECT_FALSE(swipedDay->ringsVC()->isAnimating());
    EXPECT_DOUBLE_EQ(swipedDay->ringsVC()->displayedPercentages()[2], 0.5);
}

TEST_F(DayPageTest, BackgroundThenForegroundReloadsThroughANewCache)
{
    useStore();
    auto page = ActivityDayViewController::createWithDateModel(utc(2026, 3, 10, 12), FitnessModel::create());
    auto day = page->dayView();
    page->loadRingView(summary(utc(2026, 3, 10), 200, 400, 15));
    m_env.runUntilIdle();
    const void* first = page->cache().get();
    ASSERT_TRUE(first);

    // The checks follow without stepping the run loop, so the page must drop its cache and clear
    // its rings during the post itself.
    EventCenter::defaultCenter().post(kApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(page->cache());
    EXPECT_EQ(day->ringsVC()->displayedPercentages(), (std::vector<double> { 0, 0, 0 }));

    // Saved while the page has no cache, so the step count can only arrive through the one made on
    // return.
    ASSERT_TRUE(m_store->saveObjectsAndWait({ [&] {
        auto steps = std::make_shared<QuantitySample>();
        steps->sampleType = HealthType::kStepCount;
        steps->startDate = utc(2026, 3, 10, 9);
        steps->endDate = utc(2026, 3, 10, 9, 30);
        steps->value = 12345;
        steps->unit = "count";
        steps->sourceName = "Watch";
        return steps;
    }() }));
    EventCenter::defaultCenter().post(kApplicationDidBecomeActiveNotification);
    ASSERT_TRUE(page->cache());
    EXPECT_NE(page->cache().get(), first);
    // Alternates store and run loop, since the page's queries answer in several steps.
    for (int i = 0; i < 6; ++i) {
        m_store->waitUntilIdle();
        m_env.advance(0.5);
    }
    EXPECT_EQ(shown(*day->stepsDistanceView()->stepsValue()), "12,345");
    m_env.advance(2);
    // The saved sample holds only steps, so the half-full move ring is the summary given before
    // the page went to the background, shown again.
    EXPECT_DOUBLE_EQ(day->ringsVC()->displayedPercentages()[2], 0.5);
}

TEST_F(DayPageTest, WorkoutsOfTheDayOnly)
{
    useStore();
    auto at = [](Date start) {
        auto made = std::make_shared<Workout>();
        made->activityType = WorkoutActivityType::kRunning;
        made->startDate = start;
        made->endDate = Date { start.seconds + 1800 };
        made->duration = 1800;
        made->sourceName = "Watch";
        return made;
    };
    // One run on the day before, two on the day, one on the day after: only the middle two may
    // become rows.
    ASSERT_TRUE(m_store->saveObjectsAndWait(
        { at(utc(2026, 3, 9, 7)), at(utc(2026, 3, 10, 7)), at(utc(2026, 3, 10, 18)), at(utc(2026, 3, 11, 7)) }));
    auto page = ActivityDayViewController::createWithDateModel(utc(2026, 3, 10, 12), FitnessModel::create());
    auto day = page->dayView();
    for (int i = 0; i < 6; ++i) {
        m_store->waitUntilIdle();
        m_env.advance(0.5);
    }
    ASSERT_TRUE(day->workoutDetailView());
    EXPECT_EQ(day->workoutDetailView()->rowViews().size(), 2u);
}

TEST_F(DayPageTest, ContentStartsUnderATranslucentBarAndEndsAboveTheTabs)
{
    struct Case {
        const char* name;
        bool translucent;
        bool insets;
    } cases[] = { { "translucent bar", true, true }, { "opaque bar", false, false } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window, page and bars for each case, so no inset carries over from the one before.
        auto window = std::make_shared<Window>(Rect(0, 0, 375, 667));
        auto page = ActivityDayViewController::createWithDateModel(utc(2026, 3, 10, 12), FitnessModel::create());
        auto nav = NavigationController::createWithRootViewController(page);
        nav->navigationBar()->setTranslucent(c.translucent);
        auto tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({ std::static_pointer_cast<ViewController>(nav) });
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        m_env.runUntilIdle();
        // Called directly once the bars have their frames, because the page works out its insets
        // from them here.
        page->viewWillLayoutSubviews();
        auto scroll = std::static_pointer_cast<ScrollView>(page->view());
        EdgeInsets insets = scroll->contentInset();
        if (c.insets) {
            EXPECT_DOUBLE_EQ(insets.top, nav->navigationBar()->frame().maxY());
            EXPECT_DOUBLE_EQ(insets.bottom, tabs->tabBar()->frame().size.height);
            // An offset of minus the top inset puts the start of the content just below the bar
            // instead of behind it.
            EXPECT_DOUBLE_EQ(scroll->contentOffset().y, -insets.top);
        } else {
            EXPECT_EQ(insets, EdgeInsets {});
        }
        // Holds for both bars: insets move the content but do not change its size.
        EXPECT_EQ(scroll->contentSize(), page->dayView()->frame().size);
    }
}
