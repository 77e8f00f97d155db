#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace vyra {

// A value that several threads share, reachable only under its own lock: one record of state in place of a lock
// taken by hand in every getter and setter.
//
//   struct State { bool nearby = true; std::optional<int64_t> failure; };
//   Guarded<State> m_state;
//   bool isNearby() const { return m_state.get(&State::nearby); }
//   void setNearby(bool nearby) { m_state.set(&State::nearby, nearby); }
//   m_state.with([&](State& s) { s.nearby = false; s.failure.reset(); });   // several fields at once
//
// Every call holds the lock for its whole extent and no longer; `with` must not call back into the same record.
template <class T> class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value)
        : m_value(std::move(value))
    {
    }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Runs `body` on the value under the lock and returns what it returns.
    template <class Body> decltype(auto) with(Body&& body)
    {
        std::lock_guard lock(m_mutex);
        return std::forward<Body>(body)(m_value);
    }
    template <class Body> decltype(auto) with(Body&& body) const
    {
        std::lock_guard lock(m_mutex);
        return std::forward<Body>(body)(m_value);
    }

    // A copy of one field, of the whole value, and a field replaced.
    template <class Field> Field get(Field T::*field) const
    {
        std::lock_guard lock(m_mutex);
        return m_value.*field;
    }
    T copy() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    template <class Field, class Value> void set(Field T::*field, Value&& value)
    {
        std::lock_guard lock(m_mutex);
        m_value.*field = std::forward<Value>(value);
    }

    // An optional field's value, leaving it empty.
    template <class Field> std::optional<Field> take(std::optional<Field> T::*field)
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_value.*field, std::nullopt);
    }

private:
    mutable std::mutex m_mutex;
    T m_value;
};

}
