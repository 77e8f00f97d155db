#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/PredicateFilter.h"
#include "platform/foundation/Result.h"
#include "platform/store/HealthRecords.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class HealthQuery;
using HealthQueryPtr = std::shared_ptr<HealthQuery>;

// A question put to the HealthRecordStore: a record type, an optional predicate, and handlers the store calls
// on its own thread. A query runs from HealthRecordStore::executeQuery until it completes or stopQuery.
class HealthQuery : public std::enable_shared_from_this<HealthQuery> {
public:
    enum class Kind { Sample, Anchored, Observer, Statistics, StatisticsCollection };
    virtual ~HealthQuery() = default;
    virtual Kind kind() const = 0;

    const std::string& type() const { return m_type; }
    const PredicateFilterPtr& predicate() const { return m_predicate; }
    bool isStopped() const { return m_stopped.load(); }

protected:
    HealthQuery(std::string type, PredicateFilterPtr predicate)
        : m_type(std::move(type))
        , m_predicate(std::move(predicate))
    {
    }

private:
    friend class HealthRecordStore;
    friend class HealthStoreEngine;
    std::string m_type;
    PredicateFilterPtr m_predicate;
    std::atomic<bool> m_stopped { false };
};

// Records of a type, optionally limited and sorted. kNoLimit returns every match.
class SampleQuery : public HealthQuery {
public:
    static constexpr size_t kNoLimit = 0;
    enum class Sort { None, StartDateAscending, StartDateDescending, EndDateAscending, EndDateDescending };
    using Handler = std::function<void(const std::shared_ptr<SampleQuery>&, Result<std::vector<HealthObjectPtr>>)>;

    static std::shared_ptr<SampleQuery> create(
        std::string type, PredicateFilterPtr predicate, size_t limit, Sort sort, Handler handler)
    {
        return std::shared_ptr<SampleQuery>(
            new SampleQuery(std::move(type), std::move(predicate), limit, sort, std::move(handler)));
    }
    Kind kind() const override { return Kind::Sample; }
    size_t limit() const { return m_limit; }
    Sort sort() const { return m_sort; }
    const Handler& handler() const { return m_handler; }

private:
    SampleQuery(std::string type, PredicateFilterPtr predicate, size_t limit, Sort sort, Handler handler)
        : HealthQuery(std::move(type), std::move(predicate))
        , m_limit(limit)
        , m_sort(sort)
        , m_handler(std::move(handler))
    {
    }
    size_t m_limit;
    Sort m_sort;
    Handler m_handler;
};

// Records added after an anchor (a row number; 0 is the beginning), oldest first, with the anchor to continue
// from.
class AnchoredQuery : public HealthQuery {
public:
    struct Answer {
        std::vector<HealthObjectPtr> samples;
        int64_t newAnchor = 0;
    };
    using Handler = std::function<void(const std::shared_ptr<AnchoredQuery>&, Result<Answer>)>;

    static std::shared_ptr<AnchoredQuery> create(
        std::string type, PredicateFilterPtr predicate, int64_t anchor, size_t limit, Handler handler)
    {
        return std::shared_ptr<AnchoredQuery>(
            new AnchoredQuery(std::move(type), std::move(predicate), anchor, limit, std::move(handler)));
    }
    Kind kind() const override { return Kind::Anchored; }
    int64_t anchor() const { return m_anchor; }
    size_t limit() const { return m_limit; }
    const Handler& handler() const { return m_handler; }

private:
    AnchoredQuery(std::string type, PredicateFilterPtr predicate, int64_t anchor, size_t limit, Handler handler)
        : HealthQuery(std::move(type), std::move(predicate))
        , m_anchor(anchor)
        , m_limit(limit)
        , m_handler(std::move(handler))
    {
    }
    int64_t m_anchor;
    size_t m_limit;
    Handler m_handler;
};

// Reports once when it starts and again after every committed change of a matching record, until stopped.
// The handler calls `completion` when it has dealt with a report.
class ObserverQuery : public HealthQuery {
public:
    using Completion = std::function<void()>;
    using Handler
        = std::function<void(const std::shared_ptr<ObserverQuery>&, Completion completion, std::optional<Error>)>;

