// The history tab against the length of the history behind it: launch to a complete first screen (today's
// values and the palette's weeks) and the month calendar scrolled 52 weeks back until every week's rings
// arrived, with a week, a year and five years of samples every five minutes. Printed at the end as ratios
// to the week: the work follows what shows, not how much came before.
#include "activity/app/FitnessModel.h"
#include "activity/data/FitnessDayViewCache.h"
#include "activity/data/FitnessThreeRingCache.h"
#include "activity/day/DayPagingViewController.h"
#include "activity/month/MonthScrollViewController.h"
#include "activity/navigation/FitnessNavigationController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

using namespace vyra;

namespace {

// Fills a health store with histories of different lengths, times two user actions on each and
// prints the times relative to the shortest. A benchmark builds its History ahead of its loop,
// which keeps the filling out of the time, and counts announcements with WeeksHeard to learn when
// asynchronous results are in. Averages pass through record() into g_seconds, which main() has
// printed after the runs. The device time zone, the shared store engine and the caches' store are
// process-wide, so two History objects must not overlap.
constexpr double kDay = 86400;

// A store of `days` days ending today: active energy every five minutes, a summary a day, the move goal.
struct History {
    // Members are destroyed in reverse order: the store goes before the root and the task
    // environment it ran in.
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    HealthRecordStorePtr store;

    explicit History(int days)
    {
        // Set before the calendar is read: in UTC a day is exactly kDay long, so subtracting
        // multiples of it from today lands on midnight.
        TimeZone::setDeviceZoneName("UTC");
        HealthRecordStore::resetSharedEngine();
        store = HealthRecordStore::create();
        Calendar calendar = Calendar::current();
        Date today = calendar.startOfDay(Clock::currentDate());
        std::vector<HealthObjectPtr> objects;
        auto goal = std::make_shared<QuantitySample>();
        goal->sampleType = HealthType::kMoveGoal;
        // The goal starts a day before the oldest samples: with 7 days it is dated today minus 7,
        // while the samples begin at today minus 6.
        goal->startDate = goal->endDate = Date { today.seconds - days * kDay };
        goal->value = 400;
        goal->unit = "kcal";
        goal->sourceName = "Watch";
        objects.push_back(goal);
        for (int d = days - 1; d >= 0; --d) {
            Date day { today.seconds - d * kDay };
            // 288 slots of 300 seconds fill the 86,400 of a day, and today is filled to its end
            // whatever the time is now.
            for (int slot = 0; slot < 288; ++slot) {
                auto sample = std::make_shared<QuantitySample>();
                sample->sampleType = HealthType::kActiveEnergy;
                sample->startDate = Date { day.seconds + slot * 300.0 };
                sample->endDate = Date { sample->startDate.seconds + 300 };
                // Cycles through 1, 2 and 3, which makes 576 kcal a day; the summary below carries
                // its own figure, not this sum.
                sample->value = 1 + (d + slot) % 3;
                sample->unit = "kcal";
                sample->sourceName = "Watch";
                objects.push_back(sample);
            }
            auto summary = std::make_shared<DailyActivitySummary>();
            auto c = calendar.components(day);
            summary->year = c.year, summary->month = c.month, summary->day = c.day;
            summary->energyBurned = 300 + d % 200, summary->energyBurnedGoal = 400;
            summary->briskMinutes = 20, summary->briskMinutesGoal = 30;
            summary->activeHours = 9, summary->activeHoursGoal = 12;
            summary->sourceName = "Watch";
            objects.push_back(summary);
        }
        if (!store->saveObjectsAndWait(objects).ok())
            std::abort();
        FitnessDayViewCache::setHealthStore(store);
        FitnessThreeRingCache::setHealthStore(store);
        FitnessThreeRingCache::waitForCacheQueue();
    }
    ~History()
    {
        settle();
        store = nullptr;
        HealthRecordStore::resetSharedEngine();
        TimeZone::setDeviceZoneName("");
    }
    // Work finished on one queue can start work on another, so the store, the cache queue and the
    // tasks are drained in turn, several times. Four rounds are a fixed number, not proof that a
    // result arrived; callers that need certain weeks loop on WeeksHeard as well.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            if (store)
                store->waitUntilIdle();
            FitnessThreeRingCache::waitForCacheQueue();
            environment.runUntilIdle();
        }
    }
};

