#pragma once

#include "platform/store/HealthRecordStore.h"

#include <any>
#include <mutex>

// A cached value with the live query that keeps it fresh. Store threads, the caches' queues and the main
// thread all use a holder, so every field is read and written under its lock; a value read is a copy that
// keeps its own reference. Releasing the holder stops its query.
class DataQueryObject {
public:
    DataQueryObject() = default;
    ~DataQueryObject();
    DataQueryObject(const DataQueryObject&) = delete;
    DataQueryObject& operator=(const DataQueryObject&) = delete;

    // The store used to stop queries, for every holder.
    static void setHealthStore(vyra::HealthRecordStorePtr store);

    std::any object() const;
    bool hasObject() const;
    void setObject(std::any object);

    vyra::HealthQueryPtr query() const;
    // A different query replaces the held one, which is stopped; the same query again changes nothing.
    void setQuery(vyra::HealthQueryPtr query);

    int32_t numberOfErrors() const;
    void setNumberOfErrors(int32_t count);
    // Adds one error and answers the new count, in one step.
    int32_t addError();

private:
    mutable std::mutex m_lock;
    std::any m_object;
    vyra::HealthQueryPtr m_query;
    int32_t m_numberOfErrors = 0;
};
