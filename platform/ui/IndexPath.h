#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <ostream>

namespace vyra {

// A row within a section of a table (or an item within a section of any sectioned list).
struct IndexPath {
    long section = 0;
    long row = 0;

    static IndexPath forRowInSection(long row, long section) { return { section, row }; }
    long item() const { return row; }

    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const IndexPath& p)
{
    return os << "[" << p.section << ", " << p.row << "]";
}

}

template <> struct std::hash<vyra::IndexPath> {
    size_t operator()(const vyra::IndexPath& p) const noexcept
    {
        return std::hash<long>()(p.section) * 1000003u ^ std::hash<long>()(p.row);
    }
};
