/*
 * Builds the app's window and tabs and decides at launch whether to show them at once or behind a
 * loading view. The tabs are the root from the start; the loading view only covers them until a
 * move goal is found in the store. The query's answer returns to the main queue, where it brings
 * up the splash message or fills the history stack and reveals the tabs. Background and foreground
 * events either repeat that check or refresh the calendar, depending on whether the loading view
 * is still in the window.
 */
#include "activity/app/FitnessAppDelegate.h"

#include "activity/achievements/AchievementsViewController.h"
#include "activity/app/FitnessAnimations.h"
#include "activity/data/FitnessDayViewCache.h"
#include "activity/data/FitnessThreeRingCache.h"
#include "activity/day/DayPagingViewController.h"
#include "activity/month/MonthViewController.h"
#include "activity/navigation/FitnessNavigationController.h"
#include "activity/navigation/PaletteViewController.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ActivityRingsKit/ActivityNavigationController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"

using namespace vyra;

VYRA_REGISTER_CLASS(FitnessAppDelegate);

namespace {

const Color kWindowTint = Color::rgb(1.0, 19.0 / 255, 83.0 / 255);

// Gives an empty string when no main bundle is set, so the tabs can still be built without
// resources.
std::string localized(const char* key)
{
    auto bundle = ResourceBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, "", "Localizable") : std::string();
}

ImagePtr bundleImage(const char* name)
{
    auto bundle = ResourceBundle::mainBundle();
    return bundle ? Image::named(name, bundle->bundlePath()) : nullptr;
}

}

bool FitnessAppDelegate::applicationDidFinishLaunchingWithOptions(Application& application, const Dictionary&)
{
    m_window = std::make_shared<Window>(Screen::mainScreen().bounds());
    m_window->setBackgroundColor(Color::black());
    application.setStatusBarStyle(StatusBarStyle::LightContent);
    // The store and the window must both exist before the tabs are built: the caches take the
    // store, and the tab bar's hairline takes the window's width.
    m_healthStore = HealthRecordStore::create();
    m_window->setRootViewController(tabBarControllerForDayView());
    // The bar's items take the window's tint once the bar is in the window.
    m_tabBarController->tabBar()->refresh();

    // Set once an earlier check has found data. This path makes no loading view, so the reveal
    // only scales the tabs.
    if (PrefsDomainStore::standard()->boolForKey(kFitnessShouldSkipSplashScreenKey)) {
        m_window->makeKeyAndVisible();
        loadNavigationView();
        return true;
    }
    m_loadingView = LoadingView::create(m_window->frame());
    m_window->makeKeyAndVisible();
    m_window->addSubview(m_loadingView);
    m_loadingView->showLoadingIndicator();
    // Comes last, because its answer may need the loading view to show the splash message.
    checkDataAndLoadSplashViewOrNavigationView();
    return true;
}

std::shared_ptr<FitnessTabBarController> FitnessAppDelegate::tabBarControllerForDayView()
{
    // Both caches get the store before any controller that could read from them is created.
    FitnessThreeRingCache::setHealthStore(m_healthStore);
    FitnessDayViewCache::setHealthStore(m_healthStore);
    m_fitnessModel = FitnessModel::create();

    // The history stack stays empty until the first-run check passes.
    m_monthVC = MonthViewController::createWithModel(m_fitnessModel);
    m_navController = FitnessNavigationController::createWithModel(m_fitnessModel);
    m_achievementsNavController = ActivityNavigationController::create(AchievementsViewController::create());
    m_navController->setTabBarItem(
        std::make_shared<TabBarItem>(localized("HISTORY"), bundleImage("Fitness_Activity_50x50"), nullptr));
    m_achievementsNavController->setTabBarItem(
        std::make_shared<TabBarItem>(localized("ACHIEVEMENTS"), bundleImage("achievements"), nullptr));
    // The list copies the shared pointers, so the changes reach the same two controllers.
    for (auto& nav : { m_navController, m_achievementsNavController }) {
        nav->navigationBar()->setBarStyle(BarStyle::Black);
        nav->navigationBar()->setTranslucent(true);
        nav->view()->setBackgroundColor(Color::black());
    }

    m_tabBarController = std::make_shared<FitnessTabBarController>();
    auto tabBar = m_tabBarController->tabBar();
    tabBar->setBarStyle(BarStyle::Black);
    tabBar->setTranslucent(true);
    auto hairline = Layer::create();
    // A line half a point high along the bar's top edge, as wide as the window is now.
    hairline->setFrame({ 0, 0, m_window->frame().width(), 0.5 });
    hairline->setBackgroundColor(Color::white(0.3, 1.0));
    tabBar->layer()->addSublayer(hairline);
    m_tabBarController->setViewControllers({ m_navController, m_achievementsNavController });
    m_window->setTintColor(kWindowTint);
    return m_tabBarController;
}

