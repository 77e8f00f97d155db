/*
 * Answers one day's figures, charts and workouts from a map of DataQueryObject holders, and
 * queries the store for those it does not have yet. A getter first tries the map; otherwise it
 * starts a query whose handler stores the value, keeps the query in the holder and calls the
 * completion on the main queue. Failed queries are started again until the holder's error count
 * reaches kMaximumErrors. The map is reached through the cache's serial queue, while the store and
 * the activity model are shared by all days under a process-wide lock. setHealthStore has to come
 * before the getters, which have nothing to ask without a store.
 */
#include "activity/data/FitnessDayViewCache.h"

#include "platform/runtime/EventCenter.h"
#include "platform/store/HealthLog.h"
#include "platform/ui/Calendar.h"

#include <mutex>

using namespace vyra;

namespace {

// Observes the activity model for the whole process.
class SharedDayCacheObserver : public ActivityModelObserver {
public:
    // Passes the model's callback on as a notification, so listeners need not know which model is
    // current.
    void achievementsUpdated() override { EventCenter::defaultCenter().post(kFitnessAchievementsUpdatedNotification); }
};

struct ClassState {
    std::mutex lock;
    HealthRecordStorePtr store;
    ActivityModelPtr model;
    // One observer serves the whole process and moves from the old model to the new one whenever
    // the store changes.
    std::shared_ptr<SharedDayCacheObserver> sharedInstance = std::make_shared<SharedDayCacheObserver>();
};

ClassState& classState()
{
    // Deliberately never deleted, so threads still running while the process exits find a valid
    // lock.
    static ClassState* s = new ClassState;
    return *s;
}

HealthRecordStorePtr store()
{
    std::lock_guard lock(classState().lock);
    return classState().store;
}

std::string describeDate(Date date)
{
    return date.iso8601();
}

std::string describeError(const Error& error)
{
    return error.description();
}

}

HealthRecordStorePtr FitnessDayViewCache::healthStore()
{
    auto& s = classState();
    std::lock_guard lock(s.lock);
    return s.store;
}

void FitnessDayViewCache::setHealthStore(HealthRecordStorePtr healthStore)
{
    auto& s = classState();
    std::lock_guard lock(s.lock);
    s.store = healthStore;
    // The observer leaves the old model first. If someone else still holds that model, it would
    // otherwise go on posting achievement updates beside the new one.
    if (s.model)
        s.model->removeObserver(s.sharedInstance);
    // No store (the app going away, a test putting things back): no model and nothing to ask.
    s.model = healthStore ? ActivityModel::create(healthStore) : nullptr;
    if (s.model)
        s.model->addObserver(s.sharedInstance);
}

ActivityModelPtr FitnessDayViewCache::activityModel()
{
    std::lock_guard lock(classState().lock);
    return classState().model;
}

PredicateFilterPtr FitnessDayViewCache::dayPredicateForDay(Date date)
{
    return ActivityModel::dayPredicate(date, Calendar::current(), nullptr);
}

std::shared_ptr<FitnessDayViewCache> FitnessDayViewCache::createWithDate(Date date)
{
    // The query handlers rely on weak_from_this(), which works just for objects owned by a
    // shared_ptr.
    return std::shared_ptr<FitnessDayViewCache>(new FitnessDayViewCache(date));
}

FitnessDayViewCache::FitnessDayViewCache(Date date)
    : m_date(date)
    , m_dataQueue(TaskQueues::createSerial("healthDataQueue"))
{
}

FitnessDayViewCache::~FitnessDayViewCache()
{
    // The holders are moved out on the queue but destroyed when this function ends, so stopping
    // their queries does not happen inside the queue's block.
    std::map<DayDataKey, std::shared_ptr<DataQueryObject>> released;
    m_dataQueue->sync([&] { released.swap(m_objects); });
}

std::shared_ptr<DataQueryObject> FitnessDayViewCache::cachedObjectForKey(DayDataKey key)
{
    std::shared_ptr<DataQueryObject> holder;
    // Reading on the serial queue keeps this from meeting an insertion by another thread. A key
    // that was never used gives null and adds no entry.
    m_dataQueue->sync([&] {
        if (auto found = m_objects.find(key); found != m_objects.end())
            holder = found->second;
    });
    return holder;
}

void FitnessDayViewCache::setCachedObjectForKey(std::shared_ptr<DataQueryObject> holder, DayDataKey key)
{
    m_dataQueue->sync([&] { m_objects[key] = std::move(holder); });
}

std::shared_ptr<DataQueryObject> FitnessDayViewCache::holderForKey(DayDataKey key)
{
    std::shared_ptr<DataQueryObject> holder;
    // Lookup and creation are one step on the queue, so two threads asking for a new key get the
    // same holder and neither loses its query or error count.
    m_dataQueue->sync([&] {
        auto& slot = m_objects[key];
        if (!slot)
            slot = std::make_shared<DataQueryObject>();
        holder = slot;
    });
    return holder;
}

