/*
 * Fetches a week of daily activity summaries and hands them out, from memory when the week is
 * already held. A load runs on the serial queue and looks the week up by its start day; if no
 * value is held, it starts an observer whose callback reads the week with a sample query. The
 * results are sorted into seven day slots, stored in the week's holder and passed to the
 * completion on the main queue. The notification carries the slots as plain dictionaries, which
 * slotsFromUserInfo turns back into summaries.
 */
#include "activity/data/FitnessThreeRingCache.h"

#include "activity/data/DataQueryObject.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/store/HealthLog.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/MemoryCache.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <tuple>

using namespace vyra;

namespace {

using WeekKey = std::tuple<int, int, int, int>;

class CacheClassObject : public Object {
public:
    std::string className() const override { return "FitnessThreeRingCache"; }
};

// The queue orders set-ups and loads. The model has its own lock because activityModel() reads it
// outside the queue, and scriptedRun is atomic because it is written outside the queue.
struct CacheState {
    TaskQueuePtr cacheQueue = TaskQueues::createSerial("FitnessThreeRingCache.cacheQueue");
    MemoryCache<WeekKey, std::shared_ptr<DataQueryObject>> weeks { FitnessThreeRingCache::kWeekCountLimit };
    std::mutex modelLock;
    ActivityModelPtr model;
    std::atomic<bool> scriptedRun { false };
};

CacheState& state()
{
    // Never deleted, so query callbacks and queued tasks that run late in process exit still find
    // the state intact.
    static CacheState* s = new CacheState;
    return *s;
}

Calendar utcCalendar()
{
    return Calendar(CalendarIdentifier::Gregorian, TimeZone::gmt());
}
Calendar localCalendar()
{
    return Calendar(CalendarIdentifier::Gregorian, TimeZone::local());
}

std::string describe(const DateComponents& c)
{
    char text[96];
    std::snprintf(text, sizeof text, "era: %d year: %d month: %d day: %d", c.era, c.year, c.month, c.day);
    return text;
}

// Empty slots are written as empty values rather than skipped, so a position in "caches" stays the
// day's offset from the start. The field names must match those slotsFromUserInfo reads. It posts
// on the calling thread, so callers get onto the main queue first.
void postUpdate(Date startDate, const WeekSummarySlots& slots)
{
    Array caches;
    for (auto& summary : slots) {
        if (!summary) {
            caches.push_back(Value());
            continue;
        }
        caches.push_back(Value(Dictionary {
            { "era", Value(int64_t(summary->era)) },
            { "year", Value(int64_t(summary->year)) },
            { "month", Value(int64_t(summary->month)) },
            { "day", Value(int64_t(summary->day)) },
            { "energyBurned", Value(summary->energyBurned) },
            { "energyBurnedGoal", Value(summary->energyBurnedGoal) },
            { "briskMinutes", Value(summary->briskMinutes) },
            { "briskMinutesGoal", Value(summary->briskMinutesGoal) },
            { "activeHours", Value(summary->activeHours) },
            { "activeHoursGoal", Value(summary->activeHoursGoal) },
        }));
    }
    EventCenter::defaultCenter().post(kFitnessActivityCacheUpdatedNotification,
        FitnessThreeRingCache::notificationObject(),
        Dictionary { { "startDate", Value(startDate) }, { "caches", Value(std::move(caches)) } });
}

}

void FitnessThreeRingCache::setHealthStore(HealthRecordStorePtr store)
{
    state().cacheQueue->async([store] {
        // No store: no model, so loads answer nothing until a store comes.
        auto model = store ? ActivityModel::create(store) : nullptr;
        {
            std::lock_guard lock(state().modelLock);
            state().model = model;
        }
        DataQueryObject::setHealthStore(store);
    });
}

ActivityModelPtr FitnessThreeRingCache::activityModel()
{
    std::lock_guard lock(state().modelLock);
    return state().model;
}

const ObjectPtr& FitnessThreeRingCache::notificationObject()
{
    static const ObjectPtr object = std::make_shared<CacheClassObject>();
    return object;
}

