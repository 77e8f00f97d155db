/*
 * Checks a week cache of daily activity summaries against a real record store: seeds summaries,
 * asks for a week by its first day, and compares the seven slots that come back through a
 * completion or a posted notification. The cache is reached through static calls, so its state
 * outlives a test, and the fixture gives it a new store and posts a memory warning around each
 * one. Work hops between the store, the cache's queue and the main thread, so a test calls
 * settle() before it looks at results. Slot contents are compared as plain energy numbers.
 */
#include "activity/data/FitnessThreeRingCache.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/HealthLog.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// The brisk-minute and active-hour goals are fixed at 30 and 12; a test that needs another goal
// sets the field on the returned object.
std::shared_ptr<DailyActivitySummary> summary(
    int year, int month, int day, double energy, double goal = 500, double minutes = 0, double hours = 0)
{
    auto made = std::make_shared<DailyActivitySummary>();
    made->year = year;
    made->month = month;
    made->day = day;
    made->energyBurned = energy;
    made->energyBurnedGoal = goal;
    made->briskMinutes = minutes;
    made->briskMinutesGoal = 30;
    made->activeHours = hours;
    made->activeHoursGoal = 12;
    made->sourceName = "Watch";
    return made;
}

// Midnight of a day in the device's zone.
Date localMidnight(int year, int month, int day)
{
    DateComponents c;
    c.year = year;
    c.month = month;
    c.day = day;
    return Calendar(CalendarIdentifier::Gregorian, TimeZone::local()).dateFromComponents(c);
}

class FitnessThreeRingCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With the device on UTC, localMidnight gives the same instants as the GMT calendars that
        // some tests use to step weeks and build expected texts.
        TimeZone::setDeviceZoneName("UTC");
        EventCenter::defaultCenter().post(kApplicationDidReceiveMemoryWarningNotification);
        m_store = HealthRecordStore::create();
        FitnessThreeRingCache::setHealthStore(m_store);
        // Some tests end with this flag still on, so it is put back here before the next one loads
        // anything.
        FitnessThreeRingCache::setScriptedRunInProgress(false);
        // Drained before the observer is added, so that work left over from the reset cannot add
        // to m_posts.
        m_env.runUntilIdle();
        m_token = EventCenter::defaultCenter().observe(
            kFitnessActivityCacheUpdatedNotification, [this](const Notification& note) {
                EXPECT_TRUE(TaskQueues::isMainThread());
                EXPECT_EQ(note.object, FitnessThreeRingCache::notificationObject());
                m_posts.push_back(note);
            });
        HealthLog::clearRecentLines();
    }
    void TearDown() override
    {
        // The observer's lambda holds this fixture, so it goes first; the memory warning and the
        // drain below may still run main-thread work.
        m_token->remove();
        EventCenter::defaultCenter().post(kApplicationDidReceiveMemoryWarningNotification);
        m_env.runUntilIdle();
        // The store finishes its pending work before the engine under it is reset.
        m_store->waitUntilIdle();
        HealthRecordStore::resetSharedEngine();
        TimeZone::setDeviceZoneName("");
    }

    void settle()
    {
        // One pass follows a single trip from store to cache queue to main thread. An answer can
        // start another query, so the trip is repeated; a longer chain of hops would need more
        // passes.
        for (int i = 0; i < 4; ++i) {
            m_store->waitUntilIdle();
            FitnessThreeRingCache::waitForCacheQueue();
            m_env.runUntilIdle();
        }
    }

    // An empty slot becomes -1, which keeps a missing day distinct from a day with zero energy.
    static std::vector<double> energies(const WeekSummarySlots& slots)
    {
        std::vector<double> found;
        for (auto& slot : slots)
            found.push_back(slot ? slot->energyBurned : -1);
        return found;
    }

    vyra::testing::TaskEnvironment m_env;
    vyra::testing::ScopedRoot m_root;
    HealthRecordStorePtr m_store;
    EventCenter::TokenPtr m_token;
    // Notifications seen since SetUp, or since a test last cleared the list; their count shows how
    // often a week was reported.
    std::vector<Notification> m_posts;
};

}