    static std::shared_ptr<ObserverQuery> create(std::string type, PredicateFilterPtr predicate, Handler handler)
    {
        return std::shared_ptr<ObserverQuery>(
            new ObserverQuery(std::move(type), std::move(predicate), std::move(handler)));
    }
    Kind kind() const override { return Kind::Observer; }
    const Handler& handler() const { return m_handler; }

private:
    ObserverQuery(std::string type, PredicateFilterPtr predicate, Handler handler)
        : HealthQuery(std::move(type), std::move(predicate))
        , m_handler(std::move(handler))
    {
    }
    Handler m_handler;
};

// Sum or average of the quantity samples over a span, with the sources that contributed.
struct HealthStatistics {
    Date startDate;
    Date endDate;
    double sum = 0;
    double average = 0;
    size_t count = 0;
};

enum class StatisticsOption { CumulativeSum, DiscreteAverage };

class StatisticsQuery : public HealthQuery {
public:
    using Handler = std::function<void(const std::shared_ptr<StatisticsQuery>&, Result<HealthStatistics>)>;
    static std::shared_ptr<StatisticsQuery> create(
        std::string type, PredicateFilterPtr predicate, StatisticsOption option, Handler handler)
    {
        return std::shared_ptr<StatisticsQuery>(
            new StatisticsQuery(std::move(type), std::move(predicate), option, std::move(handler)));
    }
    Kind kind() const override { return Kind::Statistics; }
    StatisticsOption option() const { return m_option; }
    const Handler& handler() const { return m_handler; }

private:
    StatisticsQuery(std::string type, PredicateFilterPtr predicate, StatisticsOption option, Handler handler)
        : HealthQuery(std::move(type), std::move(predicate))
        , m_option(option)
        , m_handler(std::move(handler))
    {
    }
    StatisticsOption m_option;
    Handler m_handler;
};

// Statistics per interval counted from an anchor date; a sample counts in the interval its start falls in.
// Only intervals holding samples are listed.
class StatisticsCollection {
public:
    StatisticsCollection() = default;
    explicit StatisticsCollection(std::vector<HealthStatistics> statistics)
        : m_statistics(std::move(statistics))
    {
    }
    const std::vector<HealthStatistics>& statistics() const { return m_statistics; }
    // The interval holding `date`, when it has samples.
    std::optional<HealthStatistics> statisticsForDate(Date date) const;
    double totalSum() const;

private:
    std::vector<HealthStatistics> m_statistics;
};

class StatisticsCollectionQuery : public HealthQuery {
public:
    using Handler
        = std::function<void(const std::shared_ptr<StatisticsCollectionQuery>&, Result<StatisticsCollection>)>;
    static std::shared_ptr<StatisticsCollectionQuery> create(std::string type, PredicateFilterPtr predicate,
        StatisticsOption option, Date anchorDate, double intervalSeconds, Handler initialHandler)
    {
        return std::shared_ptr<StatisticsCollectionQuery>(new StatisticsCollectionQuery(
            std::move(type), std::move(predicate), option, anchorDate, intervalSeconds, std::move(initialHandler)));
    }
    Kind kind() const override { return Kind::StatisticsCollection; }
    StatisticsOption option() const { return m_option; }
    Date anchorDate() const { return m_anchorDate; }
    double intervalSeconds() const { return m_intervalSeconds; }
    const Handler& initialHandler() const { return m_initialHandler; }
    // Set before executing: the query stays live and answers again after each matching change.
    void setUpdateHandler(Handler handler) { m_updateHandler = std::move(handler); }
    const Handler& updateHandler() const { return m_updateHandler; }

private:
    StatisticsCollectionQuery(std::string type, PredicateFilterPtr predicate, StatisticsOption option, Date anchorDate,
        double intervalSeconds, Handler initialHandler)
        : HealthQuery(std::move(type), std::move(predicate))
        , m_option(option)
        , m_anchorDate(anchorDate)
        , m_intervalSeconds(intervalSeconds)
        , m_initialHandler(std::move(initialHandler))
    {
    }
    StatisticsOption m_option;
    Date m_anchorDate;
    double m_intervalSeconds;
    Handler m_initialHandler;
    Handler m_updateHandler;
};

}
