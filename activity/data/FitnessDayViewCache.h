#pragma once

#include "activity/data/DataQueryObject.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/ActivityRingsKit/ActivityModel.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

inline constexpr const char* kFitnessAchievementsUpdatedNotification = "FitnessAchievementsUpdatedNotification";

enum class DayDataKey : unsigned {
    Bmr = 0,
    MoveChart,
    ActiveTime,
    ExerciseChart,
    StandChart,
    Steps,
    Distance,
    Workouts
};
enum class DayDataResult : unsigned { Delivered = 0, Retry = 1, GaveUp = 2 };

using WorkoutList = std::vector<std::shared_ptr<const vyra::Workout>>;

// The detail values of one day page, each fetched once, kept with its live query and answered from memory
// afterwards; failures retry until three in a row. Every answer comes on the main queue. The holders are
// touched only on the cache's own serial queue "healthDataQueue".
class FitnessDayViewCache : public std::enable_shared_from_this<FitnessDayViewCache> {
public:
    static constexpr int32_t kMaximumErrors = 3;
    static constexpr double kChartIntervalSeconds = 900;

    static std::shared_ptr<FitnessDayViewCache> createWithDate(vyra::Date date);
    ~FitnessDayViewCache();

    static void setHealthStore(vyra::HealthRecordStorePtr store);
    static vyra::HealthRecordStorePtr healthStore();
    static vyra::ActivityModelPtr activityModel();
    // Day of `date` in the current calendar, as a strict-end sample predicate.
    static vyra::PredicateFilterPtr dayPredicateForDay(vyra::Date date);
    static double chartIntervalSize() { return kChartIntervalSeconds; }

    vyra::Date date() const { return m_date; }

    void bmr(std::function<void(double)> completion);
    void moveChart(std::function<void(vyra::StatisticsCollection)> completion);
    void activeTime(std::function<void(double)> completion);
    void exerciseChart(std::function<void(vyra::StatisticsCollection)> completion);
    void standChartAndIdleHours(std::function<void(double, std::vector<vyra::HourlyStandInfo::Hour>)> completion);
    void steps(std::function<void(double)> completion);
    void distance(std::function<void(double)> completion);
    void workouts(std::function<void(WorkoutList)> completion);

    void achievementsInCalendar(const vyra::Calendar& calendar, vyra::ActivityAchievementsModel::Completion completion);

    template <typename T> bool checkIfInCacheAndReturn(DayDataKey key, const std::function<void(T)>& completion);
    // The model to run the key's query on; none when memory answered, or when there is no store to ask (the
    // page then keeps its placeholders).
    template <typename T>
    vyra::ActivityModelPtr modelUnlessCached(DayDataKey key, const std::function<void(T)>& completion);
    template <typename T>
    DayDataResult handleResult(const std::optional<vyra::Error>& error, T value, DayDataKey key,
        const vyra::HealthQueryPtr& query, const std::function<void(T)>& completion);

    std::shared_ptr<DataQueryObject> cachedObjectForKey(DayDataKey key);
    void setCachedObjectForKey(std::shared_ptr<DataQueryObject> holder, DayDataKey key);

private:
    explicit FitnessDayViewCache(vyra::Date date);
    std::shared_ptr<DataQueryObject> holderForKey(DayDataKey key);
    void valueQuery(DayDataKey key, const std::string& type, double interval,
        std::function<void(vyra::StatisticsCollection)> completion);
    void numberQuery(DayDataKey key, const std::string& type, std::function<void(double)> completion,
        void (FitnessDayViewCache::*getter)(std::function<void(double)>));

    vyra::Date m_date;
    std::map<DayDataKey, std::shared_ptr<DataQueryObject>> m_objects;
    vyra::TaskQueuePtr m_dataQueue;
    // Set once a non-empty workout list was delivered: from then on an empty list is news too.
    std::atomic<bool> m_deliveredWorkouts { false };
};