void FitnessAppDelegate::checkDataAndLoadSplashViewOrNavigationView()
{
    // Keeps a return to the foreground from starting a second query, and ends the checks once
    // history is showing.
    if (m_checkRunning || m_reachedHistory)
        return;
    m_checkRunning = true;
    // The query may finish after the delegate is gone, so it must not keep it alive.
    std::weak_ptr<FitnessAppDelegate> weak = std::static_pointer_cast<FitnessAppDelegate>(shared_from_this());
    m_healthStore->executeQuery(AnchoredQuery::create(
        HealthType::kMoveGoal, nullptr, 0, 1, [weak](auto&, Result<AnchoredQuery::Answer> answer) {
            // A failed query counts as no data: the splash stays and the next return to the
            // foreground asks again.
            bool hasData = answer && !answer->samples.empty();
            // The flags and views are touched only on the main queue, whichever queue the answer
            // arrives on.
            TaskQueues::main()->async([weak, hasData] {
                if (auto self = weak.lock())
                    self->answerCheck(hasData);
            });
        }));
}

void FitnessAppDelegate::answerCheck(bool hasData)
{
    // Cleared before either return below, so that a later check can start.
    m_checkRunning = false;
    if (m_reachedHistory)
        return;
    if (!hasData) {
        m_loadingView->showSplashMessageAnimated();
        return;
    }
    (void)PrefsDomainStore::standard()->setBoolForKey(true, kFitnessShouldSkipSplashScreenKey);
    // The result of saving the preference is ignored: if it was not stored, the next launch simply
    // runs the check again.
    loadNavigationView();
}

bool FitnessAppDelegate::isOnSplashScreen() const
{
    // The loading view's pointer is kept after it is removed, so being in the window is what
    // decides.
    return m_loadingView && m_window && m_loadingView->window() == m_window;
}

void FitnessAppDelegate::loadNavigationView()
{
    if (m_reachedHistory)
        return;
    // Set before the stack is filled, so a second call cannot rebuild it.
    m_reachedHistory = true;
    // Today's page, with the month calendar one level back.
    m_navController->setViewControllers({ m_monthVC, DayPagingViewController::createWithModel(m_fitnessModel) }, false);
    auto tabView = m_tabBarController->view();
    auto loading = isOnSplashScreen() ? m_loadingView : nullptr;
    // The tabs grow from 0.9 to full size over half a second while the loading view, if there is
    // one, fades out over the same time.
    FitnessAnimations::animateScale(tabView, kRevealStartScale, 1, kRevealDuration);
    if (!loading)
        return;
    FitnessAnimations::animateOpacity(loading, loading->alpha(), 0, kRevealDuration);
    // The closure holds the loading view until the fade has run, and then takes it out of the
    // window.
    TaskQueues::main()->asyncAfter(kRevealDuration, [loading] { loading->removeFromSuperview(); });
}

void FitnessAppDelegate::applicationDidEnterBackground(Application&)
{
    if (isOnSplashScreen()) {
        m_loadingView->showLoadingIndicator();
        return;
    }
    // Only marks the calendar as stale; the refresh itself waits until the app returns.
    if (m_monthVC)
        m_monthVC->setNeedsRefreshedData(true);
}

void FitnessAppDelegate::applicationWillEnterForeground(Application&)
{
    if (isOnSplashScreen()) {
        // A move goal may have been recorded in the meantime, which would let the app leave the
        // splash.
        checkDataAndLoadSplashViewOrNavigationView();
        return;
    }
    // The week palette's rings may have changed while away.
    auto history = std::dynamic_pointer_cast<FitnessNavigationController>(m_navController);
    // The controller is stored by its base type, hence the cast, and the palette may not exist
    // yet.
    if (m_reachedHistory && history && history->paletteVC())
        history->paletteVC()->paletteScrollVC()->refreshData();
    // The day pages on top: the calendar refreshes when it shows again.
    if (m_monthVC && m_navController && m_navController->topViewController() == m_monthVC) {
        // A visible calendar is refreshed now and its mark cleared. Under a day page the mark
        // stays set for later.
        m_monthVC->scrollVC()->refreshData();
        m_monthVC->setNeedsRefreshedData(false);
    }
}

bool FitnessAppDelegate::applicationContinueUserActivity(Application&, const UserActivity& activity)
{
    // Both kinds lead to tab 0, the history. Other activities leave the tab alone but still report
    // true.
    if (activity.activityType == kActivityRingsHandoffActivityViewType
        || activity.activityType == kActivityRingsHandoffGlanceType)
        m_tabBarController->setSelectedIndex(0);
    return true;
}

const std::shared_ptr<FitnessScriptedRuns>& FitnessAppDelegate::scriptedRuns()
{
    // Made on first use, because shared_from_this() works only once a shared pointer owns the
    // delegate.
    if (!m_scriptedRuns)
        m_scriptedRuns
            = std::make_shared<FitnessScriptedRuns>(std::static_pointer_cast<FitnessAppDelegate>(shared_from_this()));
    return m_scriptedRuns;
}

bool FitnessAppDelegate::applicationRunTestOptions(Application&, const std::string& name, const Dictionary& options)
{
    return scriptedRuns()->runTestOptions(name, options);
}
