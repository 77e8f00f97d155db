/*
 * Runs one day's page from two sources. The day cache hands charts, totals, workouts and
 * achievements to the panels through callbacks, while the ring summary arrives in a notification
 * after the week has been requested. Loading the view builds the panels and then requests the
 * data; going to the background drops the day cache, and becoming active builds a new one and
 * requests the day's data again. Each layout pass measures the day view and gives the scroll view
 * that size as its content.
 */
#include "activity/day/ActivityDayViewController.h"

#include "activity/app/FitnessModel.h"
#include "activity/data/FitnessThreeRingCache.h"
#include "activity/day/ActivityDayView.h"
#include "activity/day/AwardsView.h"
#include "activity/day/ExerciseDetailView.h"
#include "activity/day/MoveDetailView.h"
#include "activity/day/StandDetailView.h"
#include "activity/day/StepsDistanceView.h"
#include "activity/day/WorkoutTableViewController.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/Application.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"

#include <cstdint>

using namespace vyra;

ActivityDayViewController::ActivityDayViewController(Date date, std::shared_ptr<FitnessModel> model)
    : m_model(std::move(model))
    , m_date(date)
{
    Calendar calendar = Calendar::current();
    auto store = FitnessDayViewCache::healthStore();
    // This date identifies the week: viewDidLoad requests the week by it, and activityCacheUpdated
    // ignores a notification whose start date is not equal to it in seconds. Without a health
    // store the start of the day itself takes its place.
    m_weekStartDate = store ? store->startOfFitnessWeekBeforeDate(date, calendar) : calendar.startOfDay(date);
    m_cache = FitnessDayViewCache::createWithDate(date);
    setAutomaticallyAdjustsScrollViewInsets(false);
}

std::shared_ptr<ActivityDayViewController> ActivityDayViewController::createWithDateModel(
    Date date, std::shared_ptr<FitnessModel> model)
{
    auto controller = std::make_shared<ActivityDayViewController>(date, std::move(model));
    // Observing waits until make_shared has returned, because sharedAs and shared_from_this need
    // an owning shared pointer, which does not exist yet inside the constructor.
    controller->observe();
    return controller;
}

ActivityDayViewController::~ActivityDayViewController()
{
    EventCenter::defaultCenter().removeObserver(this);
}

void ActivityDayViewController::observe()
{
    auto& center = EventCenter::defaultCenter();
    std::weak_ptr<ActivityDayViewController> weak = sharedAs<ActivityDayViewController>();
    // Wraps the handlers that need nothing from the notification. The closure holds only a weak
    // pointer, so it does not keep the page alive, and the lock keeps the page alive for the
    // length of the call.
    auto on = [&](const char* name, void (ActivityDayViewController::*handler)()) {
        center.addObserver(shared_from_this(), name, [weak, handler](const Notification&) {
            if (auto self = weak.lock())
                ((*self).*handler)();
        });
    };
    on(kApplicationDidEnterBackgroundNotification, &ActivityDayViewController::didEnterBackground);
    on(kApplicationDidBecomeActiveNotification, &ActivityDayViewController::didBecomeActive);
    on(kFitnessAchievementsUpdatedNotification, &ActivityDayViewController::reloadAchievements);
    center.addObserver(shared_from_this(), kFitnessActivityCacheUpdatedNotification, [weak](const Notification& n) {
        if (auto self = weak.lock())
            self->activityCacheUpdated(n);
    });
    center.addObserver(shared_from_this(), kFitnessTodayChangedNotification, [weak](const Notification&) {
        auto self = weak.lock();
        if (!self || !self->m_dayView)
            return;
        self->m_dayView->updateDateTitleTextWithCurrentDate();
        self->m_dayView->setNeedsLayout();
    });
}

// Forces the view to load, so a caller gets the panels even before the page is shown. The handlers
// below test m_dayView instead, so a notification does not load the view early.
std::shared_ptr<ActivityDayView> ActivityDayViewController::dayView()
{
    loadViewIfNeeded();
    return m_dayView;
}

