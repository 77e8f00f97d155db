#include "platform/store/HealthRecordStore.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/store/HealthStoreEngine.h"

namespace vyra {

using detail::injectedError;
using detail::real;

namespace {
std::mutex s_engineLock;
std::shared_ptr<HealthStoreEngine> s_engine;
std::filesystem::path s_enginePath;

Result<Value> readSetting(SqliteDatabase& database, const char* key)
{
    auto statement = database.prepare("SELECT value FROM settings WHERE key = ?");
    if (!statement)
        return statement.error();
    if (auto bound = statement->bind(1, Value(key)); !bound.ok())
        return bound.error();
    auto stepped = statement->step();
    if (!stepped)
        return stepped.error();
    return *stepped ? statement->column(0) : Value();
}

Status writeSetting(SqliteDatabase& database, const char* key, const Value& value)
{
    auto statement = database.prepare("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)");
    if (!statement)
        return statement.error();
    if (auto bound = statement->bind(1, Value(key)); !bound.ok())
        return bound;
    if (auto bound = statement->bind(2, value); !bound.ok())
        return bound;
    return statement->run();
}
}

std::filesystem::path HealthRecordStore::databasePath()
{
    return ContainerPaths::libraryDirectory() / "Health" / "HealthRecords.sqlite";
}

std::shared_ptr<HealthRecordStore> HealthRecordStore::create()
{
    std::lock_guard lock(s_engineLock);
    auto path = databasePath();
    if (!s_engine || s_enginePath != path) {
        s_engine = std::make_shared<HealthStoreEngine>();
        s_enginePath = path;
    }
    return std::shared_ptr<HealthRecordStore>(new HealthRecordStore(s_engine));
}

void HealthRecordStore::resetSharedEngine()
{
    std::lock_guard lock(s_engineLock);
    s_engine.reset();
    s_enginePath.clear();
}

PredicateFilterPtr HealthRecordStore::predicateForSamples(Date start, Date end, unsigned options)
{
    const char* format = "startDate <= %@ AND endDate >= %@";
    std::vector<PredicateArgument> arguments { Value(end), Value(start) };
    bool strictStart = options & kStrictStartDate;
    bool strictEnd = options & kStrictEndDate;
    if (strictStart && strictEnd) {
        format = "startDate >= %@ AND endDate <= %@";
        arguments = { Value(start), Value(end) };
    } else if (strictStart) {
        format = "startDate >= %@ AND startDate <= %@";
        arguments = { Value(start), Value(end) };
    } else if (strictEnd) {
        format = "endDate >= %@ AND endDate <= %@";
        arguments = { Value(start), Value(end) };
    }
    return *PredicateFilter::withFormat(format, arguments);
}

PredicateFilterPtr HealthRecordStore::predicateForActivitySummaries(
    const DateComponents& start, const DateComponents& end)
{
    return *PredicateFilter::withFormat("dayKey >= %@ AND dayKey <= %@",
        { Value(DailyActivitySummary::dayKeyFor(start.year, start.month, start.day)),
            Value(DailyActivitySummary::dayKeyFor(end.year, end.month, end.day)) });
}

PredicateFilterPtr HealthRecordStore::predicateForObjectsFromSources(const std::set<std::string>& sourceNames)
{
    Array names;
    for (auto& name : sourceNames)
        names.push_back(Value(name));
    return *PredicateFilter::withFormat("sourceName IN %@", { Value(std::move(names)) });
}

PredicateFilterPtr HealthRecordStore::andPredicate(const std::vector<PredicateFilterPtr>& parts)
{
    return PredicateFilter::andPredicate(parts);
}

PredicateFilterPtr HealthRecordStore::orPredicate(const std::vector<PredicateFilterPtr>& parts)
{
    return PredicateFilter::orPredicate(parts);
}

void HealthRecordStore::saveObjects(std::vector<HealthObjectPtr> objects, std::function<void(Status)> completion)
{
    m_engine->queue()->async([engine = m_engine, objects = std::move(objects), completion = std::move(completion)] {
        auto status = engine->commit(objects, false);
        if (completion)
            engine->deliver([completion, status] { completion(status); });
    });
}

void HealthRecordStore::deleteObjects(std::vector<HealthObjectPtr> objects, std::function<void(Status)> completion)
{
    m_engine->queue()->async([engine = m_engine, objects = std::move(objects), completion = std::move(completion)] {
        auto status = engine->commit(objects, true);
        if (completion)
            engine->deliver([completion, status] { completion(status); });
    });
}

Status HealthRecordStore::saveObjectsAndWait(std::vector<HealthObjectPtr> objects)
{
    Status status = Status::success();
    m_engine->queue()->sync([&] { status = m_engine->commit(objects, false); });
    return status;
}

Status HealthRecordStore::deleteObjectsAndWait(std::vector<HealthObjectPtr> objects)
{
    Status status = Status::success();
    m_engine->queue()->sync([&] { status = m_engine->commit(objects, true); });
    return status;
}

void HealthRecordStore::executeQuery(const HealthQueryPtr& query)
{
    if (!query)
        return;
    m_engine->queue()->async([engine = m_engine, query] { engine->start(query); });
}

void HealthRecordStore::stopQuery(const HealthQueryPtr& query)
{
    if (!query)
        return;
    // Marked at once so no handler runs after this call returns, even one already queued.
    query->m_stopped = true;
    m_engine->queue()->async([engine = m_engine, query] { engine->stop(query); });
}

void HealthRecordStore::basalMetabolicRateForDate(
    Date date, const Calendar& calendar, std::function<void(Result<double>)> handler)
{
    auto start = calendar.startOfDay(date);
    auto end = calendar.dateByAddingDays(start, 1);
    auto birthYearOf = calendar.components(date);
    m_engine->queue()->async([engine = m_engine, start, end, birthYearOf, handler = std::move(handler)] {
        Result<double> rate = Error::withDescription(kErrorDomain, kErrorNoData, "no basal energy and no profile");
        if (engine->takeInjectedFailure(HealthType::kBasalEnergy)) {
            rate = injectedError(HealthType::kBasalEnergy);
        } else {
            auto samples = engine->fetch(HealthType::kBasalEnergy,
                predicateForSamples(start, Date { end.seconds - 1 }, kStrictEndDate), "", {}, "", 0);
            if (!samples) {
                rate = samples.error();
            } else if (!samples->empty()) {
                double energy = 0, seconds = 0;
                for (auto& object : *samples) {
                    auto& sample = static_cast<const QuantitySample&>(*object);
                    energy += sample.value;
                    seconds += sample.endDate.seconds - sample.startDate.seconds;
                }
                rate = seconds > 0 ? energy / seconds : energy / (end.seconds - start.seconds);
            } else {
                auto profile = HealthRecordStore(engine).profile();
                bool complete = profile.sex != BiologicalSex::NotSet && profile.birthDate
                    && profile.heightCentimetres > 0 && profile.massKilograms > 0;
                if (complete) {
                    int age = birthYearOf.year - profile.birthDate->year;
                    if (birthYearOf.month < profile.birthDate->month
                        || (birthYearOf.month == profile.birthDate->month && birthYearOf.day < profile.birthDate->day))
                        --age;
                    double perDay = 10 * profile.massKilograms + 6.25 * profile.heightCentimetres - 5 * age
                        + (profile.sex == BiologicalSex::Male ? 5 : -161);
                    rate = perDay / 86400.0;
                }
            }
        }
        engine->deliver([handler, rate] { handler(rate); });
    });
}

void HealthRecordStore::setProfile(const Profile& profile)
{
    m_engine->queue()->sync([&] {
        if (!m_engine->open().ok())
            return;
        auto& db = *m_engine->m_database;
        (void)db.transaction([&]() -> Status {
            std::vector<std::pair<const char*, Value>> values {
                { "profile.sex", Value(int64_t(profile.sex)) },
                { "profile.height", Value(profile.heightCentimetres) },
                { "profile.mass", Value(profile.massKilograms) },
                { "profile.birthDate",
                    profile.birthDate ? Value(DailyActivitySummary::dayKeyFor(
                        profile.birthDate->year, profile.birthDate->month, profile.birthDate->day))
                                      : Value() },
            };
            for (auto& [key, value] : values) {
                if (auto status = writeSetting(db, key, value); !status.ok())
                    return status;
            }
            return Status::success();
        });
    });
}

HealthRecordStore::Profile HealthRecordStore::profile() const
{
    Profile profile;
    m_engine->queue()->sync([&] {
        if (!m_engine->open().ok())
            return;
        auto& db = *m_engine->m_database;
        if (auto sex = readSetting(db, "profile.sex"); sex && sex->isInteger())
            profile.sex = static_cast<BiologicalSex>(sex->toInteger());
        if (auto height = readSetting(db, "profile.height"); height)
            profile.heightCentimetres = real(*height);
        if (auto mass = readSetting(db, "profile.mass"); mass)
            profile.massKilograms = real(*mass);
        if (auto birth = readSetting(db, "profile.birthDate"); birth && birth->isInteger()) {
            auto key = birth->toInteger();
            DateComponents components;
            components.year = static_cast<int>(key / 10000);
            components.month = static_cast<int>(key / 100 % 100);
            components.day = static_cast<int>(key % 100);
            profile.birthDate = components;
        }
    });
    return profile;
}

int HealthRecordStore::firstWeekdayForWeeklyGoals() const
{
    int weekday = 2;
    m_engine->queue()->sync([&] {
        if (!m_engine->open().ok())
            return;
        if (auto value = readSetting(*m_engine->m_database, "firstWeekdayForWeeklyGoals"); value && value->isInteger())
            weekday = static_cast<int>(value->toInteger());
    });
    return weekday;
}

void HealthRecordStore::setFirstWeekdayForWeeklyGoals(int weekday)
{
    if (weekday < 1 || weekday > 7)
        return;
    m_engine->queue()->sync([&] {
        if (m_engine->open().ok())
            (void)writeSetting(*m_engine->m_database, "firstWeekdayForWeeklyGoals", Value(int64_t(weekday)));
    });
}

Date HealthRecordStore::startOfFitnessWeekBeforeDate(Date date, const Calendar& calendar) const
{
    int first = firstWeekdayForWeeklyGoals();
    auto day = calendar.startOfDay(date);
    int weekday = calendar.components(day).weekday;
    int back = (weekday - first + 7) % 7;
    return calendar.dateByAddingDays(day, -back);
}

void HealthRecordStore::allAchievements(
    std::function<void(Result<std::vector<std::shared_ptr<const AchievementRecord>>>)> handler)
{
    m_engine->queue()->async([engine = m_engine, handler = std::move(handler)] {
        using Records = std::vector<std::shared_ptr<const AchievementRecord>>;
        Result<Records> result = Records {};
        if (engine->takeInjectedFailure(HealthType::kAchievement)) {
            result = injectedError(HealthType::kAchievement);
        } else if (auto fetched = engine->fetch(HealthType::kAchievement, nullptr, "", {}, "id ASC", 0); !fetched) {
            result = fetched.error();
        } else {
            Records records;
            for (auto& object : *fetched)
                records.push_back(std::static_pointer_cast<const AchievementRecord>(object));
            result = std::move(records);
        }
        engine->deliver([handler, result] { handler(result); });
    });
}

void HealthRecordStore::markAchievementViewed(const std::shared_ptr<const AchievementRecord>& achievement,
    std::function<void(Result<std::shared_ptr<const AchievementRecord>>)> handler)
{
    m_engine->queue()->async([engine = m_engine, achievement, handler = std::move(handler)] {
        Result<std::shared_ptr<const AchievementRecord>> result
            = Error::withDescription(kErrorDomain, kErrorInvalidArgument, "no achievement");
        if (achievement) {
            auto status = engine->open();
            if (status.ok()) {
                auto statement = engine->m_database->prepare("UPDATE achievements SET viewed = 1 WHERE identifier = ?");
                if (!statement)
                    status = statement.error();
                else if (status = statement->bind(1, Value(achievement->identifier)); status.ok())
                    status = statement->run();
            }
            if (!status.ok()) {
                result = status.error();
            } else if (engine->m_database->changes() == 0) {
                result
                    = Error::withDescription(kErrorDomain, kErrorNoData, "no achievement " + achievement->identifier);
            } else {
                auto updated = std::make_shared<AchievementRecord>(*achievement);
                updated->viewed = true;
                result = std::shared_ptr<const AchievementRecord>(updated);
            }
        }
        if (handler)
            engine->deliver([handler, result] { handler(result); });
    });
}

int64_t HealthRecordStore::addAchievementsAddedHandler(AchievementsAddedHandler handler)
{
    int64_t identifier = 0;
    m_engine->queue()->sync([&] {
        identifier = m_engine->m_nextHandlerIdentifier++;
        m_engine->m_achievementsAdded[identifier] = std::move(handler);
    });
    return identifier;
}

void HealthRecordStore::removeAchievementsAddedHandler(int64_t identifier)
{
    m_engine->queue()->async([engine = m_engine, identifier] { engine->m_achievementsAdded.erase(identifier); });
}

void HealthRecordStore::failNextQueries(const std::string& type, int count)
{
    m_engine->failNext(type, count);
}

void HealthRecordStore::setHoldCallbacks(bool hold)
{
    m_engine->setHold(hold);
}

int HealthRecordStore::queryCount(const std::string& type) const
{
    return m_engine->queryCount(type);
}

void HealthRecordStore::resetQueryCount()
{
    m_engine->resetQueryCount();
}

void HealthRecordStore::waitUntilIdle()
{
    m_engine->queue()->sync([] {});
}

}
