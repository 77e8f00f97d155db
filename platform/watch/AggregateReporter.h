#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace vyra {

// The pairing-support framework's usage counters: setup outcomes and successes by type, and timings.
class AggregateReporter {
public:
    static AggregateReporter& shared();

    // The text of a setup outcome code (the reset event codes of the setup flow).
    std::string descriptionForOutcome(int64_t outcome) const;
    void incrementOutcome(int64_t outcome);
    int64_t outcomeCount(int64_t outcome) const;

    void incrementSuccessType(int64_t type);
    int64_t successCount(int64_t type) const;

    void reportTiming(int64_t type, double seconds);
    // The last timing reported for a type, or a negative number.
    double lastTiming(int64_t type) const;

    void reset();

private:
    mutable std::mutex m_mutex;
    std::map<int64_t, int64_t> m_outcomes;
    std::map<int64_t, int64_t> m_successes;
    std::map<int64_t, double> m_timings;
};

}
