/*
 * Carries the outcome of operations that can fail: Result holds either a value or an Error in one
 * variant, while Status holds just success or the Error. Both convert to bool, so callers test
 * them first and then read value() or error(), which assert that the matching side is present.
 */
#pragma once

#include "platform/foundation/Error.h"

#include <cassert>
#include <utility>
#include <variant>

namespace vyra {

// A value or the Error that prevented it.
template <typename T> class [[nodiscard]] Result {
public:
    // Implicit, like the Error constructor below, so a function can return a plain value or an
    // Error directly.
    Result(T value)
        : m_storage(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Error error)
        : m_storage(std::in_place_index<1>, std::move(error))
    {
    }

    bool ok() const { return m_storage.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() &
    {
        assert(ok());
        return std::get<0>(m_storage);
    }
    const T& value() const&
    {
        assert(ok());
        return std::get<0>(m_storage);
    }
    T&& value() &&
    {
        assert(ok());
        return std::get<0>(std::move(m_storage));
    }
    // The held value is copied, even from a temporary Result; the fallback is moved.
    T valueOr(T fallback) const { return ok() ? std::get<0>(m_storage) : std::move(fallback); }
    const Error& error() const
    {
        assert(!ok());
        return std::get<1>(m_storage);
    }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, Error> m_storage;
};

// Success, or the Error of a failure.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error)
        : m_error(std::move(error))
        , m_failed(true)
    {
    }
    static Status success() { return {}; }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const
    {
        assert(m_failed);
        return m_error;
    }

private:
    Error m_error;
    bool m_failed = false;
};

}
