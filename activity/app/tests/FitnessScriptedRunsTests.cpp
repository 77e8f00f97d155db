/*
 * Starts the app's scripted runs by name through Application::runTest and compares the harness
 * events they record: start, end or fail, with the run's name. The fixture fixes the time zone and
 * the wall date, saves a basal sample and sets the skip preference before it launches, so each
 * test begins in History. Tests that watch a month run put FakeMonth under the day pages in place
 * of the calendar. Runs go forward as settle() drains the queues and advances time.
 */
#include "activity/app/FitnessAppDelegate.h"
#include "activity/app/FitnessMonthRunTarget.h"
#include "activity/data/FitnessThreeRingCache.h"
#include "activity/day/DayPagingViewController.h"
#include "activity/navigation/FitnessNavigationController.h"
#include "activity/navigation/PaletteViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBarController.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

using Events = std::vector<std::string>;

// Stands in for the month calendar: a scroll view of weeks and a record of the pan it was given.
class FakeMonth : public ViewController, public FitnessMonthRunTarget {
public:
    // Carries the real calendar's class name, while withoutMonthScreen() recognises it by the
    // FitnessMonthRunTarget interface.
    std::string className() const override { return "MonthViewController"; }
    void loadView() override
    {
        m_scroll = std::make_shared<ScrollView>(Rect { 0, 0, 320, 568 });
        // The content is far taller than the 568-point view, which leaves room to scroll either
        // way from the middle.
        m_scroll->setContentSize({ 320, 100000 });
        setView(m_scroll);
    }
    std::shared_ptr<ScrollView> scriptedRunScrollView() override
    {
        // A run may ask before the screen was ever shown. Without this the scroll view would still
        // be null.
        loadViewIfNeeded();
        return m_scroll;
    }
    void scriptedRunTransitionPercent(float percent) override { percents.push_back(percent); }
    void scriptedRunOpenDate(Date date) override { opened.push_back(date); }

    std::vector<float> percents;
    std::vector<Date> opened;

private:
    std::shared_ptr<ScrollView> m_scroll;
};

class FitnessScriptedRunsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousBundle = ResourceBundle::mainBundle();
        ResourceBundle::setMainBundle(ResourceBundle::bundleWithHostPath(FITNESS_RESOURCE_DIR));
        // With a fixed zone and wall date, day boundaries do not depend on the machine or the hour
        // at which the tests run.
        TimeZone::setDeviceZoneName("UTC");
        Clock::setManualWallDate(Date { 795000000 });
        m_store = HealthRecordStore::create();
        // Today's basal energy, so the day's resting rate is known.
        auto basal = std::make_shared<QuantitySample>();
        basal->sampleType = HealthType::kBasalEnergy;
        basal->startDate = Calendar::current().startOfDay(Clock::currentDate());
        // 86399 seconds after the start is the last second of a 24-hour day, so the sample does
        // not reach into the next one.
        basal->endDate = Date { basal->startDate.seconds + 86399 };
        basal->value = 1650;
        basal->unit = "kcal";
        basal->sourceName = "Watch";
        ASSERT_TRUE(m_store->saveObjectsAndWait({ basal }).ok());
        // This must precede the launch, which would otherwise look for a move goal, find none and
        // stop at the splash.
        ASSERT_TRUE(PrefsDomainStore::standard()->setBoolForKey(true, kFitnessShouldSkipSplashScreenKey).ok());
        m_app = Application::launch("Application", "FitnessAppDelegate");
        ASSERT_TRUE(m_app);
        m_delegate = std::dynamic_pointer_cast<FitnessAppDelegate>(m_app->delegate());
        ASSERT_TRUE(m_delegate);
        settle();
        // Each test compares the complete list of events, so anything recorded during the launch
        // is dropped.
        Application::clearRecordedHarnessEvents();
    }
    void TearDown() override
    {
        settle();
        // The fixture gives up its own reference first, so it does not keep the delegate alive
        // past the app.
        m_delegate.reset();
        if (m_app)
            m_app->terminate();
        m_app.reset();
        Application::resetShared();
        settle();
        HealthRecordStore::resetSharedEngine();
        ResourceBundle::setMainBundle(m_previousBundle);
        TimeZone::setDeviceZoneName("");
        Application::clearRecordedHarnessEvents();
    }
    // Drains store, cache queue and main loop in turn, four times, as each can hand work to the
    // next. With a time given it then advances the clock and drains once more, for work that
    // timers started; the inner call passes 0, so the recursion ends there.
    void settle(double seconds = 0)
    {
        for (int i = 0; i < 4; ++i) {
            m_store->waitUntilIdle();
            FitnessThreeRingCache::waitForCacheQueue();
            m_env.runUntilIdle();
        }
        if (seconds > 0) {
            m_env.advance(seconds);
            settle();
        }
    }
    bool run(const std::string& name, const Dictionary& options = {}) { return m_app->runTest(name, options); }
    Events events() const { return Application::recordedHarnessEvents(); }
    // The history stack as [month, pager].
    // The history stack without the month calendar the shell puts under the day pages.
    std::vector<std::shared_ptr<ViewController>> withoutMonthScreen()
    {
        // This is a copy. The controller's own stack changes when the caller hands the result to
        // setViewControllers.
        auto stack = m_delegate->navController()->viewControllers();
        std::erase_if(stack, [](auto& c) { return std::dynamic_pointer_cast<FitnessMonthRunTarget>(c) != nullptr; });
        return stack;
    }
    std::shared_ptr<FakeMonth> putMonthUnderThePager()
    {
        auto month = std::make_shared<FakeMonth>();
        auto nav = m_delegate->navController();
        auto stack = withoutMonthScreen();
        // The fake goes in at the bottom, so the day pager stays on top as it is after a normal
        // launch.
        stack.insert(stack.begin(), month);
        nav->setViewControllers(stack, false);
        settle();
        return month;
    }
    std::string modelDay() const { return m_delegate->fitnessModel()->currentDate().iso8601().substr(0, 10); }

    vyra::testing::TaskEnvironment m_env;
    vyra::testing::ScopedRoot m_root;
    ResourceBundlePtr m_previousBundle;
    HealthRecordStorePtr m_store;
    std::shared_ptr<Application> m_app;
    std::shared_ptr<FitnessAppDelegate> m_delegate;
};