void FitnessThreeRingCache::setScriptedRunInProgress(bool running)
{
    state().scriptedRun = running;
}

size_t FitnessThreeRingCache::cachedWeekCount()
{
    return state().weeks.count();
}

void FitnessThreeRingCache::waitForCacheQueue()
{
    state().cacheQueue->sync([] {});
}

// A fetched week is posted by this completion and a held one by the load itself, so neither case
// posts twice.
void FitnessThreeRingCache::loadWeekFromStartDate(Date startDate)
{
    loadWeekFromStartDateCompletion(startDate, [startDate](WeekSummarySlots slots) { postUpdate(startDate, slots); });
}

// The completion lives on in the observer's handler and runs again whenever a later change makes
// the observer fire and the fetch succeeds, so what it captures must stay valid that long.
void FitnessThreeRingCache::loadWeekFromStartDateCompletion(
    Date startDate, std::function<void(WeekSummarySlots)> completion)
{
    state().cacheQueue->async([startDate, completion = std::move(completion)] {
        auto utc = utcCalendar();
        auto endDate = utc.dateByAddingDays(startDate, 7);
        // Range and key use the UTC day. Local midnight of 9 March in a zone two hours ahead is 8
        // March 22:00 UTC, so the range begins on 8 March; normalizing counts from the local 9
        // March, gives 8 March slot -1 and drops it.
        auto start = utc.components(startDate);
        auto end = utc.components(endDate);
        WeekKey key { start.era, start.year, start.month, start.day };

        if (!state().scriptedRun) {
            // A holder can exist without a value, between the observer's first callback and the
            // sample's answer or after an error. Such a week is fetched again instead of being
            // answered as empty.
            if (auto held = state().weeks.objectForKey(key); held && (*held)->hasObject()) {
                // any_cast throws unless the type is exactly the one stored, so this must stay the
                // type passed to setObject below.
                auto slots = std::any_cast<WeekSummarySlots>((*held)->object());
                TaskQueues::main()->async([startDate, slots] { postUpdate(startDate, slots); });
                return;
            }
        }

        auto model = activityModel();
        if (!model)
            return;
        auto predicate = HealthRecordStore::predicateForActivitySummaries(start, end);
        if (auto sources = model->sourcesPredicate())
            predicate = HealthRecordStore::andPredicate({ predicate, sources });

        // The week's holder keeps the observer and with it this handler; a strong capture would
        // keep a replaced model alive along with them.
        std::weak_ptr<ActivityModel> weakModel = model;
        auto observer = ObserverQuery::create(HealthType::kActivitySummary, predicate,
            [key, start, end, predicate, startDate, completion, weakModel](const std::shared_ptr<ObserverQuery>& query,
                ObserverQuery::Completion done, std::optional<Error> error) {
                auto holder = state().weeks.objectForKey(key);
                if (!holder) {
                    holder = std::make_shared<DataQueryObject>();
                    state().weeks.setObject(key, *holder);
                }
                (*holder)->setQuery(query);
                if (error) {
                    HealthLog::log(3,
                        "[Fitness] Error observing historical ring query from " + describe(start) + " to "
                            + describe(end));
                    return;
                }
                auto model = weakModel.lock();
                if (!model)
                    return;
                auto sample = SampleQuery::create(HealthType::kActivitySummary, predicate, SampleQuery::kNoLimit,
                    SampleQuery::Sort::None, [key, predicate, startDate, completion](auto&, auto results) {
                        // No results means failure and changes nothing. An empty list is a valid
                        // answer: it becomes seven null slots, which are cached and delivered.
                        if (!results) {
                            HealthLog::log(3,
                                "[Fitness] Error fetching historical ring query from " + predicate->predicateFormat());
                            return;
                        }
                        auto slots = cacheQueueNormalizeCachesTo7DayWeekDate(*results, startDate);
                        // Looked up afresh because the week may have been evicted while the query
                        // ran; the slots are then still delivered but not kept.
                        if (auto cached = state().weeks.objectForKey(key))
                            (*cached)->setObject(slots);
                        TaskQueues::main()->async([completion, slots] { completion(slots); });
                    });
                model->executeQuery(sample);
                done();
            });
        model->executeQuery(observer);
    });
}

