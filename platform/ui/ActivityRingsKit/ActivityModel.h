#pragma once

#include "platform/store/HealthRecordStore.h"
#include "platform/ui/Calendar.h"

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace vyra {

// Told when the store adds achievements. Called on a store thread.
class ActivityModelObserver {
public:
    virtual ~ActivityModelObserver() = default;
    virtual void achievementsUpdated() { }
};

// A day's stand record: hours stood and idle, the goal, and each hour's state.
struct HourlyStandInfo {
    enum class Hour { None, Stood, Idle };
    double activeHours = 0;
    double idleHours = 0;
    double goalHours = HealthRecordStore::kDefaultStandHoursGoal;
    std::vector<Hour> hourlyChartInfo = std::vector<Hour>(24, Hour::None);
};

// The achievements of a store, fetched by the day they were earned on.
class ActivityAchievementsModel {
public:
    explicit ActivityAchievementsModel(HealthRecordStorePtr store)
        : m_store(std::move(store))
    {
    }
    using Completion = std::function<void(std::vector<std::shared_ptr<const AchievementRecord>>)>;
    // Earned on the day of `date` in `calendar`; the completion runs on a store thread.
    void fetchAchievementsForDay(Date date, const Calendar& calendar, Completion completion);

private:
    HealthRecordStorePtr m_store;
};

// The wearer's activity over a health store: the types the rings are made of, queries for a day, the wearer's
// sources, and the achievements feed.
class ActivityModel : public std::enable_shared_from_this<ActivityModel> {
public:
    static std::shared_ptr<ActivityModel> create(HealthRecordStorePtr store);
    ~ActivityModel();

    const HealthRecordStorePtr& healthStore() const { return m_store; }

    static const char* calorieQuantityType() { return HealthType::kActiveEnergy; }
    static const char* activeEnergyQuantityType() { return HealthType::kActiveEnergy; }
    static const char* exerciseQuantityType() { return HealthType::kBriskMinutes; }
    static const char* stepQuantityType() { return HealthType::kStepCount; }
    static const char* distanceQuantityType() { return HealthType::kDistance; }

    // Records of the wearer's own sources only; null (every source) while no source is set.
    PredicateFilterPtr sourcesPredicate() const;
    void setSourceNames(std::set<std::string> names);

    void executeQuery(const HealthQueryPtr& query) { m_store->executeQuery(query); }
    void stopQuery(const HealthQueryPtr& query) { m_store->stopQuery(query); }

    // The day of `date` (current calendar) as a strict-end sample predicate, ANDed with `predicate` when given.
    static PredicateFilterPtr dayPredicate(Date date, const Calendar& calendar, const PredicateFilterPtr& predicate);

    using CollectionHandler = StatisticsCollectionQuery::Handler;
    // Sums per `intervalSeconds` over the day of `date`; with live updates the handler answers again after
    // each change.
    std::shared_ptr<StatisticsCollectionQuery> statisticsCollectionQueryForDate(Date date, double intervalSeconds,
        const std::string& type, const PredicateFilterPtr& predicate, bool liveUpdates, CollectionHandler handler);
    // The day's total as a one-interval collection.
    std::shared_ptr<StatisticsCollectionQuery> dailyTotalQueryForDate(Date date, const std::string& type,
        const PredicateFilterPtr& predicate, bool liveUpdates, CollectionHandler handler);

    // Reports at start and after each change of the day's stand hours.
    std::shared_ptr<ObserverQuery> activeAndIdleHoursObserverQueryForDate(
        Date date, const PredicateFilterPtr& predicate, ObserverQuery::Handler handler);
    // Active, idle and goal hours of the day with each hour's state.
    std::shared_ptr<SampleQuery> activeIdleAndGoalHoursQueryForDate(
        Date date, const PredicateFilterPtr& predicate, std::function<void(Result<HourlyStandInfo>)> handler);

    ActivityAchievementsModel& achievementsModel() { return m_achievements; }
    void addObserver(const std::shared_ptr<ActivityModelObserver>& observer);
    void removeObserver(const std::shared_ptr<ActivityModelObserver>& observer);

private:
    explicit ActivityModel(HealthRecordStorePtr store)
        : m_store(store)
        , m_achievements(store)
    {
    }
    void notifyAchievementsUpdated();

    HealthRecordStorePtr m_store;
    ActivityAchievementsModel m_achievements;
    mutable std::mutex m_lock;
    std::set<std::string> m_sourceNames;
    std::vector<std::weak_ptr<ActivityModelObserver>> m_observers;
    int64_t m_achievementsHandler = 0;
};

using ActivityModelPtr = std::shared_ptr<ActivityModel>;

}