// Gives the test tables a short way to write option dictionaries inline.
Dictionary options(std::initializer_list<std::pair<const std::string, Value>> entries)
{
    return Dictionary(entries);
}

}

TEST_F(FitnessScriptedRunsTest, AnUnknownRunAnswersNoAndReportsNothing)
{
    EXPECT_FALSE(run("yearViewScrolling"));
    EXPECT_FALSE(run(""));
    // Three seconds is longer than the two-second delay before a scrolling or paging run, so a
    // late start would be noticed.
    settle(3);
    EXPECT_TRUE(events().empty());
}

TEST_F(FitnessScriptedRunsTest, TheOneDayRunKeepsItsCacheUntilAllFourValuesAnswered)
{
    // The start event is recorded before runTest returns; the end event has to wait for the
    // answers.
    ASSERT_TRUE(run(FitnessScriptedRuns::kOneDayViewDataGathering));
    EXPECT_EQ(events(), (Events { "start oneDayViewDataGathering" }));
    // Nothing else holds the cache; the run does, so its answers still come.
    EXPECT_TRUE(m_delegate->scriptedRuns()->dayCache());
    settle(1);
    EXPECT_EQ(events(), (Events { "start oneDayViewDataGathering", "end oneDayViewDataGathering" }));
    EXPECT_FALSE(m_delegate->scriptedRuns()->dayCache());
    EXPECT_FALSE(m_delegate->scriptedRuns()->isRunning());
}

TEST_F(FitnessScriptedRunsTest, DataRunsEndAgainWhenRunTwiceInOneProcess)
{
    // Each name comes twice in a row, so the second run meets whatever the first left in the app
    // and must still reach its end.
    for (const char* name : { FitnessScriptedRuns::kWeekViewDataGathering, FitnessScriptedRuns::kWeekViewDataGathering,
             FitnessScriptedRuns::kOneDayViewDataGathering, FitnessScriptedRuns::kOneDayViewDataGathering }) {
        SCOPED_TRACE(name);
        Application::clearRecordedHarnessEvents();
        ASSERT_TRUE(run(name));
        settle(1);
        EXPECT_EQ(events(), (Events { std::string("start ") + name, std::string("end ") + name }));
    }
}

