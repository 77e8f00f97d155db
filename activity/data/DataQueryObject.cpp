/*
 * Guards each holder's value, query and error count with its own lock, and the store shared by all
 * holders with another. The two are never held together: the store is called after both are
 * released.
 */
#include "activity/data/DataQueryObject.h"

namespace {
std::mutex s_storeLock;
vyra::HealthRecordStorePtr s_store;

vyra::HealthRecordStorePtr healthStore()
{
    std::lock_guard lock(s_storeLock);
    return s_store;
}
}

DataQueryObject::~DataQueryObject()
{
    // No lock is needed for the query, since nobody else may use a holder that is being destroyed.
    if (auto store = healthStore(); store && m_query)
        store->stopQuery(m_query);
}

void DataQueryObject::setHealthStore(vyra::HealthRecordStorePtr store)
{
    std::lock_guard lock(s_storeLock);
    s_store = std::move(store);
}

std::any DataQueryObject::object() const
{
    std::lock_guard lock(m_lock);
    return m_object;
}

bool DataQueryObject::hasObject() const
{
    std::lock_guard lock(m_lock);
    return m_object.has_value();
}

void DataQueryObject::setObject(std::any object)
{
    // Declared before the guard, so the old value is destroyed after the lock is released.
    std::any previous;
    std::lock_guard lock(m_lock);
    previous.swap(m_object);
    m_object = std::move(object);
}

vyra::HealthQueryPtr DataQueryObject::query() const
{
    std::lock_guard lock(m_lock);
    return m_query;
}

void DataQueryObject::setQuery(vyra::HealthQueryPtr query)
{
    vyra::HealthQueryPtr previous;
    {
        std::lock_guard lock(m_lock);
        // Live handlers pass their own query with each answer; stopping it here would end the
        // updates.
        if (m_query == query)
            return;
        previous = std::move(m_query);
        m_query = std::move(query);
    }
    if (auto store = healthStore(); store && previous)
        store->stopQuery(previous);
}

int32_t DataQueryObject::numberOfErrors() const
{
    std::lock_guard lock(m_lock);
    return m_numberOfErrors;
}

void DataQueryObject::setNumberOfErrors(int32_t count)
{
    std::lock_guard lock(m_lock);
    m_numberOfErrors = count;
}

int32_t DataQueryObject::addError()
{
    std::lock_guard lock(m_lock);
    return ++m_numberOfErrors;
}