template <typename T>
bool FitnessDayViewCache::checkIfInCacheAndReturn(DayDataKey key, const std::function<void(T)>& completion)
{
    auto holder = cachedObjectForKey(key);
    // A holder can exist before its first value, for example after a failed query, so an empty one
    // counts as a miss.
    if (!holder || !holder->hasObject())
        return false;
    // Even a hit is answered later on the main queue, never within the call. The value is read
    // when the block runs, so it may be newer than at the check. any_cast throws on another type,
    // so each key must keep to one value type.
    TaskQueues::main()->async([holder, completion] {
        if (completion)
            completion(std::any_cast<T>(holder->object()));
    });
    return true;
}

template <typename T>
ActivityModelPtr FitnessDayViewCache::modelUnlessCached(DayDataKey key, const std::function<void(T)>& completion)
{
    // Null means either that the cache has answered or that there is no model. The caller stops in
    // both cases.
    if (checkIfInCacheAndReturn(key, completion))
        return nullptr;
    return activityModel();
}

template <typename T>
DayDataResult FitnessDayViewCache::handleResult(const std::optional<Error>& error, T value, DayDataKey key,
    const HealthQueryPtr& query, const std::function<void(T)>& completion)
{
    // Common end of the single-value queries. The query is kept first, even for an error, so that
    // the holder can stop it; when a retry's query arrives here, it replaces the failed one and
    // stops it.
    auto holder = holderForKey(key);
    holder->setQuery(query);
    if (error) {
        HealthLog::log(3,
            "[Fitness] Error getting data type of key: " + std::to_string(static_cast<unsigned>(key))
                + " for date: " + describeDate(m_date) + ", error: " + describeError(*error));
        // The count is kept per key and covers errors in a row, since a success sets it back to 0.
        // If the maximum were 3, the first two errors would answer Retry and the third GaveUp.
        return holder->addError() < kMaximumErrors ? DayDataResult::Retry : DayDataResult::GaveUp;
    }
    holder->setNumberOfErrors(0);
    holder->setObject(value);
    // The block carries the value itself, so each answer is delivered as it came even if the
    // holder has changed since.
    TaskQueues::main()->async([completion, value] {
        if (completion)
            completion(value);
    });
    return DayDataResult::Delivered;
}

void FitnessDayViewCache::bmr(std::function<void(double)> completion)
{
    if (checkIfInCacheAndReturn(DayDataKey::Bmr, completion))
        return;
    auto calendar = Calendar::current();
    // The last second of the day: the next day's start less one, 23:59:59 on an ordinary day.
    // Going by calendar days keeps this right when the clocks change and a day has 23 or 25 hours.
    auto endOfDay = Date { calendar.dateByAddingDays(calendar.startOfDay(m_date), 1).seconds - 1 };
    std::weak_ptr<FitnessDayViewCache> weak = weak_from_this();
    auto healthStore = store();
    if (!healthStore)
        return;
    healthStore->basalMetabolicRateForDate(endOfDay, calendar, [weak, completion](Result<double> rate) {
        auto self = weak.lock();
        if (!self)
            return;
        std::optional<Error> error;
        if (!rate)
            error = rate.error();
        // The 0.0 given along with an error is never stored, because handleResult returns before
        // it reaches the value. The query is null, as this request leaves nothing running to be
        // stopped.
        if (self->handleResult(error, rate ? *rate : 0.0, DayDataKey::Bmr, nullptr, completion) == DayDataResult::Retry)
            self->bmr(completion);
    });
}

void FitnessDayViewCache::valueQuery(
    DayDataKey key, const std::string& type, double interval, std::function<void(StatisticsCollection)> completion)
{
    auto model = modelUnlessCached(key, completion);
    if (!model)
        return;
    // The cache owns the holder, which owns the query and with it this handler. A strong reference
    // here would close the circle and keep the cache alive for good.
    std::weak_ptr<FitnessDayViewCache> weak = weak_from_this();
    auto query = model->statisticsCollectionQueryForDate(m_date, interval, type, model->sourcesPredicate(), true,
        [weak, key, completion](
            const std::shared_ptr<StatisticsCollectionQuery>& query, Result<StatisticsCollection> result) {
            auto self = weak.lock();
            if (!self)
                return;
            std::optional<Error> error;
            if (!result)
                error = result.error();
            auto answer = self->handleResult(error, result ? *result : StatisticsCollection {}, key, query, completion);
            // Two getters come through here, so a key other than MoveChart means the exercise
            // chart. The retry calls the getter again, which looks in the cache before it starts a
            // new query.
            if (answer == DayDataResult::Retry)
                key == DayDataKey::MoveChart ? self->moveChart(completion) : self->exerciseChart(completion);
        });
    model->executeQuery(query);
}

