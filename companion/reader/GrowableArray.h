/*
 * Holds items in one owned block that append replaces with a larger one when it is full, so
 * references obtained through operator[] go stale once it grows.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

// An array that grows by a fixed number of zeroed slots when full.
template <typename T> class GrowableArray {
public:
    explicit GrowableArray(uint32_t capacity = 10, uint32_t growth = 10)
        : m_items(std::make_unique<T[]>(capacity))
        , m_capacity(capacity)
        , m_growth(growth)
    {
    }

    void append(const T& item)
    {
        // With the defaults, the eleventh append copies ten items into a block of twenty.
        if (m_count == m_capacity) {
            auto grown = std::make_unique<T[]>(m_capacity + m_growth);
            std::copy(m_items.get(), m_items.get() + m_count, grown.get());
            m_items = std::move(grown);
            m_capacity += m_growth;
        }
        m_items[m_count++] = item;
    }

    uint32_t count() const { return m_count; }
    uint32_t capacity() const { return m_capacity; }
    // The index is not checked and must stay below count().
    const T& operator[](uint32_t index) const { return m_items[index]; }

private:
    std::unique_ptr<T[]> m_items;
    uint32_t m_capacity;
    uint32_t m_count { 0 };
    uint32_t m_growth;
};