// Every week's announcement from the week cache.
struct WeeksHeard {
    size_t count = 0;
    // The callback holds this object's address, hence the removal in the destructor. Only
    // announcements made after construction count.
    EventCenter::TokenPtr token = EventCenter::defaultCenter().observe(
        kFitnessActivityCacheUpdatedNotification, [this](const Notification&) { ++count; });
    ~WeeksHeard() { token->remove(); }
};

std::map<std::string, std::map<int, double>> g_seconds;

// The library may call a benchmark several times with growing iteration counts; each call
// overwrites the last, so the final run's average stays.
void record(const benchmark::State& state, const char* name, double seconds)
{
    if (state.iterations() > 0)
        g_seconds[name][static_cast<int>(state.range(0))] = seconds / static_cast<double>(state.iterations());
}

// The history stack as the app opens it on today's page, until the page's values and the palette's three
// weeks are in.
void BM_LaunchToFirstScreen(benchmark::State& state)
{
    History history(static_cast<int>(state.range(0)));
    double total = 0;
    for (auto _ : state) {
        WeeksHeard weeks;
        auto start = std::chrono::steady_clock::now();
        auto model = FitnessModel::create();
        auto nav = FitnessNavigationController::createWithModel(model);
        nav->setViewControllers({ DayPagingViewController::createWithModel(model) }, false);
        auto window = std::make_shared<Window>(Screen::mainScreen().bounds());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        while (weeks.count < 3)
            history.settle();
        // The count covers only the weeks' announcements; this round is for the page's own values.
        history.settle();
        // Taken before the teardown, so the printed ratios leave it out, while the library's own
        // time for the iteration includes it.
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        window = nullptr;
        nav = nullptr;
        history.settle();
    }
    record(state, "launch", total);
}

// The month calendar scrolled a year back in 20-point drags, until every week it asked for was answered.
void BM_ScrollMonthsYearBack(benchmark::State& state)
{
    History history(static_cast<int>(state.range(0)));
    double total = 0;
    for (auto _ : state) {
        auto months = MonthScrollViewController::create();
        months->view();
        // The weeks first shown are answered here, before WeeksHeard exists, and so are not
        // mistaken for scrolled ones.
        history.settle();
        WeeksHeard weeks;
        auto start = std::chrono::steady_clock::now();
        auto& scroller = *months->scrollView();
        Date first = months->weekViews()[1]->currentWeekStartDate();
        size_t recycled = 0;
        // Runs until the second week view starts 364 days earlier than it did.
        while (months->weekViews()[1]->currentWeekStartDate().seconds > first.seconds - 52 * 7 * kDay) {
            auto top = months->weekViews().front();
            scroller.setContentOffset({ 0, scroller.contentOffset().y - 20 });
            // A different view at the front means a week was recycled to the top. One drag adds at
            // most one, which relies on the 20-point step being small.
            recycled += months->weekViews().front() != top ? 1 : 0;
        }
        while (weeks.count < recycled)
            history.settle();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    record(state, "scroll", total);
}

constexpr int kWeek = 7, kYear = 365, kFiveYears = 5 * 365;

BENCHMARK(BM_LaunchToFirstScreen)->Arg(kWeek)->Arg(kYear)->Arg(kFiveYears)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollMonthsYearBack)->Arg(kWeek)->Arg(kYear)->Arg(kFiveYears)->Unit(benchmark::kMillisecond);

// Divides each length's time by the week's: 30 ms against 20 ms prints 1.50. A benchmark without a
// usable week time, as when a filter left it out, is skipped.
void printRatios()
{
    for (auto& [name, byDays] : g_seconds) {
        auto week = byDays.find(kWeek);
        if (week == byDays.end() || week->second <= 0)
            continue;
        for (auto& [days, seconds] : byDays)
            std::printf("%s with %d days: %.2f x one week\n", name.c_str(), days, seconds / week->second);
    }
    auto& scroll = g_seconds["scroll"];
    if (scroll.count(kYear) && scroll.count(kFiveYears) && scroll[kYear] > 0)
        std::printf("scroll with five years: %.2f x one year\n", scroll[kFiveYears] / scroll[kYear]);
}

}

// Written out instead of using the library's main so that the ratios can follow its report.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