void FitnessDayViewCache::moveChart(std::function<void(StatisticsCollection)> completion)
{
    valueQuery(
        DayDataKey::MoveChart, ActivityModel::calorieQuantityType(), kChartIntervalSeconds, std::move(completion));
}

void FitnessDayViewCache::exerciseChart(std::function<void(StatisticsCollection)> completion)
{
    valueQuery(
        DayDataKey::ExerciseChart, ActivityModel::exerciseQuantityType(), kChartIntervalSeconds, std::move(completion));
}

void FitnessDayViewCache::numberQuery(DayDataKey key, const std::string& type, std::function<void(double)> completion,
    void (FitnessDayViewCache::*getter)(std::function<void(double)>))
{
    auto model = modelUnlessCached(key, completion);
    if (!model)
        return;
    std::weak_ptr<FitnessDayViewCache> weak = weak_from_this();
    // The getter is passed along because several figures share this handler, and a retry has to
    // start again at the one that asked.
    auto handler = [weak, key, completion, getter](
                       const std::shared_ptr<StatisticsCollectionQuery>& query, Result<StatisticsCollection> result) {
        auto self = weak.lock();
        if (!self)
            return;
        std::optional<Error> error;
        // Active time is the number of statistics returned for 60-second intervals, whatever their
        // energy: 42 of them give 42. Steps and distance take the sum over the day instead.
        double value = 0;
        if (!result)
            error = result.error();
        else if (key == DayDataKey::ActiveTime)
            value = static_cast<double>(result->statistics().size());
        else
            value = result->totalSum();
        if (self->handleResult(error, value, key, query, completion) == DayDataResult::Retry)
            ((*self).*getter)(completion);
    };
    // This choice must match the one in the handler: counting entries makes sense with one-minute
    // intervals, while a daily total needs just the sum.
    auto query = key == DayDataKey::ActiveTime
        ? model->statisticsCollectionQueryForDate(m_date, 60, type, model->sourcesPredicate(), true, handler)
        : model->dailyTotalQueryForDate(m_date, type, model->sourcesPredicate(), true, handler);
    model->executeQuery(query);
}

void FitnessDayViewCache::activeTime(std::function<void(double)> completion)
{
    numberQuery(DayDataKey::ActiveTime, ActivityModel::activeEnergyQuantityType(), std::move(completion),
        &FitnessDayViewCache::activeTime);
}

void FitnessDayViewCache::steps(std::function<void(double)> completion)
{
    numberQuery(
        DayDataKey::Steps, ActivityModel::stepQuantityType(), std::move(completion), &FitnessDayViewCache::steps);
}

void FitnessDayViewCache::distance(std::function<void(double)> completion)
{
    numberQuery(DayDataKey::Distance, ActivityModel::distanceQuantityType(), std::move(completion),
        &FitnessDayViewCache::distance);
}

void FitnessDayViewCache::standChartAndIdleHours(
    std::function<void(double, std::vector<HourlyStandInfo::Hour>)> completion)
{
    using Pair = std::pair<double, std::vector<HourlyStandInfo::Hour>>;
    // Done by hand because this completion takes two arguments, while the shared helper passes
    // one. Hours and chart are stored together as one pair, so they come from the same answer.
    if (auto holder = cachedObjectForKey(DayDataKey::StandChart); holder && holder->hasObject()) {
        TaskQueues::main()->async([holder, completion] {
            auto pair = std::any_cast<Pair>(holder->object());
            completion(pair.first, pair.second);
        });
        return;
    }
    auto holder = holderForKey(DayDataKey::StandChart);
    auto model = activityModel();
    // No store: nothing to ask, the page keeps its placeholders.
    if (!model)
        return;
    std::weak_ptr<FitnessDayViewCache> weak = weak_from_this();
    // The handler stays with a long-running observer, so it holds neither the cache nor the model
    // and does nothing once either is gone.
    std::weak_ptr<ActivityModel> weakModel = model;
    auto observer = model->activeAndIdleHoursObserverQueryForDate(m_date, model->sourcesPredicate(),
        [weak, weakModel, completion](
            const std::shared_ptr<ObserverQuery>& query, ObserverQuery::Completion done, std::optional<Error> error) {
            auto self = weak.lock();
            auto model = weakModel.lock();
            if (!self || !model)
                return;
            auto holder = self->holderForKey(DayDataKey::StandChart);
            // Keeping the observer in the holder ties it to the cache: when the cache is released,
            // the observer is stopped.
            holder->setQuery(query);
            if (error) {
                // An error brings no values, so the getter is started again with a new observer,
                // which takes the failed one's place in the holder when it first reports. At the
                // maximum this simply ends.
                if (holder->addError() < kMaximumErrors) {
                    HealthLog::log(3,
                        "[Fitness] Error observing stand chart and idle hours for " + describeDate(self->m_date) + ", "
                            + describeError(*error));
                    self->standChartAndIdleHours(completion);
                }
                return;
            }
            // The sample step holds the cache until it finishes.
            model->executeQuery(model->activeIdleAndGoalHoursQueryForDate(
                self->m_date, model->sourcesPredicate(), [self, completion](Result<HourlyStandInfo> info) {
                    if (!info) {
                        HealthLog::log(3,
                            "[Fitness] Error fetching idle and hourly chart info for " + describeDate(self->m_date)
                                + ", " + describeError(info.error()));
                        return;
                    }
                    // Each report from the observer leads here with freshly read hours, so the
                    // completion can be called many times for a single request.
                    if (auto holder = self->cachedObjectForKey(DayDataKey::StandChart)) {
                        Pair pair { info->idleHours, info->hourlyChartInfo };
                        holder->setObject(pair);
                        TaskQueues::main()->async([completion, pair] { completion(pair.first, pair.second); });
                    }
                }));
            // Reports the update as handled once the sample query has been passed on; its answer
            // may come later.
            done();
        });
    model->executeQuery(observer);
}