void ActivityDayViewController::loadView()
{
    m_scrollView = std::make_shared<ScrollView>();
    m_scrollView->setBackgroundColor(Color::black());
    m_scrollView->setAlwaysBounceVertical(true);
    m_scrollView->panGestureRecognizer();
    m_dayView = std::make_shared<ActivityDayView>(m_date);
    m_scrollView->addSubview(m_dayView);
    addChildViewController(m_dayView->ringsVC());
    // Seen through their common base, the three panels can share one loop that adopts each ring
    // icon's controller. Raw pointers are enough here because the day view holds the panels.
    for (DetailView* panel : { static_cast<DetailView*>(m_dayView->moveDetailView().get()),
             static_cast<DetailView*>(m_dayView->exerciseDetailView().get()),
             static_cast<DetailView*>(m_dayView->standDetailView().get()) })
        addChildViewController(panel->ringIconVC());
    setView(m_scrollView);
}

void ActivityDayViewController::viewDidLoad()
{
    // Nothing is returned here; the day's summary reaches the rings later through
    // activityCacheUpdated.
    FitnessThreeRingCache::loadWeekFromStartDate(m_weekStartDate);
    loadDataOnView();
}

void ActivityDayViewController::loadDataOnView()
{
    // The cache is null between going to the background and becoming active again; didBecomeActive
    // then repeats this load with a new cache.
    if (!m_cache)
        return;
    std::weak_ptr<ActivityDayView> weakView = m_dayView;
    std::weak_ptr<ActivityDayViewController> weakSelf = sharedAs<ActivityDayViewController>();
    // This callback needs both objects: the view to fill and the controller as the delegate for
    // workout taps. If either is gone, the list is dropped.
    m_cache->workouts([weakView, weakSelf](WorkoutList workouts) {
        auto view = weakView.lock();
        auto self = weakSelf.lock();
        if (view && self)
            view->updateWithWorkoutsFrom(workouts, std::static_pointer_cast<WorkoutDetailViewDelegate>(self));
    });
    auto move = m_dayView->moveDetailView();
    auto exercise = m_dayView->exerciseDetailView();
    auto stand = m_dayView->standDetailView();
    auto steps = m_dayView->stepsDistanceView();
    // The callbacks from here on capture just the panel they fill, so a late answer still has a
    // live panel to write to without holding this controller.
    m_cache->bmr([move](double bmr) { move->setBmrkCalPerSecond(bmr); });
    m_cache->moveChart([move](StatisticsCollection chart) { move->setCaloriesChartData(chart); });
    // The cast cuts off the fraction, so 29.9 minutes count as 29.
    m_cache->activeTime([exercise](double minutes) { exercise->setActiveMinutes(static_cast<int64_t>(minutes)); });
    m_cache->exerciseChart([exercise](StatisticsCollection chart) { exercise->setBriskMinutesChartData(chart); });
    m_cache->standChartAndIdleHours([stand](double idle, std::vector<HourlyStandInfo::Hour> hours) {
        stand->setTotalIdleHoursHourlySedentaryInfo(idle, hours);
    });
    m_cache->steps([steps](double count) { steps->setStepCount(count); });
    m_cache->distance([steps](double metres) { steps->setDistance(metres); });
    reloadAchievements();
}

void ActivityDayViewController::reloadAchievements()
{
    if (!m_cache || !m_dayView)
        return;
    std::weak_ptr<ActivityDayViewController> weak = sharedAs<ActivityDayViewController>();
    m_cache->achievementsInCalendar(Calendar::current(), [weak](auto achievements) {
        // The views are touched in a task on the main queue. The weak pointer is locked only when
        // that task runs, since the page may have gone in the meantime.
        TaskQueues::main()->async([weak, achievements = std::move(achievements)] {
            auto self = weak.lock();
            if (!self || !self->m_dayView)
                return;
            auto awards = self->m_dayView->awardsView();
            awards->setAchievements(achievements);
            awards->setHidden(achievements.empty());
            self->m_dayView->setNeedsLayout();
            // Showing or hiding the awards row changes the day view's height, so the outer view
            // needs a pass too: viewWillLayoutSubviews is where the frame and content size are
            // worked out again.
            if (self->isViewLoaded())
                self->view()->setNeedsLayout();
        });
    });
}

