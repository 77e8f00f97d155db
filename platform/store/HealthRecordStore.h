#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/MeasureQuantity.h"
#include "platform/foundation/PredicateFilter.h"
#include "platform/foundation/Result.h"
#include "platform/store/HealthQuery.h"
#include "platform/store/HealthRecords.h"
#include "platform/ui/Calendar.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vyra {

class HealthStoreEngine;

// The wearer's health records in one SQLite file under the root, shared by every store object of the process:
//
//   auto store = HealthRecordStore::create();
//   auto day = HealthRecordStore::predicateForSamples(start, end, HealthRecordStore::kStrictEndDate);
//   store->executeQuery(SampleQuery::create(HealthType::kWorkout, day, SampleQuery::kNoLimit,
//       SampleQuery::Sort::StartDateAscending, [](auto&, auto result) { ... }));
//
// Predicates are values compiled to SQL with every value bound. Every query and save runs on the store's
// serial queue and calls its handlers there (a store thread), in order. A save commits in one transaction;
// observers and live collections whose predicate matches a record of the save report after the commit.
class HealthRecordStore {
public:
    static constexpr const char* kErrorDomain = "HealthRecordStore";
    enum ErrorCode : int64_t { kErrorDatabase = 1, kErrorNoData = 2, kErrorInjected = 3, kErrorInvalidArgument = 4 };

    enum SampleOptions : unsigned { kNoOptions = 0, kStrictStartDate = 1, kStrictEndDate = 2 };

    static constexpr double kDefaultBriskMinutesGoal = 30;
    static constexpr double kDefaultStandHoursGoal = 12;

    enum class BiologicalSex { NotSet, Female, Male, Other };
    struct Profile {
        BiologicalSex sex = BiologicalSex::NotSet;
        std::optional<DateComponents> birthDate;
        double heightCentimetres = 0;
        double massKilograms = 0;
    };

    // The store on the root's health database (created on first use).
    static std::shared_ptr<HealthRecordStore> create();
    // The file every store object of the process uses.
    static std::filesystem::path databasePath();

    // Samples overlapping [start, end]; kStrictStartDate keeps those starting inside, kStrictEndDate those
    // ending inside.
    static PredicateFilterPtr predicateForSamples(Date start, Date end, unsigned options = kNoOptions);
    // Summaries of the days from `start` to `end`, both included.
    static PredicateFilterPtr predicateForActivitySummaries(const DateComponents& start, const DateComponents& end);
    static PredicateFilterPtr predicateForObjectsFromSources(const std::set<std::string>& sourceNames);
    static PredicateFilterPtr andPredicate(const std::vector<PredicateFilterPtr>& parts);
    static PredicateFilterPtr orPredicate(const std::vector<PredicateFilterPtr>& parts);

    // Saving and deleting commit in one transaction, then wake matching observers.
    void saveObjects(std::vector<HealthObjectPtr> objects, std::function<void(Status)> completion);
    void deleteObjects(std::vector<HealthObjectPtr> objects, std::function<void(Status)> completion);
    // The same, waiting for the commit (seeding, tests). Not to be called on the store's own thread.
    Status saveObjectsAndWait(std::vector<HealthObjectPtr> objects);
    Status deleteObjectsAndWait(std::vector<HealthObjectPtr> objects);

    // Asks the paired watch to send the health data it holds now (a pull), as panes that change what the
    // watch keeps do when they open. The completion (optional) gets an error when no paired watch is in reach.
    void forceWatchPullSync(std::function<void(Status)> completion = {});

    void executeQuery(const HealthQueryPtr& query);
    // Ends a running query: no handler of it is called afterwards. Stopping a stopped or null query does
    // nothing.
    void stopQuery(const HealthQueryPtr& query);

    // The day's basal metabolic rate in kcal per second: from the day's basal-energy samples, else from the
    // profile (sex, birth date, height, mass); else an error.
    void basalMetabolicRateForDate(Date date, const Calendar& calendar, std::function<void(Result<double>)> handler);
    void setProfile(const Profile& profile);
    Profile profile() const;

    // The wearer's characteristics one at a time, waiting for the store (not to be called on its thread). A read
    // answers the stored value, none when nothing is stored (the sex: 0, not set), or an error; a write answers
    // its result. Each is a query of its own type (kBiologicalSexType...), so failNextQueries can fail it.
    static constexpr const char* kBiologicalSexType = "BiologicalSex";
    static constexpr const char* kDateOfBirthType = "DateOfBirth";
    static constexpr const char* kHeightType = "Height";
    static constexpr const char* kBodyMassType = "BodyMass";
    Result<int64_t> biologicalSexCharacteristic();
    Result<std::optional<DateComponents>> dateOfBirthCharacteristic();
    Result<std::optional<LengthQuantity>> heightCharacteristic();
    Result<std::optional<MassQuantity>> bodyMassCharacteristic();
    Status setBiologicalSexCharacteristic(int64_t sex);
    Status setDateOfBirthCharacteristic(const DateComponents& day);
    Status setHeightCharacteristic(const LengthQuantity& height);
    Status setBodyMassCharacteristic(const MassQuantity& mass);

    // Weekday (1 Sunday ... 7 Saturday) weekly goals begin on; Monday unless set.
    int firstWeekdayForWeeklyGoals() const;
    void setFirstWeekdayForWeeklyGoals(int weekday);
    // Start of the day on or before `date` that is the first weekday of the fitness week.
    Date startOfFitnessWeekBeforeDate(Date date, const Calendar& calendar) const;

    // Extended store: achievements.
    void allAchievements(std::function<void(Result<std::vector<std::shared_ptr<const AchievementRecord>>>)> handler);
    // Marks the record viewed and answers the updated record.
    void markAchievementViewed(const std::shared_ptr<const AchievementRecord>& achievement,
        std::function<void(Result<std::shared_ptr<const AchievementRecord>>)> handler);
    // Called on the store thread with the records of each save that adds achievements, for every handler
    // added (each model of the process has its own) until it is removed.
    using AchievementsAddedHandler = std::function<void(std::vector<std::shared_ptr<const AchievementRecord>>)>;
    int64_t addAchievementsAddedHandler(AchievementsAddedHandler handler);
    void removeAchievementsAddedHandler(int64_t identifier);

    // Test hooks. The next `count` queries of `type` fail with kErrorInjected.
    void failNextQueries(const std::string& type, int count);
    // While held, handlers wait; releasing runs them in order.
    void setHoldCallbacks(bool hold);
    // Queries run so far (of one type, or all with an empty type).
    int queryCount(const std::string& type = {}) const;
    void resetQueryCount();
    // Waits until every task queued on the store's queue so far has run.
    void waitUntilIdle();

    // Process-wide: the next store objects use a fresh engine (tests change the root between cases).
    static void resetSharedEngine();

private:
    explicit HealthRecordStore(std::shared_ptr<HealthStoreEngine> engine)
        : m_engine(std::move(engine))
    {
    }
    std::shared_ptr<HealthStoreEngine> m_engine;
};

using HealthRecordStorePtr = std::shared_ptr<HealthRecordStore>;

}