void FitnessDayViewCache::workouts(std::function<void(WorkoutList)> completion)
{
    if (checkIfInCacheAndReturn(DayDataKey::Workouts, completion))
        return;
    holderForKey(DayDataKey::Workouts);
    auto model = activityModel();
    // No store: nothing to ask, the page keeps its placeholders.
    if (!model)
        return;
    auto predicate = dayPredicateForDay(m_date);
    // The filter by source is optional. Without one, the day alone decides which workouts match.
    if (auto sources = model->sourcesPredicate())
        predicate = HealthRecordStore::andPredicate({ predicate, sources });
    std::weak_ptr<FitnessDayViewCache> weak = weak_from_this();
    auto observer = ObserverQuery::create(HealthType::kWorkout, predicate,
        [weak, model, predicate, completion](
            const std::shared_ptr<ObserverQuery>& query, ObserverQuery::Completion done, std::optional<Error> error) {
            auto self = weak.lock();
            if (!self)
                return;
            auto holder = self->holderForKey(DayDataKey::Workouts);
            holder->setQuery(query);
            if (error) {
                HealthLog::log(3, "[Fitness] Error observing workouts from " + predicate->predicateFormat());
                if (holder->addError() < kMaximumErrors)
                    self->workouts(completion);
            } else {
                // The observer says that something changed but not what, so the whole day is read
                // again. A deleted workout thus shows by its absence from the new list.
                model->healthStore()->executeQuery(SampleQuery::create(HealthType::kWorkout, predicate,
                    SampleQuery::kNoLimit, SampleQuery::Sort::StartDateAscending,
                    [self, holder, predicate, completion](auto&, Result<std::vector<HealthObjectPtr>> result) {
                        if (!result) {
                            HealthLog::log(3, "[Fitness] Error fetching workouts from " + predicate->predicateFormat());
                            return;
                        }
                        WorkoutList list;
                        // The query asks for workouts alone, so the cast needs no check at run
                        // time.
                        for (auto& object : *result)
                            list.push_back(std::static_pointer_cast<const Workout>(object));
                        // Even an empty list is stored. A later call then finds a value and is
                        // answered with the empty list at once, although this answer may stay
                        // quiet.
                        holder->setObject(list);
                        holder->setNumberOfErrors(0);
                        // An empty day stays quiet at first, but once a workout was shown its deletion
                        // must reach the page.
                        if (list.empty() && !self->m_deliveredWorkouts)
                            return;
                        // Once set, this stays set. For the answers none, one, none, the first is
                        // kept quiet, the second is delivered, and the third is delivered too, so
                        // that the page can clear its row.
                        if (!list.empty())
                            self->m_deliveredWorkouts = true;
                        TaskQueues::main()->async([completion, list] { completion(list); });
                    }));
            }
            done();
        });
    // The observer is started from a background queue, so the caller does not wait for it. The
    // block holds the model and the query until then.
    TaskQueues::global(TaskQueues::Priority::High)->async([model, observer] { model->executeQuery(observer); });
}

void FitnessDayViewCache::achievementsInCalendar(
    const Calendar& calendar, ActivityAchievementsModel::Completion completion)
{
    // Without a model the completion is not called. Nothing is kept in the map here, so each call
    // asks the achievements model again.
    if (auto model = activityModel())
        model->achievementsModel().fetchAchievementsForDay(m_date, calendar, std::move(completion));
}
