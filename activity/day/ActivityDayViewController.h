#pragma once

#include "activity/data/FitnessDayViewCache.h"
#include "activity/day/WorkoutDetailView.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

class ActivityDayView;
class FitnessModel;

// The page of one day: a scroll view over its day view, fed by its own day cache and the week cache's
// summaries. Going to the background zeroes the rings and drops the cache; coming back reloads everything
// through a new one.
class ActivityDayViewController : public vyra::ViewController, public WorkoutDetailViewDelegate {
public:
    static std::shared_ptr<ActivityDayViewController> createWithDateModel(
        vyra::Date date, std::shared_ptr<FitnessModel> model);
    ActivityDayViewController(vyra::Date date, std::shared_ptr<FitnessModel> model);
    ~ActivityDayViewController() override;
    std::string className() const override { return "ActivityDayViewController"; }

    vyra::Date date() const { return m_date; }
    vyra::Date weekStartDate() const { return m_weekStartDate; }
    float delayBeforeRingAnimation() const { return m_delayBeforeRingAnimation; }
    void setDelayBeforeRingAnimation(float seconds) { m_delayBeforeRingAnimation = seconds; }
    const std::shared_ptr<FitnessDayViewCache>& cache() const { return m_cache; }
    std::shared_ptr<ActivityDayView> dayView();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    unsigned supportedInterfaceOrientations() const override;

    void workoutSelectedFormattedGoalDetails(
        const std::shared_ptr<const vyra::Workout>& workout, const WorkoutGoalDetail& details) override;
    void loadRingView(const std::shared_ptr<const vyra::DailyActivitySummary>& summary);

private:
    void observe();
    void loadDataOnView();
    void reloadAchievements();
    void activityCacheUpdated(const vyra::Notification& notification);
    void didEnterBackground();
    void didBecomeActive();

    std::shared_ptr<vyra::ScrollView> m_scrollView;
    std::shared_ptr<ActivityDayView> m_dayView;
    vyra::Date m_weekStartDate;
    std::shared_ptr<FitnessModel> m_model;
    std::shared_ptr<FitnessDayViewCache> m_cache;
    vyra::Date m_date;
    float m_delayBeforeRingAnimation = 0;
};
