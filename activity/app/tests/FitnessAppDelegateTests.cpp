/*
 * Launches the whole app in the test process and checks what its delegate shows: spinner, splash
 * or tabs, then the bars, hand-off and the refresh on return to the foreground. The tests fill or
 * empty a HealthRecordStore, launch, and alternate store work with the main loop before they look
 * at the delegate. A stored move goal leads to History and sets a preference that lets the next
 * launch skip the check; without one the splash appears. Animations are caught part-way by
 * advancing the environment's time.
 */
#include "activity/app/FitnessAppDelegate.h"
#include "activity/data/FitnessThreeRingCache.h"
#include "activity/month/MonthViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ActivityRingsKit/ActivityNavigationController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TabBar.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Members are destroyed in reverse order, so the task environment and the root outlive the store
// and the app created while they were in place.
class FitnessAppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The main bundle belongs to the process, so the old one is kept for TearDown to put back.
        m_previousBundle = ResourceBundle::mainBundle();
        ResourceBundle::setMainBundle(ResourceBundle::bundleWithHostPath(FITNESS_RESOURCE_DIR));
        m_store = HealthRecordStore::create();
    }
    void TearDown() override
    {
        // Queued work finishes while the app still exists. The second settle below runs whatever
        // terminating queued, before the shared engine is reset.
        settle();
        if (m_app)
            m_app->terminate();
        m_app.reset();
        Application::resetShared();
        settle();
        HealthRecordStore::resetSharedEngine();
        ResourceBundle::setMainBundle(m_previousBundle);
    }
    void settle()
    {
        // A store answer lands on the main loop, and its handler may start another query, so one
        // round would stop in the middle of such a chain.
        for (int i = 0; i < 3; ++i) {
            m_store->waitUntilIdle();
            m_env.runUntilIdle();
        }
    }
    std::shared_ptr<FitnessAppDelegate> launch()
    {
        // A second launch in one test ends the first app and drops the shared instance. Store and
        // preferences stay, which makes it behave like the next launch.
        if (m_app) {
            m_app->terminate();
            Application::resetShared();
        }
        m_app = Application::launch("Application", "FitnessAppDelegate");
        // This is an EXPECT because the ASSERT macros return void and cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(m_app);
        return m_app ? std::dynamic_pointer_cast<FitnessAppDelegate>(m_app->delegate()) : nullptr;
    }
    void addMoveGoal()
    {
        auto goal = std::make_shared<QuantitySample>();
        goal->sampleType = HealthType::kMoveGoal;
        goal->value = 400;
        goal->sourceName = "Watch";
        // A failed ASSERT leaves just this helper; the calling test carries on.
        ASSERT_TRUE(m_store->saveObjectsAndWait({ goal }).ok());
    }

    vyra::testing::TaskEnvironment m_env;
    vyra::testing::ScopedRoot m_root;
    ResourceBundlePtr m_previousBundle;
    HealthRecordStorePtr m_store;
    std::shared_ptr<Application> m_app;
};

}

TEST_F(FitnessAppDelegateTest, AMoveGoalGivesSpinnerThenTabsAndTheNextLaunchSkipsTheCheck)
{
    addMoveGoal();
    // Counting restarts here, so the single move goal query expected below belongs to this launch.
    m_store->resetQueryCount();
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    // Nothing has settled since the launch, so the answer is still outstanding and the spinner
    // must be showing.
    ASSERT_TRUE(delegate->loadingView());
    EXPECT_TRUE(delegate->isOnSplashScreen());
    EXPECT_TRUE(delegate->loadingView()->indicator()->isAnimating());
    settle();
    EXPECT_TRUE(delegate->hasReachedHistory());
    EXPECT_TRUE(PrefsDomainStore::standard()->boolForKey(kFitnessShouldSkipSplashScreenKey));
    // The tabs scale in from 0.9 while the loading view fades, then it leaves the window.
    auto tabLayer = delegate->tabBarController()->view()->layer();
    EXPECT_NEAR(tabLayer->presentationLayer()->transform().a, 0.9, 0.01);
    // This stops inside the scale animation. The further 0.3 seconds make 0.55 in all, by when the
    // loading view must be gone.
    m_env.advance(0.25);
    EXPECT_GT(tabLayer->presentationLayer()->transform().a, 0.9);
    EXPECT_LT(tabLayer->presentationLayer()->transform().a, 1.0);
    m_env.advance(0.3);
    EXPECT_FALSE(delegate->isOnSplashScreen());
    EXPECT_EQ(m_store->queryCount(HealthType::kMoveGoal), 1);

    // The stored preference must now save the query altogether, hence no loading view and a count
    // of 0.
    m_store->resetQueryCount();
    auto second = launch();
    settle();
    EXPECT_FALSE(second->loadingView());
    EXPECT_TRUE(second->hasReachedHistory());
    EXPECT_EQ(m_store->queryCount(HealthType::kMoveGoal), 0);
}

