/*
 * Searches and adds up a collection's per-interval statistics.
 */
#include "platform/store/HealthQuery.h"

namespace vyra {

std::optional<HealthStatistics> StatisticsCollection::statisticsForDate(Date date) const
{
    for (auto& statistics : m_statistics) {
        // The end is exclusive: a date on a shared boundary belongs to the later interval.
        if (statistics.startDate <= date && date < statistics.endDate)
            return statistics;
    }
    return std::nullopt;
}

double StatisticsCollection::totalSum() const
{
    double total = 0;
    for (auto& statistics : m_statistics)
        total += statistics.sum;
    return total;
}

}
