#pragma once

#include "activity/data/FitnessDayViewCache.h"
#include "platform/foundation/Object.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/ScrollView.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

class FitnessAppDelegate;
class FitnessModel;
class FitnessMonthRunTarget;

// The app's five scripted performance runs: one day's data, a week's data, scrolling the month calendar,
// swiping it into the week palette and back, and paging back through the day pages. A run reports started,
// then finished or failed, through the application; while one runs the week cache bypasses its memory.
//
// Every start resets the run's counters, so a second run in the same process measures afresh. Options that
// could not end a run (a number missing or not finite, an increment of 0, iterations below 1) report failed
// and answer NO, as does a month run without a month screen to reach.
class FitnessScriptedRuns : public vyra::Object {
public:
    static constexpr const char* kOneDayViewDataGathering = "oneDayViewDataGathering";
    static constexpr const char* kWeekViewDataGathering = "weekViewDataGathering";
    static constexpr const char* kMonthViewScrolling = "monthViewScrolling";
    static constexpr const char* kMonthViewHorizontalSwiping = "monthViewHorizontalSwiping";
    static constexpr const char* kDayViewPaging = "dayViewPaging";
    static constexpr const char* kFailedToNavigate = "Failed to navigate to month view";
    // The frame-driven runs begin this long after they reached their screen.
    static constexpr double kScreenDelay = 2;

    explicit FitnessScriptedRuns(std::weak_ptr<FitnessAppDelegate> delegate);
    ~FitnessScriptedRuns() override;
    std::string className() const override { return "FitnessScriptedRuns"; }

    // YES when the named run started.
    bool runTestOptions(const std::string& name, const vyra::Dictionary& options);
    bool isRunning() const { return m_running; }
    // The day cache of the one-day run, kept until that run ends.
    const std::shared_ptr<FitnessDayViewCache>& dayCache() const { return m_dayCache; }

    // The frame-driven bodies, on whatever the month screen hands them.
    void beginScrolling(std::shared_ptr<vyra::ScrollView> scrollView);
    void beginSwiping(std::function<void(float)> transitionPercent);

private:
    void reset();
    void started();
    void finished();
    void failed(const std::string& message);
    void blockDidComplete(const std::string& token);
    vyra::Date weekStartForDate(vyra::Date date) const;
    std::shared_ptr<vyra::ViewController> goToMonthView();
    std::shared_ptr<vyra::ViewController> goToDayView();
    void setModelToPreviousDay();
    std::shared_ptr<FitnessModel> model() const;

    void testOneDayViewDataGathering();
    void testWeekViewDataGathering();
    bool testMonthViewScrolling();
    bool testMonthViewHorizontalSwiping();
    bool testDayViewPaging();
    void incrementForScrollTest();
    void updateForMonthViewSwipeTest();
    void dayPagingScrollSettled();
    // Goes to the month screen; there, after kScreenDelay, begins the run on it. Without one the run fails.
    bool afterReachingMonthView(std::function<void(const std::shared_ptr<FitnessMonthRunTarget>&)> begin);
    void startFrames(void (FitnessScriptedRuns::*step)());
    void stopFrames();

    std::weak_ptr<FitnessAppDelegate> m_delegate;
    std::string m_name;
    vyra::Calendar m_calendar;
    bool m_running = false;
    std::set<std::string> m_pending;
    std::shared_ptr<FitnessDayViewCache> m_dayCache;
    double m_scrollIncrement = 0;
    double m_totalScrollDistance = 0;
    double m_scrolled = 0;
    double m_percentageIncrement = 0;
    int64_t m_iterations = 0;
    double m_swipePosition = 0;
    int64_t m_directionChanges = 0;
    int64_t m_settleCount = 0;
    std::shared_ptr<vyra::ScrollView> m_scrollView;
    std::function<void(float)> m_transitionPercent;
    std::shared_ptr<vyra::DisplayLink> m_frames;
    vyra::EventCenter::TokenPtr m_settled;
    uint64_t m_generation = 0;
};