TEST_F(FitnessThreeRingCacheTest, SevenLocalDaysLandInSlotsZeroToSixInEveryZone)
{
    // The two daylight-saving rows have a day that is not 24 hours long. From midnight on 25
    // October in Berlin, six times 86400 seconds ends at 23:00 on the 30th, so slots must be found
    // by calendar day and not by elapsed seconds.
    struct Case {
        const char* name;
        const char* zone;
        int month, day;
        // Offsets at the week's start and at its last day.
        int startOffset, endOffset;
    } cases[] = {
        { "UTC", "UTC", 3, 1, 0, 0 },
        { "UTC+9", "Asia/Tokyo", 3, 1, 9 * 3600, 9 * 3600 },
        { "UTC-8", "America/Los_Angeles", 2, 1, -8 * 3600, -8 * 3600 },
        { "over the spring daylight-saving change", "America/Los_Angeles", 3, 8, -8 * 3600, -7 * 3600 },
        { "over the autumn daylight-saving change", "Europe/Berlin", 10, 25, 2 * 3600, 1 * 3600 },
    };
    // Nine days around each week: the day before and the day after must drop out.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Weeks held from the previous zone are let go before the zone changes.
        EventCenter::defaultCenter().post(kApplicationDidReceiveMemoryWarningNotification);
        TimeZone::setDeviceZoneName(c.zone);
        ASSERT_TRUE(m_store->deleteObjectsAndWait({}).ok());
        auto start = localMidnight(2026, c.month, c.day);
        Calendar local(CalendarIdentifier::Gregorian, TimeZone::local());
        EXPECT_EQ(TimeZone::local().secondsFromGMTForDate(start), c.startOffset);
        EXPECT_EQ(TimeZone::local().secondsFromGMTForDate(local.dateByAddingDays(start, 6)), c.endOffset);
        EXPECT_EQ(local.components(start).hour, 0);
        std::vector<HealthObjectPtr> seeded;
        for (int offset = -1; offset <= 7; ++offset) {
            auto day = local.components(local.dateByAddingDays(start, offset));
            // The energy names both the day and the case: for the week of 8 March the nine days
            // carry 8099 to 8107, and only 8100 to 8106 may come back. A shift by one day would
            // show in the numbers.
            seeded.push_back(summary(day.year, day.month, day.day, 100 + offset + 1000 * c.day));
        }
        ASSERT_TRUE(m_store->saveObjectsAndWait(seeded).ok());
        // The week's observer outlives this iteration, so its completion holds its own answer.
        auto answer = std::make_shared<std::optional<WeekSummarySlots>>();
        // With the flag on, a load queries the store and calls its completion even for a week
        // already cached.
        FitnessThreeRingCache::setScriptedRunInProgress(true);
        FitnessThreeRingCache::loadWeekFromStartDateCompletion(
            start, [answer](WeekSummarySlots slots) { *answer = slots; });
        settle();
        FitnessThreeRingCache::setScriptedRunInProgress(false);
        // The optional tells a completion that never ran from one that delivered seven empty
        // slots.
        ASSERT_TRUE(*answer);
        std::vector<double> expected;
        for (int i = 0; i < 7; ++i)
            expected.push_back(100 + i + 1000 * c.day);
        EXPECT_EQ(energies(**answer), expected);
        // The store is shared by the cases and their days overlap, so leftovers would be merged
        // into the next case's slots.
        ASSERT_TRUE(m_store->deleteObjectsAndWait(seeded).ok());
    }
}