void ActivityDayViewController::activityCacheUpdated(const Notification& notification)
{
    auto start = notification.userInfo.find("startDate");
    if (start == notification.userInfo.end() || !start->second.ifDate()
        || start->second.ifDate()->seconds != m_weekStartDate.seconds)
        return;
    // Summaries are matched by year, month and day numbers, so the calendar is fixed rather than
    // taken from the user: a Buddhist calendar would give 2567 for 2024 and nothing would match.
    Calendar gregorian(CalendarIdentifier::Gregorian, TimeZone::local());
    auto day = gregorian.components(m_date);
    for (auto& summary : FitnessThreeRingCache::slotsFromUserInfo(notification.userInfo)) {
        if (!summary)
            continue;
        if (summary->year == day.year && summary->month == day.month && summary->day == day.day)
            loadRingView(summary);
    }
}

void ActivityDayViewController::loadRingView(const std::shared_ptr<const DailyActivitySummary>& summary)
{
    if (!m_dayView)
        return;
    // Written as a negated test so that NaN, like zero and negative delays, takes the immediate
    // path without animation.
    if (!(m_delayBeforeRingAnimation > 0)) {
        m_dayView->setRingDataAnimated(summary, false);
        return;
    }
    // The delay is cut to whole nanoseconds and turned back into seconds: 0.25 becomes 250000000
    // and then 0.25 again. The task holds the controller strongly, so m_dayView is still there
    // when it runs.
    auto nanoseconds = static_cast<int64_t>(m_delayBeforeRingAnimation * 1000000000.0);
    auto self = sharedAs<ActivityDayViewController>();
    TaskQueues::main()->asyncAfter(static_cast<double>(nanoseconds) / 1e9,
        [self, summary] { self->m_dayView->setRingDataAnimated(summary, true); });
}

void ActivityDayViewController::didEnterBackground()
{
    if (m_dayView)
        m_dayView->setRingsToZero();
    // The null cache also tells didBecomeActive that a reload is due.
    m_cache = nullptr;
}

void ActivityDayViewController::didBecomeActive()
{
    if (!m_dayView)
        return;
    // The rings run on every activation, but a cache that is still present means the app did not
    // pass through the background handler, so its data is kept.
    m_dayView->animateRingsToCurrentValues();
    if (m_cache)
        return;
    m_cache = FitnessDayViewCache::createWithDate(m_date);
    loadDataOnView();
}

void ActivityDayViewController::viewWillLayoutSubviews()
{
    if (!m_scrollView)
        return;
    Size size = m_dayView->sizeThatFits(m_scrollView->frame().size);
    m_dayView->setFrame({ 0, 0, size.width, size.height });
    m_scrollView->setContentSize(size);
    auto nav = navigationController();
    if (!nav || !nav->navigationBar()->isTranslucent())
        return;
    EdgeInsets insets;
    insets.top = nav->navigationBar()->frame().maxY() + nav->attachedPalettesHeight();
    if (auto tabs = tabBarController())
        insets.bottom = tabs->tabBar()->frame().size.height;
    // The offset is reset only when the insets change; doing it on each layout pass would throw a
    // scrolled page back to the top. With a bar ending at 64 and palettes 50 high, the top inset
    // is 114 and the content starts at offset -114.
    if (insets != m_scrollView->contentInset()) {
        m_scrollView->setContentInset(insets);
        m_scrollView->setContentOffset({ 0, -insets.top });
    }
    m_scrollView->setScrollIndicatorInsets(insets);
}

unsigned ActivityDayViewController::supportedInterfaceOrientations() const
{
    return InterfaceOrientationMask::kPortrait;
}

// Reached through the delegate handed over with the workouts in loadDataOnView. Without a
// navigation controller the table is built but not shown.
void ActivityDayViewController::workoutSelectedFormattedGoalDetails(
    const std::shared_ptr<const Workout>& workout, const WorkoutGoalDetail& details)
{
    auto table = WorkoutTableViewController::createWithWorkoutGoalInfo(workout, details);
    table->setEdgesForExtendedLayout(0);
    if (auto nav = navigationController())
        nav->pushViewController(table, true);
}
