/*
 * Feeds a store with samples around one fixed day and checks what the day cache answers, how often
 * it queries and what it logs. The fixture sets up store, zone and dates, and settle() alternates
 * between the store and the task queues so that chains of queries and callbacks play out;
 * expectations on answers are checked after it. Failures, held callbacks and query counts come
 * from switches on the store. The week cache joins in where both caches use the same store, and
 * the value holder is tested alone with several threads.
 */
#include "activity/data/FitnessDayViewCache.h"
#include "activity/data/FitnessThreeRingCache.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/HealthLog.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vyra;

namespace {

constexpr double kDay = 86400;

class FitnessDayViewCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The day cache works in the current calendar while the dates here are built in GMT; with
        // the device zone at UTC both mean the same day.
        TimeZone::setDeviceZoneName("UTC");
        m_store = HealthRecordStore::create();
        FitnessDayViewCache::setHealthStore(m_store);
        DataQueryObject::setHealthStore(m_store);
        DateComponents c;
        c.year = 2026, c.month = 3, c.day = 10;
        m_midnight = Calendar(CalendarIdentifier::Gregorian, TimeZone::gmt()).dateFromComponents(c);
        m_noon = Date { m_midnight.seconds + kDay / 2 };
        HealthLog::clearRecentLines();
    }
    void TearDown() override
    {
        settle();
        HealthRecordStore::resetSharedEngine();
        TimeZone::setDeviceZoneName("");
    }
    // A store callback can queue a task, and that task can start another query, so one pass is not
    // enough. Four rounds are a fixed bound: a test with a longer chain of retries would need
    // more.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            m_store->waitUntilIdle();
            m_env.runUntilIdle();
        }
    }
    std::shared_ptr<QuantitySample> sample(const char* type, double start, double end, double value)
    {
        auto made = std::make_shared<QuantitySample>();
        made->sampleType = type;
        made->startDate = Date { m_midnight.seconds + start };
        made->endDate = Date { m_midnight.seconds + end };
        made->value = value;
        made->sourceName = "Watch";
        return made;
    }
    std::shared_ptr<Workout> workout(double start, double end)
    {
        auto made = std::make_shared<Workout>();
        made->startDate = Date { m_midnight.seconds + start };
        made->endDate = Date { m_midnight.seconds + end };
        made->duration = end - start;
        made->sourceName = "Watch";
        return made;
    }

    vyra::testing::TaskEnvironment m_env;
    vyra::testing::ScopedRoot m_root;
    HealthRecordStorePtr m_store;
    Date m_midnight, m_noon;
};

}

TEST_F(FitnessDayViewCacheTest, RepeatCallsAnswerFromMemoryOnTheMainQueue)
{
    // 1200 and 34 make the expected 1234; the third sample starts ten seconds into the next day
    // and must not count.
    ASSERT_TRUE(m_store
                    ->saveObjectsAndWait({ sample(HealthType::kStepCount, 3600, 3700, 1200),
                        sample(HealthType::kStepCount, 7200, 7300, 34),
                        sample(HealthType::kStepCount, kDay + 10, kDay + 20, 9) })
                    .ok());
    auto cache = FitnessDayViewCache::createWithDate(m_noon);
    std::vector<double> answers;
    auto record = [&](double steps) {
        EXPECT_TRUE(TaskQueues::isMainThread());
        answers.push_back(steps);
    };
    cache->steps(record);
    settle();
    // Counted from here, so the zero below speaks for the repeat calls alone.
    m_store->resetQueryCount();
    cache->steps(record);
    cache->steps(record);
    settle();
    EXPECT_EQ(answers, (std::vector<double> { 1234, 1234, 1234 }));
    EXPECT_EQ(m_store->queryCount(), 0);

    // A live update refreshes the value and calls the first completion again.
    ASSERT_TRUE(m_store->saveObjectsAndWait({ sample(HealthType::kStepCount, 9000, 9100, 6) }).ok());
    settle();
    // Four, not six: the repeat completions were served from memory and are not called again on a
    // live update. The new total is 1234 + 6 = 1240.
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers.back(), 1240);
}

