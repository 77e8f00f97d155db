#pragma once

#include <algorithm>
#include <vector>

namespace vyra {

// The mail framework's sorted insert: `item` goes after every element it does not sort before, so equivalent
// elements keep their order of adding. `less` must be a strict weak ordering.
template <typename T, typename Less> void insertSortedAllowingDuplicates(std::vector<T>& sorted, T item, Less less)
{
    auto position = std::upper_bound(sorted.begin(), sorted.end(), item, less);
    sorted.insert(position, std::move(item));
}

}
