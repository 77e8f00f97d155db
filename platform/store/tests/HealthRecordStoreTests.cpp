/*
 * Runs queries, statistics, observers, achievements and activity summaries against a health store
 * in a temporary root. Queries answer through callbacks that write into local variables, so the
 * tests wait for the store to go idle before reading those locals or leaving their scope. Saves go
 * through a blocking helper, which lets a test place a change at an exact point between two
 * queries. Sample values often serve as tags: a list such as 4, 2, 3 tells which samples matched
 * and in what order. The engine is shared, so the fixture drains and resets it after each test.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/store/HealthRecordStore.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace vyra;

namespace {

// 2026-03-10T00:00:00Z.
constexpr double kDay = 86400;
const Date kMidnight = Date::fromUnixTime(1773100800);

// Offsets are seconds from kMidnight. The unit is kcal for every type passed, step counts
// included, so callers compare values and not units.
std::shared_ptr<QuantitySample> sample(
    const char* type, double startOffset, double endOffset, double value, std::string source = "Watch")
{
    auto made = std::make_shared<QuantitySample>();
    made->sampleType = type;
    made->startDate = Date { kMidnight.seconds + startOffset };
    made->endDate = Date { kMidnight.seconds + endOffset };
    made->value = value;
    made->unit = "kcal";
    made->sourceName = std::move(source);
    return made;
}

// Only the energy goal is set; the other goals keep their defaults.
std::shared_ptr<DailyActivitySummary> summary(int year, int month, int day, double energy)
{
    auto made = std::make_shared<DailyActivitySummary>();
    made->year = year;
    made->month = month;
    made->day = day;
    made->energyBurned = energy;
    made->energyBurnedGoal = 400;
    made->sourceName = "Watch";
    return made;
}

class HealthRecordStoreTest : public ::testing::Test {
protected:
    void SetUp() override { m_store = HealthRecordStore::create(); }
    // Pending callbacks may refer to a test's data, so the store is drained before the engine is
    // reset. Both steps run while the temporary root still exists, since members are destroyed
    // after this.
    void TearDown() override
    {
        m_store->waitUntilIdle();
        HealthRecordStore::resetSharedEngine();
    }

    void save(std::vector<HealthObjectPtr> objects)
    {
        // A failed ASSERT in a helper leaves only the helper, so the calling test records the
        // failure but carries on.
        ASSERT_TRUE(m_store->saveObjectsAndWait(std::move(objects)).ok());
    }

    // Values of the samples matching `predicate`, in start order.
    Result<std::vector<double>> values(const char* type, PredicateFilterPtr predicate)
    {
        // Starts as an error, so a query that never answers is reported as a failure and not as an
        // empty match.
        Result<std::vector<HealthObjectPtr>> answer = Error("none", 0);
        m_store->executeQuery(SampleQuery::create(type, std::move(predicate), SampleQuery::kNoLimit,
            SampleQuery::Sort::StartDateAscending, [&](auto&, auto result) { answer = std::move(result); }));
        // The handler writes to a local of this function, so it must have run before the function
        // returns. The cast below is unchecked: pass only types stored as QuantitySample.
        m_store->waitUntilIdle();
        if (!answer)
            return answer.error();
        std::vector<double> found;
        for (auto& object : *answer)
            found.push_back(static_cast<const QuantitySample&>(*object).value);
        return found;
    }

    vyra::testing::ScopedRoot m_root;
    HealthRecordStorePtr m_store;
};

}

TEST_F(HealthRecordStoreTest, DateRangePredicatesPlaceSamplesByTheirOptions)
{
    // 1: inside day 0; 2: 23:59 to 00:00:30 across midnight; 3: inside day 1; 4: starts before day 1 at noon
    save({ sample(HealthType::kActiveEnergy, 3600, 7200, 1), sample(HealthType::kActiveEnergy, kDay - 60, kDay + 30, 2),
        sample(HealthType::kActiveEnergy, kDay + 3600, kDay + 7200, 3),
        sample(HealthType::kActiveEnergy, kDay / 2, kDay + 60, 4) });
    Date day0 = kMidnight, day0End { kMidnight.seconds + kDay - 1 };
    // The ends sit one second before the next midnight, so the two days do not share an instant.
    Date day1 { kMidnight.seconds + kDay }, day1End { kMidnight.seconds + 2 * kDay - 1 };
    struct Case {
        const char* name;
        Date start, end;
        unsigned options;
        // In start order. Sample 4 starts at 12:00, sample 2 at 23:59 and sample 3 at 01:00 the
        // next day. All three end in day 1, at 00:01:00, 00:00:30 and 02:00, so a strict end on
        // day 1 gives 4, 2, 3.
        std::vector<double> expected;
    } cases[] = {
        { "strict end: the midnight sample belongs to the second day", day1, day1End, HealthRecordStore::kStrictEndDate,
            { 4, 2, 3 } },
        { "strict end: the first day keeps only what ended in it", day0, day0End, HealthRecordStore::kStrictEndDate,
            { 1 } },
        { "overlap: both days see the midnight sample", day0, day0End, HealthRecordStore::kNoOptions, { 1, 4, 2 } },
        { "strict start: only samples starting inside", day1, day1End, HealthRecordStore::kStrictStartDate, { 3 } },
        { "strict start and end: wholly inside", day0, day0End,
            HealthRecordStore::kStrictStartDate | HealthRecordStore::kStrictEndDate, { 1 } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found
            = values(HealthType::kActiveEnergy, HealthRecordStore::predicateForSamples(c.start, c.end, c.options));
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, c.expected);
    }
    // Another type never answers.
    auto steps = values(HealthType::kStepCount, HealthRecordStore::predicateForSamples(day0, day1End));
    ASSERT_TRUE(steps);
    EXPECT_TRUE(steps->empty());
}

TEST_F(HealthRecordStoreTest, SummariesBetweenTwoDaysIncludeBothDays)
{
    // The energies 1 to 5 are tags. 1 March and 7 March lie on the bounds and must match; 28
    // February and 8 March lie just outside. 3 March 2025 fits by month and day alone, so it
    // catches a comparison that ignores the year.
    save({ summary(2026, 2, 28, 1), summary(2026, 3, 1, 2), summary(2026, 3, 7, 3), summary(2026, 3, 8, 4),
        summary(2025, 3, 3, 5) });
    DateComponents start, end;
    start.year = 2026, start.month = 3, start.day = 1;
    end.year = 2026, end.month = 3, end.day = 7;
    std::vector<double> energies;
    m_store->executeQuery(
        SampleQuery::create(HealthType::kActivitySummary, HealthRecordStore::predicateForActivitySummaries(start, end),
            SampleQuery::kNoLimit, SampleQuery::Sort::None, [&](auto&, auto result) {
                // This ASSERT returns from the callback only. The energies then stay empty and the
                // comparison at the end fails too.
                ASSERT_TRUE(result);
                for (auto& object : *result)
                    energies.push_back(static_cast<const DailyActivitySummary&>(*object).energyBurned);
            }));
    m_store->waitUntilIdle();
    EXPECT_EQ(energies, (std::vector<double> { 2, 3 }));
}

TEST_F(HealthRecordStoreTest, SourceNamesMatchOnlyThemselves)
{
    const std::string tricky = "Ann's \"Watch\" 100%";
    // The third name is there for the percent sign: read as a wildcard, the tricky name would also
    // match the one ending in 1000. The second lacks the quotes and the percent sign, and the
    // fourth looks like query text but must be found as a plain name.
    save({ sample(HealthType::kStepCount, 0, 60, 1, tricky),
        sample(HealthType::kStepCount, 60, 120, 2, "Ann's Watch 100"),
        sample(HealthType::kStepCount, 120, 180, 3, "Ann's \"Watch\" 1000"),
        sample(HealthType::kStepCount, 180, 240, 4, "x' OR '1'='1") });
    struct Case {
        const char* name;
        // An empty set matches nothing; it does not mean "from any source".
        std::set<std::string> sources;
        std::vector<double> expected;
    } cases[] = {
        { "quotes and percent", { tricky }, { 1 } },
        { "text that would break quoting", { "' OR 1=1 --" }, {} },
        { "two sources", { tricky, "x' OR '1'='1" }, { 1, 4 } },
        { "no source", {}, {} },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = values(HealthType::kStepCount, HealthRecordStore::predicateForObjectsFromSources(c.sources));
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, c.expected);
    }
    // Sample 2 matches by source alone. Sample 1 needs both its source and the window from 0 to 30
    // s; it ends at 60 s, so without options a sample need not end inside the window.
    auto either = values(HealthType::kStepCount,
        HealthRecordStore::orPredicate({ HealthRecordStore::predicateForObjectsFromSources({ "Ann's Watch 100" }),
            HealthRecordStore::andPredicate({ HealthRecordStore::predicateForObjectsFromSources({ tricky }),
                HealthRecordStore::predicateForSamples(kMidnight, Date { kMidnight.seconds + 30 }) }) }));
    ASSERT_TRUE(either);
    EXPECT_EQ(*either, (std::vector<double> { 1, 2 }));
}

TEST_F(HealthRecordStoreTest, UnknownKeyIsAnErrorNotAGuess)
{
    // The format itself parses, and the unknown key is refused only when the query runs, so the
    // error arrives through the handler.
    auto found = values(HealthType::kStepCount, *PredicateFilter::withFormat("secret = 1"));
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().code, HealthRecordStore::kErrorInvalidArgument);
}

TEST_F(HealthRecordStoreTest, StatisticsSumPerIntervalAndAverage)
{
    // With 900 s intervals from midnight, starts at 0 and 899 fall in the first (1 + 2 = 3), 900
    // in the second (3) and 2700 in the fourth (4). The sample of 100 lies on the next day and is
    // shut out by the predicate.
    save({ sample(HealthType::kActiveEnergy, 0, 60, 1), sample(HealthType::kActiveEnergy, 899, 960, 2),
        sample(HealthType::kActiveEnergy, 900, 960, 3), sample(HealthType::kActiveEnergy, 2700, 2760, 4),
        sample(HealthType::kActiveEnergy, kDay + 10, kDay + 20, 100) });
    auto day = HealthRecordStore::predicateForSamples(
        kMidnight, Date { kMidnight.seconds + kDay - 1 }, HealthRecordStore::kStrictEndDate);
    std::optional<StatisticsCollection> collection;
    m_store->executeQuery(StatisticsCollectionQuery::create(
        HealthType::kActiveEnergy, day, StatisticsOption::CumulativeSum, kMidnight, 900, [&](auto&, auto result) {
            ASSERT_TRUE(result);
            collection = *result;
        }));
    std::optional<HealthStatistics> total, average;
    m_store->executeQuery(StatisticsQuery::create(
        HealthType::kActiveEnergy, day, StatisticsOption::CumulativeSum, [&](auto&, auto result) { total = *result; }));
    m_store->executeQuery(StatisticsQuery::create(HealthType::kActiveEnergy, day, StatisticsOption::DiscreteAverage,
        [&](auto&, auto result) { average = *result; }));
    // One wait covers all three queries; the optionals stay empty if a handler never ran.
    m_store->waitUntilIdle();
    ASSERT_TRUE(collection);
    // Three entries and not four: the interval from 1800 to 2700 holds no sample and is left out,
    // so an index here is not an interval number.
    ASSERT_EQ(collection->statistics().size(), 3u);
    // The sample from 899 to 960 counts wholly in the interval where it starts; it is not split at
    // 900.
    EXPECT_EQ(collection->statistics()[0].sum, 3);
    EXPECT_EQ(collection->statistics()[1].sum, 3);
    EXPECT_EQ(collection->statistics()[1].startDate.seconds, kMidnight.seconds + 900);
    EXPECT_EQ(collection->statistics()[2].sum, 4);
    EXPECT_EQ(collection->statistics()[2].startDate.seconds, kMidnight.seconds + 2700);
    EXPECT_EQ(collection->totalSum(), 10);
    // 1800 starts the empty interval, so the lookup finds nothing instead of a zero sum.
    EXPECT_FALSE(collection->statisticsForDate(Date { kMidnight.seconds + 1800 }));
    ASSERT_TRUE(total && average);
    EXPECT_EQ(total->sum, 10);
    // The mean per sample: 10 / 4 = 2.5.
    EXPECT_EQ(average->average, 2.5);
}

TEST_F(HealthRecordStoreTest, LiveCollectionAnswersAgainAfterAMatchingChange)
{
    auto day = HealthRecordStore::predicateForSamples(
        kMidnight, Date { kMidnight.seconds + kDay - 1 }, HealthRecordStore::kStrictEndDate);
    std::vector<double> totals;
    auto query = StatisticsCollectionQuery::create(HealthType::kStepCount, day, StatisticsOption::CumulativeSum,
        kMidnight, 900, [&](auto&, auto result) { totals.push_back(result->totalSum()); });
    // Set before the query is executed. The first answer goes to the handler given to create,
    // later ones to this one, and both append to the same list.
    query->setUpdateHandler([&](auto&, auto result) { totals.push_back(result->totalSum()); });
    m_store->executeQuery(query);
    // Saved with no wait after the start, so the leading 0 expected below needs the first answer
    // to be computed before this save.
    save({ sample(HealthType::kStepCount, 10, 20, 5) });
    // Same type but on the next day, so the predicate rejects it and no total is added.
    save({ sample(HealthType::kStepCount, kDay + 10, kDay + 20, 7) });
    m_store->stopQuery(query);
    // This one would match, but the query has been stopped. The totals stay at 0 and 5.
    save({ sample(HealthType::kStepCount, 30, 40, 9) });
    m_store->waitUntilIdle();
    EXPECT_EQ(totals, (std::vector<double> { 0, 5 }));
}

TEST_F(HealthRecordStoreTest, ObserversReportAtStartAndOnlyForMatchingChangesUntilStopped)
{
    std::mutex lock;
    int reports = 0;
    auto observer = ObserverQuery::create(HealthType::kWorkout,
        HealthRecordStore::predicateForObjectsFromSources({ "Watch" }), [&](auto&, auto completion, auto error) {
            // The first report comes at the start, before any change, and carries no error either.
            EXPECT_FALSE(error);
            std::lock_guard guard(lock);
            ++reports;
            completion();
        });
    m_store->executeQuery(observer);
    m_store->waitUntilIdle();
    EXPECT_EQ(reports, 1);

    auto workout = std::make_shared<Workout>();
    workout->startDate = kMidnight;
    workout->endDate = Date { kMidnight.seconds + 1800 };
    workout->sourceName = "Watch";
    workout->metadata[Workout::kMetadataIndoor] = Value(true);
    workout->metadata[Workout::kMetadataWeather] = Value("Sunny");
    workout->activePeriods = { { kMidnight, Date { kMidnight.seconds + 600 } } };
    // Copied before saving, so the two workouts differ only in their source name.
    auto other = std::make_shared<Workout>(*workout);
    other->sourceName = "Phone";
    save({ workout });
    save({ other });
    save({ sample(HealthType::kStepCount, 0, 10, 1, "Watch") });
    // One report at the start plus one for the Watch workout; the Phone workout and the step
    // sample add none. The count is read with no further wait, so it holds only if a save returns
    // after the observers have run.
    EXPECT_EQ(reports, 2);

    // Deleting a matching record is a change too.
    std::vector<HealthObjectPtr> stored;
    m_store->executeQuery(
        SampleQuery::create(HealthType::kWorkout, HealthRecordStore::predicateForObjectsFromSources({ "Watch" }),
            SampleQuery::kNoLimit, SampleQuery::Sort::None, [&](auto&, auto result) { stored = *result; }));
    m_store->waitUntilIdle();
    ASSERT_EQ(stored.size(), 1u);
    // The size check above guards this index, and the cast relies on the query having asked for
    // workouts only.
    auto& read = static_cast<const Workout&>(*stored[0]);
    EXPECT_EQ(read.metadata.at(Workout::kMetadataIndoor), Value(true));
    EXPECT_EQ(read.metadata.at(Workout::kMetadataWeather), Value("Sunny"));
    // The single period covers 600 of the 1800 seconds, so it cannot be rebuilt from the start and
    // end and must have been stored.
    EXPECT_EQ(read.activePeriods, workout->activePeriods);
    ASSERT_TRUE(m_store->deleteObjectsAndWait(stored).ok());
    EXPECT_EQ(reports, 3);

    m_store->stopQuery(observer);
    // Matches the predicate again after the deletion, so only the stop keeps the count at 3.
    save({ workout });
    m_store->waitUntilIdle();
    EXPECT_EQ(reports, 3);
}

TEST_F(HealthRecordStoreTest, AnchoredQueryContinuesFromItsAnchor)
{
    save({ sample(HealthType::kMoveGoal, 0, 1, 400), sample(HealthType::kMoveGoal, 1, 2, 500) });
    std::optional<AnchoredQuery::Answer> first, second;
    // Starts from anchor 0 with a limit of 1 while two samples are stored. The new anchor must
    // stand just after the one returned, not after everything saved, or the second query would
    // skip 500.
    m_store->executeQuery(
        AnchoredQuery::create(HealthType::kMoveGoal, nullptr, 0, 1, [&](auto&, auto result) { first = *result; }));
    m_store->waitUntilIdle();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->samples.size(), 1u);
    // A limit of 0 does not mean "return nothing": the remaining sample is expected back.
    m_store->executeQuery(AnchoredQuery::create(
        HealthType::kMoveGoal, nullptr, first->newAnchor, 0, [&](auto&, auto result) { second = *result; }));
    m_store->waitUntilIdle();
    ASSERT_TRUE(second);
    ASSERT_EQ(second->samples.size(), 1u);
    EXPECT_EQ(static_cast<const QuantitySample&>(*second->samples[0]).value, 500);
}

TEST_F(HealthRecordStoreTest, BasalRateFromSamplesElseProfileElseError)
{
    Calendar utc(CalendarIdentifier::Gregorian, TimeZone::gmt());
    Date noon { kMidnight.seconds + kDay / 2 };
    // Each call starts from a fresh error, so an answer from an earlier step cannot pass for a new
    // one.
    auto rate = [&]() {
        Result<double> answer = Error("none", 0);
        m_store->basalMetabolicRateForDate(noon, utc, [&](auto result) { answer = result; });
        m_store->waitUntilIdle();
        return answer;
    };
    // No samples and no profile yet, so both sources are empty.
    auto none = rate();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code, HealthRecordStore::kErrorNoData);

    HealthRecordStore::Profile profile;
    profile.sex = HealthRecordStore::BiologicalSex::Female;
    DateComponents birth;
    birth.year = 1990, birth.month = 3, birth.day = 11;
    profile.birthDate = birth;
    profile.heightCentimetres = 170;
    profile.massKilograms = 60;
    m_store->setProfile(profile);
    auto fromProfile = rate();
    ASSERT_TRUE(fromProfile);
    // Age 35 on 10 March 2026 (the birthday is the day after).
    EXPECT_DOUBLE_EQ(*fromProfile, (600 + 6.25 * 170 - 5 * 35 - 161) / 86400.0);

    // The profile is still set, so samples must win over it. They total 144 over 7200 s, which is
    // 0.02 per second, and they end at 02:00, so they need not cover the noon asked for.
    save({ sample(HealthType::kBasalEnergy, 0, 3600, 72), sample(HealthType::kBasalEnergy, 3600, 7200, 72) });
    auto fromSamples = rate();
    ASSERT_TRUE(fromSamples);
    EXPECT_DOUBLE_EQ(*fromSamples, 144.0 / 7200);

    // An injected failure is passed on. It must not fall back to the profile, which could still
    // have given an answer.
    m_store->failNextQueries(HealthType::kBasalEnergy, 1);
    auto injected = rate();
    ASSERT_FALSE(injected);
    EXPECT_EQ(injected.error().code, HealthRecordStore::kErrorInjected);
}

TEST_F(HealthRecordStoreTest, InjectedFailuresCountAndHeldCallbacks)
{
    save({ sample(HealthType::kStepCount, 0, 10, 1) });
    // Reset after the save, so counting starts with the three queries below.
    m_store->resetQueryCount();
    m_store->failNextQueries(HealthType::kStepCount, 2);
    std::vector<bool> answers;
    // All three are queued before any wait. The two armed failures go to the first two in order,
    // and the failed ones still count as queries.
    for (int i = 0; i < 3; ++i)
        m_store->executeQuery(SampleQuery::create(HealthType::kStepCount, nullptr, 0, SampleQuery::Sort::None,
            [&](auto&, auto result) { answers.push_back(result.ok()); }));
    m_store->waitUntilIdle();
    EXPECT_EQ(answers, (std::vector<bool> { false, false, true }));
    EXPECT_EQ(m_store->queryCount(HealthType::kStepCount), 3);
    EXPECT_EQ(m_store->queryCount(HealthType::kWorkout), 0);

    m_store->setHoldCallbacks(true);
    m_store->executeQuery(SampleQuery::create(HealthType::kStepCount, nullptr, 0, SampleQuery::Sort::None,
        [&](auto&, auto result) { answers.push_back(result.ok()); }));
    // Returns although an answer is being held back, so going idle does not prove that every
    // handler has run. The size stays at 3 until the hold is lifted.
    m_store->waitUntilIdle();
    EXPECT_EQ(answers.size(), 3u);
    m_store->setHoldCallbacks(false);
    // Lifting the hold is followed by another wait before the fourth answer is read.
    m_store->waitUntilIdle();
    EXPECT_EQ(answers.size(), 4u);
}

TEST_F(HealthRecordStoreTest, AchievementsMarkViewedAndAddedHandler)
{
    std::vector<std::string> added, alsoAdded;
    m_store->addAchievementsAddedHandler([&](auto records) {
        for (auto& record : records)
            added.push_back(record->identifier);
    });
    // A second model's handler hears the same save; a removed one nothing.
    m_store->addAchievementsAddedHandler([&](auto records) { alsoAdded.push_back(records[0]->identifier); });
    auto removed = m_store->addAchievementsAddedHandler([&](auto) { ADD_FAILURE() << "removed handler called"; });
    m_store->removeAchievementsAddedHandler(removed);
    auto record = std::make_shared<AchievementRecord>();
    record->identifier = "A1";
    record->achievementType = 13;
    record->value = 2;
    record->completionDate = kMidnight;
    record->sourceName = "Watch";
    save({ record });
    // Read straight after the save, so the handlers must have run by the time the blocking save
    // returns.
    EXPECT_EQ(added, (std::vector<std::string> { "A1" }));
    EXPECT_EQ(alsoAdded, (std::vector<std::string> { "A1" }));

    std::shared_ptr<const AchievementRecord> updated;
    m_store->markAchievementViewed(record, [&](auto result) { updated = *result; });
    std::vector<std::shared_ptr<const AchievementRecord>> all;
    // Queued right after the marking, with no wait between. The viewed flag expected in this list
    // depends on the two requests being carried out in order.
    m_store->allAchievements([&](auto result) { all = *result; });
    m_store->waitUntilIdle();
    ASSERT_TRUE(updated);
    EXPECT_TRUE(updated->viewed);
    // Still one record with its value of 2: marking updates the stored record and does not add a
    // second.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0]->viewed);
    EXPECT_EQ(all[0]->value, 2);
}

TEST_F(HealthRecordStoreTest, FitnessWeekStartsOnTheChosenWeekday)
{
    Calendar utc(CalendarIdentifier::Gregorian, TimeZone::gmt());
    // 2026-03-10 is a Tuesday.
    EXPECT_EQ(m_store->startOfFitnessWeekBeforeDate(Date { kMidnight.seconds + 5000 }, utc),
        (Date { kMidnight.seconds - kDay }));
    // The default gave Monday 9 March. Weekday 3 is Tuesday, the date's own day, so the answer is
    // that day's midnight and not the one a week earlier; the 5000 seconds are dropped.
    m_store->setFirstWeekdayForWeeklyGoals(3);
    EXPECT_EQ(m_store->startOfFitnessWeekBeforeDate(Date { kMidnight.seconds + 5000 }, utc), kMidnight);
    // Weekday 1 is Sunday, so the week began on 8 March, two days back. A date exactly at midnight
    // is used this time.
    m_store->setFirstWeekdayForWeeklyGoals(1);
    EXPECT_EQ(m_store->startOfFitnessWeekBeforeDate(kMidnight, utc), (Date { kMidnight.seconds - 2 * kDay }));
}

TEST(DailyActivitySummaryTest, GoalFractionsAreZeroForAZeroGoal)
{
    DailyActivitySummary summary;
    summary.energyBurned = 200;
    summary.energyBurnedGoal = 400;
    // Its goal is left at the default, so 10 minutes against no goal must give 0 and not infinity.
    // The active hours below have neither progress nor goal, where a plain division would give
    // NaN.
    summary.briskMinutes = 10;
    EXPECT_EQ(summary.energyBurnedGoalFraction(), 0.5);
    EXPECT_EQ(summary.briskMinutesGoalFraction(), 0);
    EXPECT_EQ(summary.activeHoursGoalFraction(), 0);
}
