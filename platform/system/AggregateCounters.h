#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vyra {

// The system's usage counters: scalars that add up and distributions that collect values, by key, kept in
// one property list under the root so that other processes (and tests) read what a daemon pushed.
//
//   AggregateCounters::addValueForScalarKey("com.quelm.app.launches", 1);
//   AggregateCounters::pushValueForDistributionKey("com.quelm.app.hang", 412.5);
//
// Each push is one locked read-modify-write of the file (written atomically), so pushes from several
// processes never lose one another.
class AggregateCounters {
public:
    static constexpr const char* kCountersPath = "/var/db/vyra/AggregateCounters.plist";

    static Status addValueForScalarKey(std::string_view key, int64_t value);
    static Status pushValueForDistributionKey(std::string_view key, double value);
    // Sets scalars to the given values, all in one write.
    static Status setValuesForScalarKeys(const std::vector<std::pair<std::string, int64_t>>& values);

    // 0 for a key never pushed.
    static int64_t scalarValueForKey(std::string_view key);
    // Oldest first; empty for a key never pushed.
    static std::vector<double> distributionValuesForKey(std::string_view key);
};

}