TEST_F(FitnessAppDelegateTest, AnEmptyStoreOrAFailedQueryGivesTheSplashAndForegroundChecksAgain)
{
    // With 0 failures the query succeeds and finds nothing; with 1 the next move goal query fails.
    // Both must end on the splash.
    struct Case {
        const char* name;
        int failures;
    } cases[] = { { "empty store", 0 }, { "failed query", 1 } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_store->failNextQueries(HealthType::kMoveGoal, c.failures);
        auto delegate = launch();
        // One pass of loop, store and loop brings the answer in. The splash is then examined at
        // the very start of its fade, near opacity 0 and scale 0.9.
        m_env.runUntilIdle();
        m_store->waitUntilIdle();
        m_env.runUntilIdle();
        auto splash = delegate->loadingView()->splashView();
        ASSERT_TRUE(splash);
        EXPECT_TRUE(splash->window());
        EXPECT_FALSE(delegate->loadingView()->indicator()->isAnimating());
        auto layer = splash->layer()->presentationLayer();
        EXPECT_NEAR(layer->opacity(), 0, 0.05);
        EXPECT_NEAR(layer->transform().a, 0.9, 0.01);
        m_env.advance(0.25);
        EXPECT_NEAR(splash->layer()->presentationLayer()->opacity(), 0.5, 0.2);
        m_env.advance(0.3);
        EXPECT_EQ(splash->layer()->presentationLayer()->opacity(), 1);
        EXPECT_EQ(splash->layer()->presentationLayer()->transform().a, 1);
        // No goal was found, so the preference must stay unset or the next launch would skip the
        // check.
        EXPECT_FALSE(PrefsDomainStore::standard()->boolForKey(kFitnessShouldSkipSplashScreenKey));

        m_app->enterBackground();
        EXPECT_FALSE(splash->window()) << "the splash is taken down";
        EXPECT_TRUE(delegate->loadingView()->indicator()->isAnimating());
        addMoveGoal();
        m_app->enterForeground();
        settle();
        EXPECT_TRUE(delegate->hasReachedHistory());
        ASSERT_TRUE(m_store->deleteObjectsAndWait({}).ok());
        // The next case starts on an empty store again.
        ASSERT_TRUE(PrefsDomainStore::standard()->removeObjectForKey(kFitnessShouldSkipSplashScreenKey).ok());
        // The saved goal is fetched so that it can be deleted. The callback fills this local by
        // reference, so settle() has to run before the list is read.
        std::vector<HealthObjectPtr> goals;
        m_store->executeQuery(SampleQuery::create(
            HealthType::kMoveGoal, nullptr, 0, SampleQuery::Sort::None, [&](auto&, auto result) { goals = *result; }));
        settle();
        ASSERT_TRUE(m_store->deleteObjectsAndWait(goals).ok());
    }
}

TEST_F(FitnessAppDelegateTest, OneCheckAtATimeAndNoAnswerAfterHistory)
{
    addMoveGoal();
    m_store->resetQueryCount();
    // The query runs but its answer is held back, which keeps the check in progress for as long as
    // the test needs.
    m_store->setHoldCallbacks(true);
    auto delegate = launch();
    m_store->waitUntilIdle();
    ASSERT_TRUE(delegate->isCheckRunning());
    // The spinner counts as the splash screen: background and foreground must not start a second check.
    m_app->enterBackground();
    m_app->enterForeground();
    m_store->waitUntilIdle();
    EXPECT_EQ(m_store->queryCount(HealthType::kMoveGoal), 1);
    m_store->setHoldCallbacks(false);
    settle();
    EXPECT_TRUE(delegate->hasReachedHistory());

    // A late "data" answer once History is reached builds nothing again.
    auto tabView = delegate->tabBarController()->view();
    // The launch animations must be over first, or their keys would be mistaken for a second build
    // of the tabs.
    m_env.advance(1);
    delegate->checkDataAndLoadSplashViewOrNavigationView();
    settle();
    EXPECT_EQ(tabView->layer()->animationKeys().size(), 0u);
    EXPECT_EQ(m_store->queryCount(HealthType::kMoveGoal), 1);
}