TEST_F(FitnessScriptedRunsTest, OptionsThatCannotEndARunFailAndAnswerNo)
{
    // With a month screen in place, the month runs can fail here on their options alone.
    putMonthUnderThePager();
    struct Case {
        const char* name;
        const char* run;
        Dictionary options;
    } cases[] = {
        { "scrolling without options", FitnessScriptedRuns::kMonthViewScrolling, {} },
        { "scrolling by 0", FitnessScriptedRuns::kMonthViewScrolling,
            options({ { "scrollIncrement", Value(0.0) }, { "totalScrollDistance", Value(100.0) } }) },
        { "scrolling no distance", FitnessScriptedRuns::kMonthViewScrolling,
            options({ { "scrollIncrement", Value(5.0) } }) },
        { "scrolling a distance of 0", FitnessScriptedRuns::kMonthViewScrolling,
            options({ { "scrollIncrement", Value(5.0) }, { "totalScrollDistance", Value(0.0) } }) },
        { "scrolling by a text", FitnessScriptedRuns::kMonthViewScrolling,
            options({ { "scrollIncrement", Value("5") }, { "totalScrollDistance", Value(100.0) } }) },
        { "swiping by 0", FitnessScriptedRuns::kMonthViewHorizontalSwiping,
            options({ { "percentageIncrement", Value(0.0) }, { "iterations", Value(int64_t(2)) } }) },
        { "swiping backwards", FitnessScriptedRuns::kMonthViewHorizontalSwiping,
            options({ { "percentageIncrement", Value(-0.1) }, { "iterations", Value(int64_t(2)) } }) },
        { "swiping 0 times", FitnessScriptedRuns::kMonthViewHorizontalSwiping,
            options({ { "percentageIncrement", Value(0.1) }, { "iterations", Value(int64_t(0)) } }) },
        { "swiping half a time", FitnessScriptedRuns::kMonthViewHorizontalSwiping,
            options({ { "percentageIncrement", Value(0.1) }, { "iterations", Value(1.5) } }) },
        { "paging without iterations", FitnessScriptedRuns::kDayViewPaging, {} },
        { "paging -1 times", FitnessScriptedRuns::kDayViewPaging, options({ { "iterations", Value(int64_t(-1)) } }) },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Application::clearRecordedHarnessEvents();
        EXPECT_FALSE(run(c.run, c.options));
        settle(5);
        // The options are checked before the run is announced, so no start event comes before the
        // failure.
        EXPECT_EQ(events(), (Events { std::string("fail ") + c.run + ": Invalid options for " + c.run }));
    }
}

TEST_F(FitnessScriptedRunsTest, MonthRunsWithoutAMonthScreenFailToNavigate)
{
    // The day pages remain, but no controller in the stack offers FitnessMonthRunTarget.
    m_delegate->navController()->setViewControllers(withoutMonthScreen(), false);
    settle();
    struct Case {
        const char* run;
        Dictionary options;
    } cases[] = {
        { FitnessScriptedRuns::kMonthViewScrolling,
            options({ { "scrollIncrement", Value(5.0) }, { "totalScrollDistance", Value(100.0) } }) },
        { FitnessScriptedRuns::kMonthViewHorizontalSwiping,
            options({ { "percentageIncrement", Value(0.1) }, { "iterations", Value(int64_t(2)) } }) },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.run);
        Application::clearRecordedHarnessEvents();
        EXPECT_FALSE(run(c.run, c.options));
        // Nothing settles in between: both events are recorded within the call. The start comes
        // first here because the options were valid.
        EXPECT_EQ(events(),
            (Events {
                std::string("start ") + c.run, std::string("fail ") + c.run + ": Failed to navigate to month view" }));
    }
}

TEST_F(FitnessScriptedRunsTest, ScrollingUpwardEndsOnTheAbsoluteDistance)
{
    auto month = putMonthUnderThePager();
    auto scroll = month->scriptedRunScrollView();
    // Starting at 5000 leaves room above, since a negative increment lowers the offset.
    scroll->setContentOffset({ 0, 5000 });
    ASSERT_TRUE(run(FitnessScriptedRuns::kMonthViewScrolling,
        options({ { "scrollIncrement", Value(-7.5) }, { "totalScrollDistance", Value(100.0) } })));
    // The month screen is on top now; the run begins two seconds later.
    EXPECT_EQ(m_delegate->navController()->topViewController(), month);
    // 1.9 and then 0.2 seconds bracket the two-second delay: nothing has been recorded before it,
    // the start event after it.
    settle(1.9);
    EXPECT_TRUE(events().empty());
    settle(0.2);
    EXPECT_EQ(events(), (Events { "start monthViewScrolling" }));
    settle(1);
    EXPECT_EQ(events(), (Events { "start monthViewScrolling", "end monthViewScrolling" }));
    // 14 frames of 7.5 points: the first total of 100 or more.
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 5000 - 14 * 7.5);
    // Thirteen frames make 97.5 points, short of 100, so the fourteenth ends the run at 105 and
    // the offset at 4895. Another second shows that no further frame follows.
    settle(1);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 5000 - 14 * 7.5);
}