// Calls the normalizing step directly, with no store or queue involved. For each measure the
// larger amount wins and brings its own goal along: energy 350 comes with 450, while 20 minutes
// beats 10 and so keeps the goal of 30, not 99. Hours are judged separately and take 9 from the
// other record.
TEST_F(FitnessThreeRingCacheTest, TwoSummariesOfADayMergeAndOutsideDaysDrop)
{
    auto kept = summary(2026, 3, 3, 300, 400, 20, 5);
    auto larger = summary(2026, 3, 3, 350, 450, 10, 9);
    larger->briskMinutesGoal = 99;
    auto slots = FitnessThreeRingCache::cacheQueueNormalizeCachesTo7DayWeekDate(
        { kept, larger, summary(2026, 2, 28, 1), summary(2026, 3, 8, 2), summary(2026, 3, 7, 3) },
        localMidnight(2026, 3, 1));
    ASSERT_TRUE(slots[2]);
    EXPECT_EQ(slots[2]->energyBurned, 350);
    EXPECT_EQ(slots[2]->energyBurnedGoal, 450);
    EXPECT_EQ(slots[2]->briskMinutes, 20);
    EXPECT_EQ(slots[2]->briskMinutesGoal, 30);
    EXPECT_EQ(slots[2]->activeHours, 9);
    // The week starts on 1 March, so the 3rd is slot 2 and the 7th is slot 6; 28 February and 8
    // March lie just outside.
    EXPECT_EQ(energies(slots), (std::vector<double> { -1, -1, 350, -1, -1, -1, 3 }));
    // The store's record itself is never changed by the merge.
    EXPECT_EQ(kept->energyBurned, 300);

    // Equal energy keeps the first record's goal.
    auto same = summary(2026, 3, 4, 300, 999);
    slots = FitnessThreeRingCache::cacheQueueNormalizeCachesTo7DayWeekDate(
        { summary(2026, 3, 4, 300, 400), same }, localMidnight(2026, 3, 1));
    EXPECT_EQ(slots[3]->energyBurnedGoal, 400);
}

TEST_F(FitnessThreeRingCacheTest, ACachedWeekAnswersWithoutAQueryOutsideAScriptedRun)
{
    ASSERT_TRUE(m_store->saveObjectsAndWait({ summary(2026, 3, 2, 42) }).ok());
    auto start = localMidnight(2026, 3, 1);
    FitnessThreeRingCache::loadWeekFromStartDate(start);
    settle();
    ASSERT_EQ(m_posts.size(), 1u);
    EXPECT_EQ(m_posts[0].userInfo.at("startDate"), Value(start));
    EXPECT_EQ(energies(FitnessThreeRingCache::slotsFromUserInfo(m_posts[0].userInfo)),
        (std::vector<double> { -1, 42, -1, -1, -1, -1, -1 }));

    // Counting starts again here, so the zero below speaks for the second load alone.
    m_store->resetQueryCount();
    int completions = 0;
    FitnessThreeRingCache::loadWeekFromStartDateCompletion(start, [&](WeekSummarySlots) { ++completions; });
    settle();
    EXPECT_EQ(m_store->queryCount(), 0);
    // A cached answer arrives as a second notification only; the completion passed with that load
    // is not called.
    EXPECT_EQ(completions, 0);
    ASSERT_EQ(m_posts.size(), 2u);
    EXPECT_EQ(energies(FitnessThreeRingCache::slotsFromUserInfo(m_posts[1].userInfo))[1], 42);

    FitnessThreeRingCache::setScriptedRunInProgress(true);
    FitnessThreeRingCache::loadWeekFromStartDateCompletion(start, [&](WeekSummarySlots) { ++completions; });
    settle();
    EXPECT_GT(m_store->queryCount(), 0);
    EXPECT_EQ(completions, 1);
}