WeekSummarySlots FitnessThreeRingCache::cacheQueueNormalizeCachesTo7DayWeekDate(
    const std::vector<HealthObjectPtr>& summaries, Date startDate)
{
    WeekSummarySlots slots {};
    // Whole days between two local days, counted on their day numbers so a daylight-saving change in between
    // does not shorten a day.
    auto utc = utcCalendar();
    auto startDay = localCalendar().components(startDate);
    DateComponents startNoTime;
    startNoTime.year = startDay.year;
    startNoTime.month = startDay.month;
    startNoTime.day = startDay.day;
    auto startNumber = utc.dateFromComponents(startNoTime).seconds / 86400;
    std::array<std::shared_ptr<DailyActivitySummary>, 7> merged {};
    for (auto& object : summaries) {
        if (!object || object->kind() != HealthObject::Kind::Summary)
            continue;
        auto& summary = static_cast<const DailyActivitySummary&>(*object);
        DateComponents day;
        day.year = summary.year;
        day.month = summary.month;
        day.day = summary.day;
        // With a start of 9 March, a summary of 12 March gets 3 and one of 16 March gets 7, which
        // the next test drops. Rounding absorbs any fraction left by the division.
        auto slot = static_cast<long>(std::lround(utc.dateFromComponents(day).seconds / 86400 - startNumber));
        if (slot < 0 || slot > 6)
            continue;
        auto& kept = merged[static_cast<size_t>(slot)];
        if (!kept) {
            // A copy, because merging a second summary for the day changes it and the query's own
            // object must stay as it was.
            kept = std::make_shared<DailyActivitySummary>(summary);
            continue;
        }
        // The energy goal moves with the larger burn: 300 of 500 followed by 400 of 600 gives 400
        // of 600. Minutes and hours each take their own maximum, while their goals stay those of
        // the day's first summary.
        if (kept->energyBurned < summary.energyBurned) {
            kept->energyBurned = summary.energyBurned;
            kept->energyBurnedGoal = summary.energyBurnedGoal;
        }
        if (kept->briskMinutes < summary.briskMinutes)
            kept->briskMinutes = summary.briskMinutes;
        if (kept->activeHours < summary.activeHours)
            kept->activeHours = summary.activeHours;
    }
    for (size_t i = 0; i < 7; ++i)
        slots[i] = merged[i];
    return slots;
}

// A missing or mistyped "caches" gives seven null slots; a short list leaves the tail null, and
// entries past the seventh are ignored.
WeekSummarySlots FitnessThreeRingCache::slotsFromUserInfo(const Dictionary& userInfo)
{
    WeekSummarySlots slots {};
    auto found = userInfo.find("caches");
    if (found == userInfo.end() || !found->second.isArray())
        return slots;
    auto& caches = found->second.array();
    for (size_t i = 0; i < 7 && i < caches.size(); ++i) {
        auto* fields = caches[i].ifDictionary();
        if (!fields)
            continue;
        auto summary = std::make_shared<DailyActivitySummary>();
        auto number = [&](const char* key) {
            auto it = fields->find(key);
            return it == fields->end() ? 0.0 : it->second.toReal();
        };
        summary->era = static_cast<int>(number("era"));
        summary->year = static_cast<int>(number("year"));
        summary->month = static_cast<int>(number("month"));
        summary->day = static_cast<int>(number("day"));
        summary->energyBurned = number("energyBurned");
        summary->energyBurnedGoal = number("energyBurnedGoal");
        summary->briskMinutes = number("briskMinutes");
        summary->briskMinutesGoal = number("briskMinutesGoal");
        summary->activeHours = number("activeHours");
        summary->activeHoursGoal = number("activeHoursGoal");
        slots[i] = summary;
    }
    return slots;
}
