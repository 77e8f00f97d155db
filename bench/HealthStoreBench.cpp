// A day's and a week's query of the health store against the length of the history behind them: with the
// store's indexes the cost follows what the query returns, not how many days came before.
#include "platform/foundation/ContainerPaths.h"
#include "platform/store/HealthRecordStore.h"

#include <benchmark/benchmark.h>

using namespace vyra;

namespace {

constexpr double kDay = 86400;
const Date kFirstDay = Date::fromUnixTime(1577836800); // 2020-01-01T00:00:00Z

// A store with `days` days of hourly samples and one summary a day; the root lives as long as the store.
struct History {
    vyra::testing::ScopedRoot root;
    HealthRecordStorePtr store;
    explicit History(int days)
    {
        HealthRecordStore::resetSharedEngine();
        store = HealthRecordStore::create();
        std::vector<HealthObjectPtr> objects;
        for (int d = 0; d < days; ++d) {
            for (int hour = 0; hour < 24; ++hour) {
                auto sample = std::make_shared<QuantitySample>();
                sample->sampleType = HealthType::kActiveEnergy;
                sample->startDate = Date { kFirstDay.seconds + d * kDay + hour * 3600 };
                sample->endDate = Date { sample->startDate.seconds + 3000 };
                sample->value = 10;
                sample->sourceName = "Watch";
                objects.push_back(sample);
            }
            auto summary = std::make_shared<DailyActivitySummary>();
            auto c = Calendar(CalendarIdentifier::Gregorian, TimeZone::gmt())
                         .components(Date { kFirstDay.seconds + d * kDay });
            summary->year = c.year;
            summary->month = c.month;
            summary->day = c.day;
            summary->sourceName = "Watch";
            objects.push_back(summary);
        }
        if (!store->saveObjectsAndWait(objects).ok())
            std::abort();
    }
    ~History() { HealthRecordStore::resetSharedEngine(); }
};

void runQuery(HealthRecordStore& store, const std::string& type, PredicateFilterPtr predicate)
{
    size_t found = 0;
    store.executeQuery(SampleQuery::create(type, std::move(predicate), SampleQuery::kNoLimit,
        SampleQuery::Sort::StartDateAscending, [&](auto&, auto result) { found = result ? result->size() : 0; }));
    store.waitUntilIdle();
    benchmark::DoNotOptimize(found);
}

// The last day of the history, as the day page asks for it.
void BM_DayOfSamples(benchmark::State& state)
{
    int days = static_cast<int>(state.range(0));
    History history(days);
    Date start { kFirstDay.seconds + (days - 1) * kDay };
    auto predicate = HealthRecordStore::predicateForSamples(
        start, Date { start.seconds + kDay - 1 }, HealthRecordStore::kStrictEndDate);
    for (auto _ : state)
        runQuery(*history.store, HealthType::kActiveEnergy, predicate);
}
BENCHMARK(BM_DayOfSamples)->Arg(30)->Arg(365)->Arg(3650)->Unit(benchmark::kMicrosecond);

// A week of summaries in the middle of the history.
void BM_WeekOfSummaries(benchmark::State& state)
{
    int days = static_cast<int>(state.range(0));
    History history(days);
    Calendar utc(CalendarIdentifier::Gregorian, TimeZone::gmt());
    Date start { kFirstDay.seconds + (days / 2) * kDay };
    auto predicate = HealthRecordStore::predicateForActivitySummaries(
        utc.components(start), utc.components(Date { start.seconds + 7 * kDay }));
    for (auto _ : state)
        runQuery(*history.store, HealthType::kActivitySummary, predicate);
}
BENCHMARK(BM_WeekOfSummaries)->Arg(30)->Arg(365)->Arg(3650)->Unit(benchmark::kMicrosecond);

}
