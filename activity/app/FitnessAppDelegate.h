#pragma once

#include "activity/app/FitnessModel.h"
#include "activity/app/FitnessScriptedRuns.h"
#include "activity/app/FitnessTabBarController.h"
#include "activity/app/LoadingView.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

class MonthViewController;

inline constexpr const char* kFitnessShouldSkipSplashScreenKey = "FitnessShouldSkipSplashScreen";

// The activity app's delegate: the window, the store, the shared date model, the first-run check between the
// splash message and the history tabs, and the tab shell.
//
// Launch: Checking (spinner) -> Splash (no move goal yet; background brings the spinner back, foreground
// checks again) or -> History (tabs revealed, loading view removed). History is final for the process; one
// check runs at a time and an answer arriving after History is dropped.
class FitnessAppDelegate : public vyra::Object, public vyra::ApplicationDelegate {
public:
    static constexpr double kRevealDuration = 0.5;
    static constexpr double kRevealStartScale = 0.9;

    std::string className() const override { return "FitnessAppDelegate"; }

    bool applicationDidFinishLaunchingWithOptions(vyra::Application&, const vyra::Dictionary&) override;
    void applicationDidEnterBackground(vyra::Application&) override;
    void applicationWillEnterForeground(vyra::Application&) override;
    bool applicationContinueUserActivity(vyra::Application&, const vyra::UserActivity& activity) override;
    // The scripted performance runs (FitnessScriptedRuns).
    bool applicationRunTestOptions(
        vyra::Application&, const std::string& name, const vyra::Dictionary& options) override;
    const std::shared_ptr<FitnessScriptedRuns>& scriptedRuns();

    void checkDataAndLoadSplashViewOrNavigationView();
    bool isOnSplashScreen() const;
    std::shared_ptr<FitnessTabBarController> tabBarControllerForDayView();
    void loadNavigationView();

    const std::shared_ptr<vyra::Window>& window() const { return m_window; }
    const vyra::HealthRecordStorePtr& healthStore() const { return m_healthStore; }
    const std::shared_ptr<LoadingView>& loadingView() const { return m_loadingView; }
    const std::shared_ptr<FitnessModel>& fitnessModel() const { return m_fitnessModel; }
    const std::shared_ptr<FitnessTabBarController>& tabBarController() const { return m_tabBarController; }
    const std::shared_ptr<vyra::NavigationController>& navController() const { return m_navController; }
    const std::shared_ptr<MonthViewController>& monthVC() const { return m_monthVC; }
    bool isCheckRunning() const { return m_checkRunning; }
    bool hasReachedHistory() const { return m_reachedHistory; }

private:
    void answerCheck(bool hasData);

    std::shared_ptr<vyra::Window> m_window;
    vyra::HealthRecordStorePtr m_healthStore;
    std::shared_ptr<LoadingView> m_loadingView;
    std::shared_ptr<FitnessModel> m_fitnessModel;
    std::shared_ptr<MonthViewController> m_monthVC;
    std::shared_ptr<vyra::NavigationController> m_navController;
    std::shared_ptr<vyra::NavigationController> m_achievementsNavController;
    std::shared_ptr<FitnessTabBarController> m_tabBarController;
    std::shared_ptr<FitnessScriptedRuns> m_scriptedRuns;
    bool m_checkRunning = false;
    bool m_reachedHistory = false;
};