TEST_F(FitnessDayViewCacheTest, EveryKeyAnswersItsValue)
{
    // The offsets choose the buckets: energy at 0 and 60 seconds falls in the first 900-second
    // interval (5 + 7 = 12), energy at 1000 in the second. These three samples also lie in three
    // different minutes, matching the 3 active minutes expected.
    ASSERT_TRUE(
        m_store
            ->saveObjectsAndWait({ sample(HealthType::kActiveEnergy, 0, 60, 5),
                sample(HealthType::kActiveEnergy, 60, 120, 7), sample(HealthType::kActiveEnergy, 1000, 1060, 11),
                sample(HealthType::kBriskMinutes, 1000, 1060, 1), sample(HealthType::kDistance, 0, 100, 250.5),
                sample(HealthType::kBasalEnergy, 0, 3600, 36), sample(HealthType::kStandHour, 9 * 3600, 10 * 3600, 1),
                sample(HealthType::kStandHour, 10 * 3600, 11 * 3600, 0) })
            .ok());
    auto cache = FitnessDayViewCache::createWithDate(m_noon);
    double bmr = 0, activeMinutes = 0, distance = 0, idle = -1;
    std::vector<HourlyStandInfo::Hour> hours;
    StatisticsCollection move, exercise;
    cache->bmr([&](double v) { bmr = v; });
    cache->activeTime([&](double v) { activeMinutes = v; });
    cache->distance([&](double v) { distance = v; });
    cache->moveChart([&](StatisticsCollection v) { move = v; });
    cache->exerciseChart([&](StatisticsCollection v) { exercise = v; });
    cache->standChartAndIdleHours([&](double i, std::vector<HourlyStandInfo::Hour> h) {
        idle = i;
        hours = h;
    });
    settle();
    EXPECT_DOUBLE_EQ(bmr, 0.01);
    EXPECT_EQ(activeMinutes, 3);
    EXPECT_EQ(distance, 250.5);
    ASSERT_EQ(move.statistics().size(), 2u);
    EXPECT_EQ(move.statistics()[0].sum, 12);
    EXPECT_EQ(exercise.totalSum(), 1);
    EXPECT_EQ(idle, 1);
    // The list is indexed by hour of the day: the stand sample with value 1 marks hour 9 as stood,
    // the one with value 0 marks hour 10 as idle.
    ASSERT_EQ(hours.size(), 24u);
    EXPECT_EQ(hours[9], HourlyStandInfo::Hour::Stood);
    EXPECT_EQ(hours[10], HourlyStandInfo::Hour::Idle);
}

