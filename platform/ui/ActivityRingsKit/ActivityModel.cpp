/*
 * Builds health store queries that cover one calendar day and passes news of added achievements on
 * to observers. The query methods only build; a query starts when the caller hands it to
 * executeQuery. They share dayPredicate for their range, and the daily total is a statistics
 * collection whose one interval is as long as the day. m_lock guards the source names and the
 * observer list, since achievement news arrives on a store thread.
 */
#include "platform/ui/ActivityRingsKit/ActivityModel.h"

#include <algorithm>
#include <cmath>

namespace vyra {

std::shared_ptr<ActivityModel> ActivityModel::create(HealthRecordStorePtr store)
{
    auto model = std::shared_ptr<ActivityModel>(new ActivityModel(std::move(store)));
    // Needs a shared_ptr that already owns the model, so it can't be done in the constructor. A
    // strong capture would let the store's handler keep the model alive, and the destructor that
    // removes the handler would not run.
    std::weak_ptr<ActivityModel> weak = model;
    model->m_achievementsHandler = model->m_store->addAchievementsAddedHandler([weak](auto) {
        if (auto strong = weak.lock())
            strong->notifyAchievementsUpdated();
    });
    return model;
}

ActivityModel::~ActivityModel()
{
    m_store->removeAchievementsAddedHandler(m_achievementsHandler);
}

PredicateFilterPtr ActivityModel::sourcesPredicate() const
{
    std::lock_guard lock(m_lock);
    if (m_sourceNames.empty())
        return nullptr;
    return HealthRecordStore::predicateForObjectsFromSources(m_sourceNames);
}

void ActivityModel::setSourceNames(std::set<std::string> names)
{
    std::lock_guard lock(m_lock);
    m_sourceNames = std::move(names);
}

PredicateFilterPtr ActivityModel::dayPredicate(Date date, const Calendar& calendar, const PredicateFilterPtr& predicate)
{
    auto start = calendar.startOfDay(date);
    // Asking the calendar for the next day, not adding 86,400 seconds, keeps the range right when
    // the clocks change.
    auto end = calendar.dateByAddingDays(start, 1);
    auto day
        = HealthRecordStore::predicateForSamples(start, Date { end.seconds - 1 }, HealthRecordStore::kStrictEndDate);
    return predicate ? HealthRecordStore::andPredicate({ day, predicate }) : day;
}

std::shared_ptr<StatisticsCollectionQuery> ActivityModel::statisticsCollectionQueryForDate(Date date,
    double intervalSeconds, const std::string& type, const PredicateFilterPtr& predicate, bool liveUpdates,
    CollectionHandler handler)
{
    auto calendar = Calendar::current();
    // The handler is copied here because the live updates below may still need it.
    auto query = StatisticsCollectionQuery::create(type, dayPredicate(date, calendar, predicate),
        StatisticsOption::CumulativeSum, calendar.startOfDay(date), intervalSeconds, handler);
    if (liveUpdates)
        query->setUpdateHandler(std::move(handler));
    return query;
}

std::shared_ptr<StatisticsCollectionQuery> ActivityModel::dailyTotalQueryForDate(Date date, const std::string& type,
    const PredicateFilterPtr& predicate, bool liveUpdates, CollectionHandler handler)
{
    auto calendar = Calendar::current();
    auto start = calendar.startOfDay(date);
    // A 23-hour day gives 82,800 seconds, so the single interval still ends at the next midnight.
    double length = calendar.dateByAddingDays(start, 1).seconds - start.seconds;
    return statisticsCollectionQueryForDate(date, length, type, predicate, liveUpdates, std::move(handler));
}

std::shared_ptr<ObserverQuery> ActivityModel::activeAndIdleHoursObserverQueryForDate(
    Date date, const PredicateFilterPtr& predicate, ObserverQuery::Handler handler)
{
    return ObserverQuery::create(
        HealthType::kStandHour, dayPredicate(date, Calendar::current(), predicate), std::move(handler));
}

std::shared_ptr<SampleQuery> ActivityModel::activeIdleAndGoalHoursQueryForDate(
    Date date, const PredicateFilterPtr& predicate, std::function<void(Result<HourlyStandInfo>)> handler)
{
    auto calendar = Calendar::current();
    auto start = calendar.startOfDay(date);
    return SampleQuery::create(HealthType::kStandHour, dayPredicate(date, calendar, predicate), SampleQuery::kNoLimit,
        SampleQuery::Sort::StartDateAscending, [start, handler = std::move(handler)](auto&, auto result) {
            if (!result) {
                handler(result.error());
                return;
            }
            HourlyStandInfo info;
            for (auto& object : *result) {
                auto& sample = static_cast<const QuantitySample&>(*object);
                // A start 60 seconds before midnight floors to -1 and is dropped, where a plain
                // cast would give 0. On an ordinary day 13:50 is 49,800 seconds in, so slot 13.
                auto hour = static_cast<long>(std::floor((sample.startDate.seconds - start.seconds) / 3600));
                if (hour < 0 || hour >= 24)
                    continue;
                bool stood = sample.value > 0;
                info.hourlyChartInfo[static_cast<size_t>(hour)]
                    = stood ? HourlyStandInfo::Hour::Stood : HourlyStandInfo::Hour::Idle;
            }
            // Counting slots, not samples, makes two samples in one hour count once; the later
            // start has set the slot.
            for (auto hour : info.hourlyChartInfo) {
                if (hour == HourlyStandInfo::Hour::Stood)
                    info.activeHours += 1;
                else if (hour == HourlyStandInfo::Hour::Idle)
                    info.idleHours += 1;
            }
            handler(info);
        });
}

// An achievement completed exactly at midnight belongs to the day that begins. A failed fetch
// gives an empty list, just like a day with nothing earned.
void ActivityAchievementsModel::fetchAchievementsForDay(Date date, const Calendar& calendar, Completion completion)
{
    auto start = calendar.startOfDay(date);
    auto end = calendar.dateByAddingDays(start, 1);
    m_store->allAchievements([start, end, completion = std::move(completion)](auto result) {
        std::vector<std::shared_ptr<const AchievementRecord>> earned;
        if (result) {
            for (auto& record : *result) {
                if (record->completionDate && start <= *record->completionDate && *record->completionDate < end)
                    earned.push_back(record);
            }
        }
        if (completion)
            completion(std::move(earned));
    });
}

void ActivityModel::addObserver(const std::shared_ptr<ActivityModelObserver>& observer)
{
    std::lock_guard lock(m_lock);
    m_observers.push_back(observer);
}

void ActivityModel::removeObserver(const std::shared_ptr<ActivityModelObserver>& observer)
{
    std::lock_guard lock(m_lock);
    // Drops every entry for this observer, even if it was added twice, and sweeps out those whose
    // observer is gone.
    std::erase_if(m_observers, [&](auto& weak) {
        auto strong = weak.lock();
        return !strong || strong == observer;
    });
}

void ActivityModel::notifyAchievementsUpdated()
{
    std::vector<std::weak_ptr<ActivityModelObserver>> observers;
    {
        // The lock is not recursive, so calling out while holding it would deadlock an observer
        // that adds or removes observers. Because of the copy, one removed meanwhile may still get
        // this notice.
        std::lock_guard lock(m_lock);
        observers = m_observers;
    }
    for (auto& weak : observers) {
        if (auto observer = weak.lock())
            observer->achievementsUpdated();
    }
}

}
