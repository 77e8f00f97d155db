/*
 * Keeps a map for lookup and a list of keys in order of use, oldest first, with each map entry
 * holding its key's place in the list. One mutex guards both, and every change must keep them in
 * step. The state sits behind a shared pointer so that the memory-warning observer can hold it
 * weakly.
 */
#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/Application.h"

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace vyra {

// A count-limited key-value cache, safe from any thread, emptied when the application receives a memory
// warning. Over the limit it drops the entry used least recently. Dropped values are released outside the
// lock, so a value's destructor may call back into other facilities.
//
//   MemoryCache<std::string, std::shared_ptr<Week>> weeks(30);
//   weeks.setObject("2026-03-01", week);
//   if (auto found = weeks.objectForKey("2026-03-01")) ...
template <typename Key, typename Object> class MemoryCache {
public:
    // A limit of zero means no limit.
    explicit MemoryCache(size_t countLimit)
        : m_state(std::make_shared<State>())
    {
        m_state->countLimit = countLimit;
        std::weak_ptr<State> weak = m_state;
        m_memoryWarning = EventCenter::defaultCenter().observe(
            kApplicationDidReceiveMemoryWarningNotification, [weak](const Notification&) {
                // Locking the weak pointer keeps the state alive for the call, even if the cache
                // is destroyed meanwhile.
                if (auto state = weak.lock())
                    state->removeAll();
            });
    }
    ~MemoryCache() { m_memoryWarning->remove(); }
    MemoryCache(const MemoryCache&) = delete;
    MemoryCache& operator=(const MemoryCache&) = delete;

    std::optional<Object> objectForKey(const Key& key)
    {
        std::lock_guard lock(m_state->lock);
        auto found = m_state->entries.find(key);
        if (found == m_state->entries.end())
            return std::nullopt;
        // Moves the key to the recent end without copying it, and the stored position stays valid.
        m_state->order.splice(m_state->order.end(), m_state->order, found->second.position);
        return found->second.object;
    }

    void setObject(const Key& key, Object object)
    {
        // Declared outside the locked block, so the replaced and evicted values are destroyed
        // after the mutex is released.
        std::vector<Object> dropped;
        {
            std::lock_guard lock(m_state->lock);
            auto& entries = m_state->entries;
            if (auto found = entries.find(key); found != entries.end()) {
                dropped.push_back(std::move(found->second.object));
                found->second.object = std::move(object);
                m_state->order.splice(m_state->order.end(), m_state->order, found->second.position);
            } else {
                auto position = m_state->order.insert(m_state->order.end(), key);
                entries.emplace(key, Entry { std::move(object), position });
            }
            // With a limit of 2, storing A and B, reading A and then storing C drops B, since the
            // read moved A behind it.
            while (m_state->countLimit > 0 && entries.size() > m_state->countLimit) {
                auto oldest = entries.find(m_state->order.front());
                dropped.push_back(std::move(oldest->second.object));
                entries.erase(oldest);
                m_state->order.pop_front();
            }
        }
    }

    void removeObjectForKey(const Key& key)
    {
        // Declared before the lock, so it is destroyed after the unlock; the same order matters in
        // removeAll.
        std::optional<Object> dropped;
        std::lock_guard lock(m_state->lock);
        if (auto found = m_state->entries.find(key); found != m_state->entries.end()) {
            dropped = std::move(found->second.object);
            // Comes before erasing the map entry, which holds the position used here.
            m_state->order.erase(found->second.position);
            m_state->entries.erase(found);
        }
    }

    void removeAllObjects() { m_state->removeAll(); }

    size_t count() const
    {
        std::lock_guard lock(m_state->lock);
        return m_state->entries.size();
    }

private:
    struct Entry {
        Object object;
        // Stays valid while other keys come and go, because list iterators survive insertions,
        // splices and the removal of other elements.
        typename std::list<Key>::iterator position;
    };
    struct State {
        std::mutex lock;
        size_t countLimit = 0;
        std::map<Key, Entry> entries;
        std::list<Key> order;
        void removeAll()
        {
            std::map<Key, Entry> dropped;
            std::lock_guard guard(lock);
            dropped.swap(entries);
            order.clear();
        }
    };
    std::shared_ptr<State> m_state;
    EventCenter::TokenPtr m_memoryWarning;
};

}