// With kMaximumErrors at 3, the first query plus two retries make three queries in both cases;
// what differs is whether the last one fails.
TEST_F(FitnessDayViewCacheTest, ThreeFailuresGiveTwoRetriesAndASuccessResetsTheCount)
{
    struct Case {
        const char* name;
        int failures;
        int queries;
        int answers;
    } cases[] = {
        { "three failures: two retries, then nothing", 3, 3, 0 },
        { "two failures: the second retry succeeds", 2, 3, 1 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        HealthLog::clearRecentLines();
        m_store->resetQueryCount();
        m_store->failNextQueries(HealthType::kStepCount, c.failures);
        auto cache = FitnessDayViewCache::createWithDate(m_noon);
        int answers = 0;
        cache->steps([&](double) { ++answers; });
        settle();
        EXPECT_EQ(m_store->queryCount(HealthType::kStepCount), c.queries);
        EXPECT_EQ(answers, c.answers);
        auto holder = cache->cachedObjectForKey(DayDataKey::Steps);
        ASSERT_TRUE(holder);
        // Two errors followed by a success leave 0, not 2; giving up leaves the count at 3.
        EXPECT_EQ(holder->numberOfErrors(), c.answers ? 0 : 3);
        auto lines = HealthLog::recentLines();
        ASSERT_EQ(lines.size(), static_cast<size_t>(std::min(c.failures, 3)));
        // Key 5 is DayDataKey::Steps by its position in the enum, so reordering the enum changes
        // this text.
        EXPECT_EQ(lines[0],
            "[Fitness] Error getting data type of key: 5 for date: " + m_noon.iso8601()
                + ", error: injected failure of a stepCount query");
        cache.reset();
        settle();
    }
}

// Unlike the step count above, a success leaves the stand chart's error count at 1, and the logged
// message has the observer's own wording.
TEST_F(FitnessDayViewCacheTest, StandChartErrorsRetryThroughTheObserverAndAreNotReset)
{
    m_store->failNextQueries(HealthType::kStandHour, 1);
    auto cache = FitnessDayViewCache::createWithDate(m_noon);
    int answers = 0;
    cache->standChartAndIdleHours([&](double, std::vector<HourlyStandInfo::Hour>) { ++answers; });
    settle();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(cache->cachedObjectForKey(DayDataKey::StandChart)->numberOfErrors(), 1);
    EXPECT_EQ(HealthLog::recentLines(),
        (std::vector<std::string> { "[Fitness] Error observing stand chart and idle hours for " + m_noon.iso8601()
            + ", injected failure of a standHour query" }));
}

TEST_F(FitnessDayViewCacheTest, ReleasingTheCacheStopsItsQueriesAndSilencesCallbacks)
{
    auto cache = FitnessDayViewCache::createWithDate(m_noon);
    int answers = 0;
    cache->moveChart([&](StatisticsCollection) { ++answers; });
    cache->workouts([&](WorkoutList) { ++answers; });
    settle();
    EXPECT_EQ(answers, 1) << "the empty chart is an answer, the empty workout list is not";
    auto moveQuery = cache->cachedObjectForKey(DayDataKey::MoveChart)->query();
    ASSERT_TRUE(moveQuery);

    // Holding callbacks keeps the updates from this save in flight while the cache is released.
    // Letting them go afterwards shows that a late update calls nothing; otherwise the chart and
    // the now non-empty workout list would raise answers.
    m_store->setHoldCallbacks(true);
    ASSERT_TRUE(m_store->saveObjectsAndWait({ sample(HealthType::kActiveEnergy, 0, 60, 5), workout(0, 600) }).ok());
    cache.reset();
    m_store->setHoldCallbacks(false);
    settle();
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(moveQuery->isStopped());
    m_store->resetQueryCount();
    ASSERT_TRUE(m_store->saveObjectsAndWait({ sample(HealthType::kActiveEnergy, 60, 120, 5), workout(700, 900) }).ok());
    settle();
    EXPECT_EQ(m_store->queryCount(), 0) << "no live query of the released page runs";
}

TEST_F(FitnessDayViewCacheTest, DeletingTheLastWorkoutDeliversTheEmptyList)
{
    auto cache = FitnessDayViewCache::createWithDate(m_noon);
    std::vector<size_t> delivered;
    cache->workouts([&](WorkoutList list) { delivered.push_back(list.size()); });
    settle();
    EXPECT_TRUE(delivered.empty()) << "the day's first empty answer stays undelivered";
    // A later call answers the empty list from memory.
    std::optional<size_t> remembered;
    // This completion gets the remembered empty list although the first one did not. The optional
    // tells a delivered 0 from no call at all.
    cache->workouts([&](WorkoutList list) { remembered = list.size(); });
    settle();
    EXPECT_EQ(remembered, 0u);

    // Started before midnight, ended on this day: it belongs here.
    auto crossing = workout(-1800, 1200);
    // The second workout starts at 23:59 and ends a minute past midnight; the strict-end day
    // predicate leaves it out, so the delivered list has one entry.
    ASSERT_TRUE(m_store->saveObjectsAndWait({ crossing, workout(kDay - 60, kDay + 60) }).ok());
    settle();
    ASSERT_EQ(delivered, (std::vector<size_t> { 1 }));

    std::vector<HealthObjectPtr> stored;
    // The same predicate finds the crossing workout alone, so deleting what it returns empties
    // this day's list while the later workout stays in the store.
    m_store->executeQuery(SampleQuery::create(HealthType::kWorkout, FitnessDayViewCache::dayPredicateForDay(m_noon),
        SampleQuery::kNoLimit, SampleQuery::Sort::None, [&](auto&, auto result) { stored = *result; }));
    settle();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_TRUE(m_store->deleteObjectsAndWait(stored).ok());
    settle();
    EXPECT_EQ(delivered, (std::vector<size_t> { 1, 0 }));
}

TEST_F(FitnessDayViewCacheTest, AchievementsUpdatesArePostedAndFetchedByDay)
{
    // The week cache's model on the same store (made after the day cache's, as at launch) must not take the
    // achievements feed from the day cache's.
    FitnessThreeRingCache::setHealthStore(m_store);
    // The week cache makes its model on its own queue; without the wait the save could come first
    // and the test would not cover two models.
    FitnessThreeRingCache::waitForCacheQueue();
    int posts = 0;
    auto token = EventCenter::defaultCenter().observe(
        kFitnessAchievementsUpdatedNotification, [&](const Notification&) { ++posts; });
    auto record = std::make_shared<AchievementRecord>();
    record->identifier = "A";
    record->achievementType = 3;
    record->completionDate = m_noon;
    record->sourceName = "Watch";
    auto other = std::make_shared<AchievementRecord>(*record);
    other->identifier = "B";
    other->completionDate = Date { m_noon.seconds + kDay };
    ASSERT_TRUE(m_store->saveObjectsAndWait({ record, other }).ok());
    settle();
    EXPECT_EQ(posts, 1);
    auto cache = FitnessDayViewCache::createWithDate(m_noon);
    std::vector<std::string> earned;
    cache->achievementsInCalendar(Calendar(CalendarIdentifier::Gregorian, TimeZone::gmt()), [&](auto records) {
        for (auto& r : records)
            earned.push_back(r->identifier);
    });
    settle();
    EXPECT_EQ(earned, (std::vector<std::string> { "A" }));
    // The handler refers to the local posts, so it has to go before this scope ends.
    token->remove();
}

// The holder is shared by store threads, the cache queues and the main thread: reads and writes must never
// see a value freed underneath them (run under the sanitizers).
TEST(DataQueryObjectTest, ConcurrentReadsAndWritesKeepValuesAlive)
{
    DataQueryObject holder;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&holder, t] {
            for (int i = 0; i < 2000; ++i) {
                // Adding the thread number gives neighbouring threads opposite roles at the same
                // step, so writes and reads overlap, and each thread swaps its role on every step.
                if ((i + t) % 2) {
                    holder.setObject(std::make_shared<std::vector<int>>(16, i));
                } else if (auto value = holder.object(); value.has_value()) {
                    // The copied any shares ownership of the vector, so it stays valid even when
                    // another thread replaces the held value at once.
                    EXPECT_EQ(std::any_cast<std::shared_ptr<std::vector<int>>>(value)->size(), 16u);
                }
                holder.addError();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Four threads add 2000 errors each; a lost increment would leave less than 8000.
    EXPECT_EQ(holder.numberOfErrors(), 8000);
}

TEST_F(FitnessDayViewCacheTest, WithoutAStoreNothingIsAskedAndAStoreSetAgainAnswers)
{
    // A sample is stored from the start, so silence below means that nothing was asked, not that
    // there was no data.
    ASSERT_TRUE(m_store->saveObjectsAndWait({ sample(HealthType::kStepCount, 3600, 3700, 1200) }).ok());
    FitnessDayViewCache::setHealthStore(nullptr);
    FitnessThreeRingCache::setHealthStore(nullptr);
    FitnessThreeRingCache::waitForCacheQueue();
    EXPECT_EQ(FitnessDayViewCache::activityModel(), nullptr);
    EXPECT_EQ(FitnessThreeRingCache::activityModel(), nullptr);
    std::vector<double> answers;
    auto cache = FitnessDayViewCache::createWithDate(m_noon);
    cache->steps([&](double steps) { answers.push_back(steps); });
    bool weekAnswered = false;
    FitnessThreeRingCache::loadWeekFromStartDateCompletion(m_midnight, [&](WeekSummarySlots) { weekAnswered = true; });
    FitnessThreeRingCache::waitForCacheQueue();
    settle();
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(weekAnswered);

    FitnessDayViewCache::setHealthStore(m_store);
    FitnessThreeRingCache::setHealthStore(m_store);
    FitnessThreeRingCache::waitForCacheQueue();
    auto again = FitnessDayViewCache::createWithDate(m_noon);
    again->steps([&](double steps) { answers.push_back(steps); });
    settle();
    // The first page is still alive but does not ask again when the store returns: the single 1200
    // comes from the new page.
    EXPECT_EQ(answers, (std::vector<double> { 1200 }));
}