TEST_F(FitnessAppDelegateTest, TabShellBarsTintAndHandOff)
{
    // No move goal is saved, yet the tab shell and its navigation controller must already be
    // built.
    auto delegate = launch();
    settle();
    auto tabs = delegate->tabBarController();
    ASSERT_EQ(tabs->viewControllers().size(), 2u);
    EXPECT_EQ(tabs->viewControllers()[0]->tabBarItem()->title(), "History");
    EXPECT_EQ(tabs->viewControllers()[1]->tabBarItem()->title(), "Achievements");
    EXPECT_TRUE(tabs->viewControllers()[0]->tabBarItem()->image());
    EXPECT_EQ(tabs->tabBar()->barStyle(), BarStyle::Black);
    EXPECT_TRUE(tabs->tabBar()->isTranslucent());
    EXPECT_EQ(delegate->navController()->navigationBar()->barStyle(), BarStyle::Black);
    EXPECT_EQ(delegate->window()->tintColor(), Color::rgb(1.0, 19.0 / 255, 83.0 / 255));
    auto sublayers = tabs->tabBar()->layer()->sublayers();
    ASSERT_FALSE(sublayers.empty());
    // The topmost sublayer is a line half a point high across the full window width, at the bar's
    // upper edge.
    EXPECT_EQ(sublayers.back()->frame(), (Rect { 0, 0, delegate->window()->frame().width(), 0.5 }));
    EXPECT_EQ(tabs->supportedInterfaceOrientations(), tabs->viewControllers()[0]->supportedInterfaceOrientations());

    struct Case {
        const char* type;
        size_t expected;
    } cases[] = { { "com.example.other", 1 }, { kActivityRingsHandoffActivityViewType, 0 },
        { kActivityRingsHandoffGlanceType, 0 } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Starting from the second tab makes a switch visible: the two ring types go to index 0,
        // while an unknown type stays at 1. The delegate answers true for all three.
        tabs->setSelectedIndex(1);
        UserActivity activity;
        activity.activityType = c.type;
        EXPECT_TRUE(delegate->applicationContinueUserActivity(*m_app, activity));
        EXPECT_EQ(tabs->selectedIndex(), c.expected);
    }
}

TEST_F(FitnessAppDelegateTest, HistoryOpensOnTodayOverTheMonthAndTheForegroundRefreshesWhatShows)
{
    addMoveGoal();
    auto delegate = launch();
    settle();
    m_env.advance(1);
    settle();
    ASSERT_TRUE(delegate->hasReachedHistory());
    ASSERT_FALSE(delegate->isOnSplashScreen());
    auto& stack = delegate->navController()->viewControllers();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0], delegate->monthVC());
    EXPECT_EQ(stack[1]->className(), "DayPagingViewController");

    int weeksAsked = 0;
    auto token = EventCenter::defaultCenter().observe(
        kFitnessActivityCacheUpdatedNotification, [&](const Notification&) { ++weeksAsked; });
    // Calls the delegate directly. Entering the background must mark the calendar stale, and the
    // cache queue is drained before settling so that its notifications are counted.
    auto foreground = [&] {
        weeksAsked = 0;
        delegate->applicationDidEnterBackground(*m_app);
        EXPECT_TRUE(delegate->monthVC()->needsRefreshedData());
        delegate->applicationWillEnterForeground(*m_app);
        FitnessThreeRingCache::waitForCacheQueue();
        settle();
    };
    // A day page on top: the palette's three weeks only; the calendar waits until it shows.
    foreground();
    EXPECT_EQ(weeksAsked, 3);
    EXPECT_TRUE(delegate->monthVC()->needsRefreshedData());

    // Once the day page is popped the calendar shows, and it must then load the data it had put
    // off.
    delegate->navController()->popViewControllerAnimated(false);
    settle();
    EXPECT_FALSE(delegate->monthVC()->needsRefreshedData());
    foreground();
    int pastRows = 0;
    // A row counts once its week has begun, the current week included. With five such rows the
    // next check expects 3 + 5 = 8 updates, three of them for the palette.
    for (auto& row : delegate->monthVC()->scrollVC()->weekViews())
        pastRows += row->currentWeekStartDate().seconds <= Clock::currentDate().seconds ? 1 : 0;
    EXPECT_EQ(weeksAsked, 3 + pastRows);
    EXPECT_FALSE(delegate->monthVC()->needsRefreshedData());
    token->remove();
}
