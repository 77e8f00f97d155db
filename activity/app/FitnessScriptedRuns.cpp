/*
 * Carries out one named performance run at a time: the entry point clears the previous run, checks
 * the options and hands over to a test body, which reports a start and later an end. Data runs end
 * when their last pending token is erased, frame runs when a display link step reaches its goal,
 * and the paging run after enough settle notifications. Delayed and queued callbacks remember the
 * generation they were made in and do nothing once a reset has raised it. The runs share one set
 * of counters, so a new run has to begin with that reset.
 */
#include "activity/app/FitnessScriptedRuns.h"

#include "activity/app/FitnessAppDelegate.h"
#include "activity/app/FitnessModel.h"
#include "activity/app/FitnessMonthRunTarget.h"
#include "activity/data/FitnessThreeRingCache.h"
#include "activity/day/DayPagingViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

#include <cmath>

using namespace vyra;

namespace {

// A finite number of the options; none when missing or of another kind.
std::optional<double> number(const Dictionary& options, const char* key)
{
    auto found = options.find(key);
    if (found == options.end() || !found->second.isNumber())
        return std::nullopt;
    double value = found->second.toReal();
    // NaN has to be stopped here: comparisons such as "at most 0" are false for it, so it would
    // pass the callers' range checks.
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A whole number of the options (an integral real counts).
std::optional<int64_t> integer(const Dictionary& options, const char* key)
{
    auto value = number(options, key);
    // A double holds whole numbers exactly up to about 9e15, so this bound keeps the cast exact
    // and within range: 3.0 gives 3, while 2.5 and 1e16 give none.
    if (!value || std::floor(*value) != *value || std::fabs(*value) > 1e15)
        return std::nullopt;
    return static_cast<int64_t>(*value);
}

}

FitnessScriptedRuns::FitnessScriptedRuns(std::weak_ptr<FitnessAppDelegate> delegate)
    : m_delegate(std::move(delegate))
{
}

FitnessScriptedRuns::~FitnessScriptedRuns()
{
    stopFrames();
    if (m_settled)
        m_settled->remove();
    // The cache's flag is set through a static call and does not end with this object, so a run
    // cut short by destruction has to clear it here.
    if (m_running)
        FitnessThreeRingCache::setScriptedRunInProgress(false);
}

std::shared_ptr<FitnessModel> FitnessScriptedRuns::model() const
{
    // Null once the delegate is gone, so callers check the result before using it.
    auto delegate = m_delegate.lock();
    return delegate ? delegate->fitnessModel() : nullptr;
}

void FitnessScriptedRuns::reset()
{
    // What an earlier run left behind ends here: its frames, its observer, its late callbacks.
    stopFrames();
    if (m_settled) {
        m_settled->remove();
        m_settled = nullptr;
    }
    // Timers and data requests already under way are not cancelled; raising the number makes their
    // callbacks see a mismatch and return.
    ++m_generation;
    m_running = false;
    m_pending.clear();
    m_dayCache = nullptr;
    m_scrollIncrement = m_totalScrollDistance = m_scrolled = 0;
    m_percentageIncrement = m_swipePosition = 0;
    m_iterations = m_directionChanges = m_settleCount = 0;
    m_scrollView = nullptr;
    m_transitionPercent = nullptr;
}

bool FitnessScriptedRuns::runTestOptions(const std::string& name, const Dictionary& options)
{
    SystemConsoleLog::logf(LogLevel::Notice, "Fitness", "Running testName: %s", name.c_str());
    reset();
    m_name = name;
    m_calendar = Calendar::current();
    // Bad options report a failure without a start before it, whereas a failed navigation reports
    // the start first.
    auto invalid = [&] {
        failed("Invalid options for " + name);
        return false;
    };
    if (name == kOneDayViewDataGathering) {
        testOneDayViewDataGathering();
        return true;
    }
    if (name == kWeekViewDataGathering) {
        testWeekViewDataGathering();
        return true;
    }
    if (name == kMonthViewScrolling) {
        auto increment = number(options, "scrollIncrement");
        auto distance = number(options, "totalScrollDistance");
        // A negative increment is allowed and scrolls the other way, since progress is compared by
        // its absolute value. The distance itself must be positive.
        if (!increment || *increment == 0 || !distance || *distance <= 0)
            return invalid();
        m_scrollIncrement = *increment;
        m_totalScrollDistance = *distance;
        return testMonthViewScrolling();
    }
    if (name == kMonthViewHorizontalSwiping) {
        auto increment = number(options, "percentageIncrement");
        auto iterations = integer(options, "iterations");
        // The step must be positive because the sweep adds it on the way out and subtracts it on
        // the way back; at 0 or below the position would never reach 1 to turn round.
        if (!increment || *increment <= 0 || !iterations || *iterations < 1)
            return invalid();
        m_percentageIncrement = *increment;
        m_iterations = *iterations;
        return testMonthViewHorizontalSwiping();
    }
    if (name == kDayViewPaging) {
        auto iterations = integer(options, "iterations");
        if (!iterations || *iterations < 1)
            return invalid();
        m_iterations = *iterations;
        return testDayViewPaging();
    }
    // An unknown name reports nothing to the application, but the reset above has already ended
    // any earlier run.
    return false;
}

void FitnessScriptedRuns::started()
{
    m_running = true;
    FitnessThreeRingCache::setScriptedRunInProgress(true);
    Application::startedTest(m_name);
}

void FitnessScriptedRuns::finished()
{
    // A finish with no run in progress is dropped, so the application hears at most one for each
    // start.
    if (!m_running)
        return;
    m_running = false;
    FitnessThreeRingCache::setScriptedRunInProgress(false);
    Application::finishedTest(m_name);
    m_dayCache = nullptr;
}

void FitnessScriptedRuns::failed(const std::string& message)
{
    // Unlike a finish, a failure is reported even when nothing is running, as invalid options are
    // found before the start. The cache flag is touched only if a run had set it.
    if (m_running)
        FitnessThreeRingCache::setScriptedRunInProgress(false);
    m_running = false;
    Application::failedTest(m_name, message);
}

void FitnessScriptedRuns::blockDidComplete(const std::string& token)
{
    // Erasing a token that is already gone gives 0, so a block that answers twice counts once.
    // With "1" and "2" pending, two answers for "2" still leave the run waiting for "1".
    if (m_pending.erase(token) && m_pending.empty())
        finished();
}

Date FitnessScriptedRuns::weekStartForDate(Date date) const
{
    // The calendar's week, Sunday first.
    Date day = m_calendar.startOfDay(date);
    // Sunday is weekday 1, so a Wednesday (4) moves by 1 - 4 = -3 days and a Sunday by 0.
    return m_calendar.dateByAddingDays(day, 1 - m_calendar.components(day).weekday);
}

void FitnessScriptedRuns::testOneDayViewDataGathering()
{
    // The full set is in place before the first request, so an answer that arrives at once cannot
    // empty it while others are still to be asked for.
    m_pending = { "1", "2", "3", "4" };
    started();
    // Kept until the run ends: a cache nobody holds stops its queries and its answers with it.
    m_dayCache = FitnessDayViewCache::createWithDate(Clock::currentDate());
    std::weak_ptr<FitnessScriptedRuns> weak = sharedAs<FitnessScriptedRuns>();
    uint64_t generation = m_generation;
    // Wraps a token in a callback without arguments, which the four differently typed completions
    // below can share. Keeping the bare pointer is enough because the tokens are string literals,
    // which last as long as the program.
    auto done = [weak, generation](const char* token) {
        return [weak, generation, token] {
            auto self = weak.lock();
            if (self && self->m_generation == generation)
                self->blockDidComplete(token);
        };
    };
    auto one = done("1"), two = done("2"), three = done("3"), four = done("4");
    m_dayCache->bmr([one](double) { one(); });
    m_dayCache->moveChart([two](StatisticsCollection) { two(); });
    m_dayCache->activeTime([three](double) { three(); });
    m_dayCache->standChartAndIdleHours([four](double, std::vector<HourlyStandInfo::Hour>) { four(); });
}

void FitnessScriptedRuns::testWeekViewDataGathering()
{
    m_pending = { "1", "2", "3", "4", "5", "6", "7" };
    Date d = m_calendar.startOfDay(weekStartForDate(Clock::currentDate()));
    started();
    std::weak_ptr<FitnessScriptedRuns> weak = sharedAs<FitnessScriptedRuns>();
    uint64_t generation = m_generation;
    // Loops over a copy, because a completion that runs at once erases its token from m_pending
    // and would invalidate an iterator into it.
    for (const auto& token : std::set<std::string>(m_pending)) {
        // The day advances before the request, so the seven loads begin on consecutive days, the
        // first being the day after the week's start.
        d = m_calendar.dateByAddingDays(d, 1);
        FitnessThreeRingCache::loadWeekFromStartDateCompletion(d, [weak, generation, token](WeekSummarySlots) {
            auto self = weak.lock();
            if (self && self->m_generation == generation)
                self->blockDidComplete(token);
        });
    }
}

std::shared_ptr<ViewController> FitnessScriptedRuns::goToMonthView()
{
    auto delegate = m_delegate.lock();
    if (!delegate || !delegate->tabBarController() || !delegate->navController())
        return nullptr;
    delegate->tabBarController()->setSelectedIndex(0);
    auto nav = delegate->navController();
    auto visible = nav->visibleViewController();
    // Pops screens without animation until one that adopts the run interface is visible. When
    // nothing is left to pop, the loop stops and the result may be some other screen, so callers
    // cast it to find out.
    while (visible && !std::dynamic_pointer_cast<FitnessMonthRunTarget>(visible)) {
        if (!nav->popViewControllerAnimated(false))
            break;
        visible = nav->visibleViewController();
    }
    return visible;
}

std::shared_ptr<ViewController> FitnessScriptedRuns::goToDayView()
{
    auto visible = goToMonthView();
    if (!visible)
        return nullptr;
    // The pages open on the model's current date, the day from which the paging run then steps
    // back.
    if (auto month = std::dynamic_pointer_cast<FitnessMonthRunTarget>(visible)) {
        if (auto model = this->model())
            month->scriptedRunOpenDate(model->currentDate());
    }
    auto delegate = m_delegate.lock();
    return delegate ? delegate->navController()->visibleViewController() : nullptr;
}

void FitnessScriptedRuns::setModelToPreviousDay()
{
    auto model = this->model();
    if (!model)
        return;
    // Each call starts from the date the last one left, so two calls go back two days. Using the
    // model's setter makes the change reach observers as a notification, with the app delegate as
    // sender.
    model->setCurrentDateFrom(m_calendar.dateByAddingDays(model->currentDate(), -1), m_delegate.lock());
}

bool FitnessScriptedRuns::afterReachingMonthView(
    std::function<void(const std::shared_ptr<FitnessMonthRunTarget>&)> begin)
{
    auto month = std::dynamic_pointer_cast<FitnessMonthRunTarget>(goToMonthView());
    if (!month) {
        // A failure to navigate is reported as a run that started and then failed, both here and
        // after the delay.
        started();
        failed(kFailedToNavigate);
        return false;
    }
    // Neither the runner nor the screen is kept alive through the delay, so both are looked up
    // again when it ends, and a screen that has gone by then fails the run.
    std::weak_ptr<FitnessScriptedRuns> weak = sharedAs<FitnessScriptedRuns>();
    std::weak_ptr<FitnessMonthRunTarget> weakMonth = month;
    uint64_t generation = m_generation;
    TaskQueues::main()->asyncAfter(kScreenDelay, [weak, weakMonth, generation, begin = std::move(begin)] {
        auto self = weak.lock();
        if (!self || self->m_generation != generation)
            return;
        auto month = weakMonth.lock();
        if (!month) {
            self->started();
            self->failed(kFailedToNavigate);
            return;
        }
        begin(month);
    });
    // True means the run is scheduled; it can still fail once the delay is over.
    return true;
}

bool FitnessScriptedRuns::testMonthViewScrolling()
{
    // Capturing the bare this pointer works because the delayed block calls this function while
    // holding a strong reference to the runner.
    return afterReachingMonthView([this](const std::shared_ptr<FitnessMonthRunTarget>& month) {
        auto scrollView = month->scriptedRunScrollView();
        if (!scrollView) {
            started();
            failed(kFailedToNavigate);
            return;
        }
        beginScrolling(std::move(scrollView));
    });
}

void FitnessScriptedRuns::beginScrolling(std::shared_ptr<ScrollView> scrollView)
{
    m_scrollView = std::move(scrollView);
    m_scrolled = 0;
    started();
    startFrames(&FitnessScriptedRuns::incrementForScrollTest);
}

void FitnessScriptedRuns::incrementForScrollTest()
{
    if (!m_scrollView)
        return;
    // Moves a fixed step per frame, whatever time has passed, so the options alone set the number
    // of frames: an increment of 30 and a distance of 100 take four, at 30, 60, 90 and 120.
    Point offset = m_scrollView->contentOffset();
    offset.y += m_scrollIncrement;
    m_scrollView->setContentOffset(offset);
    m_scrolled += m_scrollIncrement;
    if (std::fabs(m_scrolled) >= m_totalScrollDistance) {
        stopFrames();
        finished();
    }
}

bool FitnessScriptedRuns::testMonthViewHorizontalSwiping()
{
    return afterReachingMonthView([this](const std::shared_ptr<FitnessMonthRunTarget>& month) {
        // The function is stored until the next reset, so a strong capture would keep the month
        // screen alive long after the run.
        std::weak_ptr<FitnessMonthRunTarget> weakMonth = month;
        beginSwiping([weakMonth](float percent) {
            if (auto month = weakMonth.lock())
                month->scriptedRunTransitionPercent(percent);
        });
    });
}

void FitnessScriptedRuns::beginSwiping(std::function<void(float)> transitionPercent)
{
    m_transitionPercent = std::move(transitionPercent);
    m_swipePosition = 0;
    m_directionChanges = 0;
    started();
    startFrames(&FitnessScriptedRuns::updateForMonthViewSwipeTest);
}

void FitnessScriptedRuns::updateForMonthViewSwipeTest()
{
    // An even number of turns moves toward 1 and an odd number back toward 0, with each end
    // clamped. A step of 0.4 gives 0.4, 0.8, 1, 0.6, 0.2, 0: six frames and two turns.
    if (m_directionChanges % 2 == 0) {
        m_swipePosition += m_percentageIncrement;
        if (m_swipePosition >= 1) {
            m_swipePosition = 1;
            ++m_directionChanges;
        }
    } else {
        m_swipePosition -= m_percentageIncrement;
        if (m_swipePosition <= 0) {
            m_swipePosition = 0;
            ++m_directionChanges;
        }
    }
    // The position is passed on before the end check, so the screen also gets the final 0 or 1.
    if (m_transitionPercent)
        m_transitionPercent(static_cast<float>(m_swipePosition));
    // An iteration is one pass in one direction: 1 ends at the palette, 2 ends back at the
    // calendar.
    if (m_directionChanges == m_iterations) {
        stopFrames();
        finished();
    }
}

bool FitnessScriptedRuns::testDayViewPaging()
{
    if (!goToDayView()) {
        started();
        failed(kFailedToNavigate);
        return false;
    }
    std::weak_ptr<FitnessScriptedRuns> weak = sharedAs<FitnessScriptedRuns>();
    uint64_t generation = m_generation;
    TaskQueues::main()->asyncAfter(kScreenDelay, [weak, generation] {
        auto self = weak.lock();
        if (!self || self->m_generation != generation)
            return;
        // Observing begins after the delay, so pages settling while the day screen opens are not
        // counted, and before the first date change, so the settle it causes is not missed.
        self->m_settled = EventCenter::defaultCenter().observe(
            kDayPagingViewControllerDayDidSettleNotification, [weak](const Notification&) {
                if (auto self = weak.lock())
                    self->dayPagingScrollSettled();
            });
        self->started();
        self->setModelToPreviousDay();
    });
    return true;
}

void FitnessScriptedRuns::dayPagingScrollSettled()
{
    if (!m_running)
        return;
    ++m_settleCount;
    // The last settle ends the run without moving the date again, so with one iteration the first
    // change made at the start is the only one.
    if (m_settleCount == m_iterations) {
        if (m_settled) {
            m_settled->remove();
            m_settled = nullptr;
        }
        finished();
        return;
    }
    // One day back at once and one more on the next turn of the run loop.
    setModelToPreviousDay();
    std::weak_ptr<FitnessScriptedRuns> weak = sharedAs<FitnessScriptedRuns>();
    uint64_t generation = m_generation;
    // Finishing does not raise the generation, so the queued step also checks m_running; otherwise
    // it could move the date after the run had ended.
    TaskQueues::main()->async([weak, generation] {
        auto self = weak.lock();
        if (self && self->m_generation == generation && self->m_running)
            self->setModelToPreviousDay();
    });
}

void FitnessScriptedRuns::startFrames(void (FitnessScriptedRuns::*step)())
{
    std::weak_ptr<FitnessScriptedRuns> weak = sharedAs<FitnessScriptedRuns>();
    // This object owns the display link, so the callback holds it weakly to avoid a cycle. The
    // member pointer lets the scrolling and swiping runs share this code.
    m_frames = DisplayLink::create([weak, step](DisplayLink&) {
        if (auto self = weak.lock())
            ((*self).*step)();
    });
    m_frames->addToRunLoop();
}

void FitnessScriptedRuns::stopFrames()
{
    // Does nothing when no link exists, so reset and the destructor can call it at any time.
    if (m_frames) {
        m_frames->invalidate();
        m_frames = nullptr;
    }
}