TEST_F(FitnessThreeRingCacheTest, AChangeRepostsTheWeekAndTheLaterOfTwoEarlyLoadsStopsTheOther)
{
    auto start = localMidnight(2026, 3, 1);
    int first = 0, second = 0;
    // Held callbacks let both loads start before either has an answer, so the second cannot be
    // served from the cache.
    m_store->setHoldCallbacks(true);
    FitnessThreeRingCache::loadWeekFromStartDateCompletion(start, [&](WeekSummarySlots) { ++first; });
    FitnessThreeRingCache::loadWeekFromStartDateCompletion(start, [&](WeekSummarySlots) { ++second; });
    settle();
    m_store->setHoldCallbacks(false);
    settle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // The saved day falls inside the week, so the surviving observer wakes and calls its
    // completion a second time.
    ASSERT_TRUE(m_store->saveObjectsAndWait({ summary(2026, 3, 5, 77) }).ok());
    settle();
    EXPECT_EQ(first, 1) << "the earlier observer was stopped";
    EXPECT_EQ(second, 2);
    // A day of another week does not wake this one.
    ASSERT_TRUE(m_store->saveObjectsAndWait({ summary(2026, 3, 20, 1) }).ok());
    settle();
    EXPECT_EQ(second, 2);
}

TEST_F(FitnessThreeRingCacheTest, TheThirtyFirstWeekEvictsOneAndStopsItsObserver)
{
    Calendar utc(CalendarIdentifier::Gregorian, TimeZone::gmt());
    auto first = localMidnight(2025, 1, 5);
    // One after the other, so the first week is the oldest whatever order loads end in on a busy machine.
    for (int week = 0; week < 31; ++week) {
        FitnessThreeRingCache::loadWeekFromStartDate(utc.dateByAddingDays(first, 7 * week));
        settle();
    }
    // The cache keeps 30 weeks. Each of the 31 loads posted once, and the eviction added no post.
    EXPECT_EQ(FitnessThreeRingCache::cachedWeekCount(), 30u);
    EXPECT_EQ(m_posts.size(), 31u);

    // The first week was dropped: its observer no longer reports; a kept week still does.
    m_posts.clear();
    // 6 January belongs to the first week, 5 to 11 January; 13 January below belongs to the
    // second, which is still cached.
    ASSERT_TRUE(m_store->saveObjectsAndWait({ summary(2025, 1, 6, 5) }).ok());
    settle();
    EXPECT_TRUE(m_posts.empty());
    ASSERT_TRUE(m_store->saveObjectsAndWait({ summary(2025, 1, 13, 6) }).ok());
    settle();
    EXPECT_EQ(m_posts.size(), 1u);
}

TEST_F(FitnessThreeRingCacheTest, QueryErrorsAreLoggedWithTheirTextsAndPostNothing)
{
    auto start = localMidnight(2026, 3, 1);
    // The failure is armed before the load, so it hits the observing query. The second half arms
    // it after the observer has started, so it hits the fetch that follows, which logs a different
    // text.
    m_store->failNextQueries(HealthType::kActivitySummary, 1);
    FitnessThreeRingCache::loadWeekFromStartDate(start);
    settle();
    EXPECT_TRUE(m_posts.empty());
    EXPECT_EQ(HealthLog::recentLines(),
        (std::vector<std::string> { "[Fitness] Error observing historical ring query from era: 1 year: 2026 month: 3 "
                                    "day: 1 to era: 1 year: 2026 month: 3 day: 8" }));

    HealthLog::clearRecentLines();
    // Holding the callbacks keeps the fetch from starting until the failure has been armed.
    m_store->setHoldCallbacks(true);
    FitnessThreeRingCache::setScriptedRunInProgress(true);
    FitnessThreeRingCache::loadWeekFromStartDate(start);
    settle();
    m_store->failNextQueries(HealthType::kActivitySummary, 1);
    m_store->setHoldCallbacks(false);
    settle();
    EXPECT_TRUE(m_posts.empty());
    // The expected text comes from the store's own predicate, running from the first day to the
    // day after the last. Adding 7 times 86400 seconds is exact here because the calendar is GMT.
    auto predicate = HealthRecordStore::predicateForActivitySummaries(
        Calendar(CalendarIdentifier::Gregorian, TimeZone::gmt()).components(start),
        Calendar(CalendarIdentifier::Gregorian, TimeZone::gmt()).components(Date { start.seconds + 7 * 86400 }));
    EXPECT_EQ(HealthLog::recentLines(),
        (std::vector<std::string> {
            "[Fitness] Error fetching historical ring query from " + predicate->predicateFormat() }));
}
