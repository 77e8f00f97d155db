#pragma once

// Internal to the store: the engine behind every HealthRecordStore of the process.

#include "platform/runtime/TaskQueues.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/store/SqliteDatabase.h"

#include <map>
#include <mutex>

namespace vyra {

namespace detail {
double real(const Value& value);
Error injectedError(const std::string& type);
// A date the store keeps: finite and within some ten thousand years of 2001. Saving any other is refused, and a
// row of the file that holds one reads as missing.
bool isStorableDate(double seconds);
// The version of the file's tables this build reads and writes (the file's user_version). A file of a later
// version is opened read-only: read as far as it can be, never written.
inline constexpr int64_t kSchemaVersion = 1;
}

// The database, its queue and the live queries, shared by every store object of the process.
class HealthStoreEngine {
public:
    HealthStoreEngine()
        : m_queue(TaskQueues::createSerial("HealthRecordStore.queue"))
    {
    }

    const TaskQueuePtr& queue() const { return m_queue; }

    // Everything below runs on the queue.
    // Opens the file, making it (and its tables) when missing. A file that cannot be read gives an error and is left
    // as it is; one of a later version is opened read-only (logged once) and every save then fails.
    Status open();
    bool isReadOnly() const { return m_readOnly; }

    Result<std::vector<HealthObjectPtr>> fetch(const std::string& type, const PredicateFilterPtr& predicate,
        const std::string& extraClause, const std::vector<Value>& extraParameters, const std::string& order,
        size_t limit);

    Status insert(const HealthObject& object, HealthObjectPtr& saved);

    Status remove(const HealthObject& object);

    // Saves (or deletes) in one transaction, then wakes the live queries the change concerns.
    Status commit(const std::vector<HealthObjectPtr>& objects, bool deleting);

    void notifyChanges(const std::vector<HealthObjectPtr>& changed, bool deleting);

    void start(const HealthQueryPtr& query);

    void report(const HealthQueryPtr& query) { run(query, false); }

    void stop(const HealthQueryPtr& query);

    Result<HealthStatistics> statistics(const std::string& type, const PredicateFilterPtr& predicate,
        StatisticsOption option, Date start, Date end, const std::vector<HealthObjectPtr>& samples);

    // Hooks, on any thread.
    void failNext(const std::string& type, int count);
    bool takeInjectedFailure(const std::string& type);
    int queryCount(const std::string& type) const;
    void resetQueryCount();
    void setHold(bool hold);
    void deliver(Task task);

    std::map<int64_t, HealthRecordStore::AchievementsAddedHandler> m_achievementsAdded;
    int64_t m_nextHandlerIdentifier = 1;
    std::unique_ptr<SqliteDatabase> m_database;

private:
    static std::string orderFor(SampleQuery::Sort sort);

    // One answer of a query; handlers are called only while the query is not stopped.
    void run(const HealthQueryPtr& query, bool initial);

    StatisticsCollection collect(const StatisticsCollectionQuery& query, const std::vector<HealthObjectPtr>& samples);

    TaskQueuePtr m_queue;
    bool m_readOnly = false;
    std::vector<HealthQueryPtr> m_live;
    mutable std::mutex m_hooksLock;
    std::map<std::string, int> m_failNext;
    std::map<std::string, int> m_queryCounts;
    int m_totalQueries = 0;
    bool m_hold = false;
    std::vector<Task> m_held;
};

}