TEST_F(FitnessScriptedRunsTest, SwipingTwiceGoesToThePaletteAndBack)
{
    auto month = putMonthUnderThePager();
    ASSERT_TRUE(run(FitnessScriptedRuns::kMonthViewHorizontalSwiping,
        options({ { "percentageIncrement", Value(0.25) }, { "iterations", Value(int64_t(2)) } })));
    settle(4);
    EXPECT_EQ(events(), (Events { "start monthViewHorizontalSwiping", "end monthViewHorizontalSwiping" }));
    // At 0.25 a step, the first iteration climbs to 1 in four steps and the second comes back down
    // to 0. These fractions are exact in binary, so comparing the floats for equality works.
    EXPECT_EQ(month->percents, (std::vector<float> { 0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0 }));
}

TEST_F(FitnessScriptedRunsTest, PagingStepsBackUntilItsSettlesAndAgainInASecondRun)
{
    std::string today = modelDay();
    // The days moved are not simply the iterations: one settle ends one day back, two settles end
    // three days back.
    struct Step {
        const char* name;
        int64_t iterations;
        // Days back from the date the run began on.
        int back;
    } steps[] = { { "one settle", 1, 1 }, { "again in the same process", 1, 1 }, { "two settles", 2, 3 } };
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        Application::clearRecordedHarnessEvents();
        // Read anew for each step, because the model stays on the day where the previous run left
        // it.
        Date began = m_delegate->fitnessModel()->currentDate();
        ASSERT_TRUE(run(FitnessScriptedRuns::kDayViewPaging, options({ { "iterations", Value(step.iterations) } })));
        settle(2.1);
        EXPECT_EQ(events(), (Events { "start dayViewPaging" }));
        // The length of the paging is not fixed in advance, so this polls in half-second steps for
        // up to five seconds and stops at the second event.
        for (int i = 0; i < 10 && events().size() < 2; ++i)
            settle(0.5);
        EXPECT_EQ(events(), (Events { "start dayViewPaging", "end dayViewPaging" }));
        Date expected = Calendar::current().dateByAddingDays(began, -step.back);
        // The whole instant is compared, so paging must keep the time of day as well as reach the
        // right date.
        EXPECT_EQ(m_delegate->fitnessModel()->currentDate(), expected);
        // Gives leftover animation time to finish before the next run begins.
        settle(2);
    }
}

TEST_F(FitnessScriptedRunsTest, PagingFromTheMonthOpensTheModelsDate)
{
    auto month = putMonthUnderThePager();
    // The pager is on top when the run begins, so it has to go back to the month screen first.
    ASSERT_TRUE(run(FitnessScriptedRuns::kDayViewPaging, options({ { "iterations", Value(int64_t(1)) } })));
    // Popped to the month screen, which was asked to open the model's date (the fake opens nothing).
    ASSERT_EQ(month->opened.size(), 1u);
    EXPECT_EQ(month->opened.front(), m_delegate->fitnessModel()->currentDate());
}

TEST_F(FitnessScriptedRunsTest, ReturningToTheForegroundReloadsThePalettesWeeks)
{
    std::vector<Date> requested;
    auto token = EventCenter::defaultCenter().observe(kFitnessActivityCacheUpdatedNotification,
        [&](const Notification& note) { requested.push_back(*note.userInfo.at("startDate").ifDate()); });
    m_app->enterBackground();
    settle();
    // Requests made on the way into the background are dropped, so the list holds just what the
    // return asked for.
    requested.clear();
    m_app->enterForeground();
    settle();
    token->remove();
    auto nav = std::dynamic_pointer_cast<FitnessNavigationController>(m_delegate->navController());
    ASSERT_TRUE(nav && nav->paletteVC());
    // Each palette week must be among the requests. Extra weeks are allowed, as other screens may
    // ask for theirs.
    for (Date week : nav->paletteVC()->paletteScrollVC()->weekStartingDates())
        EXPECT_NE(std::find(requested.begin(), requested.end(), week), requested.end());
}
