/*
 * Reads and writes health records, profile settings and achievements through an engine that stores
 * created for the same database path share. Database work runs on the engine's queue: asynchronous
 * calls pass their answer to the engine's deliver, the others block until their work has run.
 * Asynchronous blocks hold their own reference to the engine, so they can outlive the store that
 * queued them. Code here that uses the engine's database directly calls open first. Settings are
 * key and value rows whose contents are checked again when read.
 */
#include "platform/store/HealthRecordStore.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/store/HealthStoreEngine.h"

#include <cmath>

namespace vyra {

using detail::injectedError;
using detail::real;

namespace {
// Held from comparing the path to handing out the engine, so two threads creating stores at the
// same time get the same one.
std::mutex s_engineLock;
std::shared_ptr<HealthStoreEngine> s_engine;
std::filesystem::path s_enginePath;

// A key without a row answers a default Value, not an error; an error means that the database call
// itself failed.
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

// A stored positive finite number (a height, a mass), none when absent or anything else.
Result<std::optional<double>> positiveSetting(SqliteDatabase& db, const char* key)
{
    auto value = readSetting(db, key);
    if (!value)
        return value.error();
    // Written as a negated comparison, the test also turns away NaN; infinity would pass it and is
    // stopped by isfinite. An unusable number is a success holding nothing.
    if (!value->isNumber() || !(value->toReal() > 0) || !std::isfinite(value->toReal()))
        return std::optional<double>();
    return std::optional<double>(value->toReal());
}

bool isRealDay(const DateComponents& day)
{
    static constexpr int kDays[] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // The month has to be checked before it is used as an index into kDays.
    if (day.year < 1 || day.year > 9999 || day.month < 1 || day.month > 12 || day.day < 1)
        return false;
    // 2000 and 2024 are leap years, 1900 is not.
    bool leap = (day.year % 4 == 0 && day.year % 100 != 0) || day.year % 400 == 0;
    // The table gives February 29 days, so only common years need the exception to 28.
    return day.day <= (day.month == 2 && !leap ? 28 : kDays[day.month - 1]);
}

// A stored birth date as the setter writes it (the day key of a real day, years 1 to 9999); none for anything else.
std::optional<DateComponents> birthDateSetting(const Value& value)
{
    if (!value.isInteger())
        return std::nullopt;
    auto key = value.toInteger();
    // Checked while still 64 bits wide, so the casts below can't overflow an int.
    if (key < 0 || key > 99991231)
        return std::nullopt;
    DateComponents components;
    // The key's decimal digits are year, month and day: 19840229 gives 1984, then 198402 % 100 =
    // 2, then 29.
    components.year = static_cast<int>(key / 10000);
    components.month = static_cast<int>(key / 100 % 100);
    components.day = static_cast<int>(key % 100);
    if (!isRealDay(components))
        return std::nullopt;
    return components;
}

// The stored first weekday of the fitness week as the setter takes it (1 Sunday ... 7 Saturday); none else.
std::optional<int> weekdaySetting(const Value& value)
{
    if (!value.isInteger() || value.toInteger() < 1 || value.toInteger() > 7)
        return std::nullopt;
    return static_cast<int>(value.toInteger());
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
    // The path is worked out on each call, so a changed library directory gets a new engine.
    // Stores made earlier keep the old one, which lives until the last holder lets go.
    if (!s_engine || s_enginePath != path) {
        s_engine = std::make_shared<HealthStoreEngine>();
        s_enginePath = path;
    }
    return std::shared_ptr<HealthRecordStore>(new HealthRecordStore(s_engine));
}

// Drops only the shared reference: stores and queued blocks that hold the engine carry on with it,
// and the next create makes another.
void HealthRecordStore::resetSharedEngine()
{
    std::lock_guard lock(s_engineLock);
    s_engine.reset();
    s_enginePath.clear();
}

PredicateFilterPtr HealthRecordStore::predicateForSamples(Date start, Date end, unsigned options)
{
    // By default a sample matches when it overlaps the span, hence the crossed pairing of start
    // with end. For a span of 10 to 20, a sample from 5 to 12 matches and one from 21 to 25
    // doesn't; one ending exactly at 10 does, as both bounds are inclusive.
    const char* format = "startDate <= %@ AND endDate >= %@";
    std::vector<PredicateArgument> arguments { Value(end), Value(start) };
    bool strictStart = options & kStrictStartDate;
    bool strictEnd = options & kStrictEndDate;
    // Both flags together want the sample wholly inside; one flag wants only its start, or only
    // its end, within the span. For 10 to 20, a sample from 15 to 25 passes strict start and fails
    // strict end. Format and arguments change together because the placeholders are filled in
    // order.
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
    // Dereferenced without a check, so a format added above must parse with exactly these two
    // arguments.
    return *PredicateFilter::withFormat(format, arguments);
}

PredicateFilterPtr HealthRecordStore::predicateForActivitySummaries(
    const DateComponents& start, const DateComponents& end)
{
    // Day keys sort like the days they stand for, so plain number comparison works across months
    // and years: 20240131 is below 20240201. Both end days are included.
    return *PredicateFilter::withFormat("dayKey >= %@ AND dayKey <= %@",
        { Value(DailyActivitySummary::dayKeyFor(start.year, start.month, start.day)),
            Value(DailyActivitySummary::dayKeyFor(end.year, end.month, end.day)) });
}

PredicateFilterPtr HealthRecordStore::predicateForObjectsFromSources(const std::set<std::string>& sourceNames)
{
    // The names travel as one array argument, so a single placeholder serves a set of any size.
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
        // The flag chooses what commit does with the objects: false saves them, true deletes them.
        // The status is copied into the delivered block, which may run after this one has ended.
        // Without a completion the outcome is dropped.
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
    // Capturing by reference works because sync returns only after the block has run, while status
    // and objects are still in scope.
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
    // The block's own reference keeps the query alive until the engine starts it.
    m_engine->queue()->async([engine = m_engine, query] { engine->start(query); });
}

void HealthRecordStore::stopQuery(const HealthQueryPtr& query)
{
    if (!query)
        return;
    // Marked at once so no handler runs after this call returns, even one already queued.
    query->m_stopped = true;
    // Only the atomic flag is set on the caller's thread; the engine's stop runs on the queue, as
    // its start does.
    m_engine->queue()->async([engine = m_engine, query] { engine->stop(query); });
}

// Answers energy per second for the day holding the date: from basal energy samples when there are
// some, otherwise estimated from the profile. An injected failure comes before both, and a failed
// fetch is reported without trying the profile.
void HealthRecordStore::basalMetabolicRateForDate(
    Date date, const Calendar& calendar, std::function<void(Result<double>)> handler)
{
    // Worked out before queueing, because calendar is a reference that may be gone when the block
    // runs. Asking the calendar for the next day, and not adding 86400 seconds, leaves the length
    // of the day to it.
    auto start = calendar.startOfDay(date);
    auto end = calendar.dateByAddingDays(start, 1);
    auto birthYearOf = calendar.components(date);
    m_engine->queue()->async([engine = m_engine, start, end, birthYearOf, handler = std::move(handler)] {
        // This error is the answer unless a branch below replaces it, which covers an incomplete
        // profile.
        Result<double> rate = Error::withDescription(kErrorDomain, kErrorNoData, "no basal energy and no profile");
        if (engine->takeInjectedFailure(HealthType::kBasalEnergy)) {
            rate = injectedError(HealthType::kBasalEnergy);
        } else {
            // Samples are picked by their end, from the start of the day to one second before the
            // next. One ending exactly at midnight belongs to the day then beginning, and one
            // begun the evening before counts with its whole energy and duration.
            auto samples = engine->fetch(HealthType::kBasalEnergy,
                predicateForSamples(start, Date { end.seconds - 1 }, kStrictEndDate), "", {}, "", 0);
            if (!samples) {
                rate = samples.error();
            } else if (!samples->empty()) {
                double energy = 0, seconds = 0;
                for (auto& object : *samples) {
                    // The cast is unchecked: it relies on fetch answering quantity samples for
                    // this type.
                    auto& sample = static_cast<const QuantitySample&>(*object);
                    energy += sample.value;
                    seconds += sample.endDate.seconds - sample.startDate.seconds;
                }
                // Dividing by the time covered keeps a partly recorded day from reading too low.
                // When no sample has a duration, the energy is spread over the whole day instead:
                // 3600 over 1800 seconds gives 2, but with no duration on an 86400 second day
                // about 0.042.
                rate = seconds > 0 ? energy / seconds : energy / (end.seconds - start.seconds);
            } else {
                // The temporary store shares this engine, and its profile() calls sync on the
                // queue this block is running on, so the queue has to allow nested sync calls.
                auto profile = HealthRecordStore(engine).profile();
                bool complete = profile.sex != BiologicalSex::NotSet && profile.birthDate
                    && profile.heightCentimetres > 0 && profile.massKilograms > 0;
                if (complete) {
                    // The difference in years is one too many before the birthday: born 15 June
                    // 1990, the age on 14 June 2024 is 34 - 1 = 33.
                    int age = birthYearOf.year - profile.birthDate->year;
                    if (birthYearOf.month < profile.birthDate->month
                        || (birthYearOf.month == profile.birthDate->month && birthYearOf.day < profile.birthDate->day))
                        --age;
                    // The Mifflin-St Jeor formula, in kilocalories per day. A man of 70 kg, 175 cm
                    // and 30 years gets 700 + 1093.75 - 150 + 5 = 1648.75, about 0.0191 per
                    // second. A set sex other than Male takes the -161.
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
            // Written in one transaction, which ends at the first failed write. A profile without
            // a birth date stores a default Value over the old one, and birthDateSetting reads
            // that as none.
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

// Fields are read independently, so an absent or unusable setting leaves just its own field unset
// and the others still count. If the database can't be opened, the whole profile is the default
// one.
HealthRecordStore::Profile HealthRecordStore::profile() const
{
    Profile profile;
    m_engine->queue()->sync([&] {
        if (!m_engine->open().ok())
            return;
        auto& db = *m_engine->m_database;
        // The range is tested before the cast so that a stray number doesn't become an enum value
        // without a name.
        if (auto sex = readSetting(db, "profile.sex");
            sex && sex->isInteger() && sex->toInteger() >= 0 && sex->toInteger() <= int64_t(BiologicalSex::Other))
            profile.sex = static_cast<BiologicalSex>(sex->toInteger());
        // Two layers to unwrap: the read must have worked, and it must have found a usable number.
        if (auto height = positiveSetting(db, "profile.height"); height && *height)
            profile.heightCentimetres = **height;
        if (auto mass = positiveSetting(db, "profile.mass"); mass && *mass)
            profile.massKilograms = **mass;
        if (auto birth = readSetting(db, "profile.birthDate"); birth)
            profile.birthDate = birthDateSetting(*birth);
    });
    return profile;
}

namespace {

// The same strings as in setProfile and profile(), so both ways in share the same rows; a key
// changed on one side only would split them.
constexpr const char* kSexKey = "profile.sex";
constexpr const char* kHeightKey = "profile.height";
constexpr const char* kMassKey = "profile.mass";
constexpr const char* kBirthDateKey = "profile.birthDate";

// One characteristic call on the store's queue: the injected failure of its type first, then the open database.
template <typename T>
Result<T> characteristicCall(
    HealthStoreEngine& engine, const char* type, const std::function<Result<T>(SqliteDatabase&)>& body)
{
    // Starts empty because the result is known only inside the block. Each path through the block
    // has to fill it, as it is dereferenced at the end.
    std::optional<Result<T>> result;
    engine.queue()->sync([&] {
        if (engine.takeInjectedFailure(type)) {
            result = Error::withDescription(HealthRecordStore::kErrorDomain, HealthRecordStore::kErrorInjected,
                std::string("injected failure of ") + type);
            return;
        }
        if (auto opened = engine.open(); !opened.ok()) {
            result = opened.error();
            return;
        }
        result = body(*engine.m_database);
    });
    return std::move(*result);
}

// Wraps a write as a Result so that it can go through characteristicCall; the true carries no
// information and statusOf drops it.
Result<bool> writeCharacteristic(SqliteDatabase& db, const char* key, const Value& value)
{
    if (auto status = writeSetting(db, key, value); !status.ok())
        return status.error();
    return true;
}

Status statusOf(const Result<bool>& result)
{
    return result ? Status::success() : Status(result.error());
}

}

Result<int64_t> HealthRecordStore::biologicalSexCharacteristic()
{
    return characteristicCall<int64_t>(*m_engine, kBiologicalSexType, [](SqliteDatabase& db) -> Result<int64_t> {
        auto value = readSetting(db, kSexKey);
        if (!value)
            return value.error();
        // A missing or non-integer value reads as 0. Unlike profile(), this applies no range test
        // to a stored integer.
        return value->isInteger() ? value->toInteger() : int64_t(0);
    });
}

Result<std::optional<DateComponents>> HealthRecordStore::dateOfBirthCharacteristic()
{
    return characteristicCall<std::optional<DateComponents>>(
        *m_engine, kDateOfBirthType, [](SqliteDatabase& db) -> Result<std::optional<DateComponents>> {
            auto value = readSetting(db, kBirthDateKey);
            if (!value)
                return value.error();
            // A failed read is an error, while an absent or impossible date is a success holding
            // nothing.
            return birthDateSetting(*value);
        });
}

Result<std::optional<LengthQuantity>> HealthRecordStore::heightCharacteristic()
{
    return characteristicCall<std::optional<LengthQuantity>>(
        *m_engine, kHeightType, [](SqliteDatabase& db) -> Result<std::optional<LengthQuantity>> {
            auto centimetres = positiveSetting(db, kHeightKey);
            if (!centimetres)
                return centimetres.error();
            // Nothing stored is a valid answer, kept apart from the failed read above.
            if (!*centimetres)
                return std::optional<LengthQuantity>();
            return std::optional<LengthQuantity>(LengthQuantity(**centimetres, LengthUnit::Centimetre));
        });
}

Result<std::optional<MassQuantity>> HealthRecordStore::bodyMassCharacteristic()
{
    return characteristicCall<std::optional<MassQuantity>>(
        *m_engine, kBodyMassType, [](SqliteDatabase& db) -> Result<std::optional<MassQuantity>> {
            auto kilograms = positiveSetting(db, kMassKey);
            if (!kilograms)
                return kilograms.error();
            if (!*kilograms)
                return std::optional<MassQuantity>();
            return std::optional<MassQuantity>(MassQuantity(**kilograms, MassUnit::Kilogram));
        });
}

Status HealthRecordStore::setBiologicalSexCharacteristic(int64_t sex)
{
    return statusOf(characteristicCall<bool>(*m_engine, kBiologicalSexType,
        [sex](SqliteDatabase& db) { return writeCharacteristic(db, kSexKey, Value(sex)); }));
}

Status HealthRecordStore::setDateOfBirthCharacteristic(const DateComponents& day)
{
    // Tested before anything is queued, so a day such as 30 February neither reaches the database
    // nor uses up an injected failure.
    if (!isRealDay(day))
        return Error::withDescription(kErrorDomain, kErrorInvalidArgument, "a date of birth must be a real day");
    return statusOf(characteristicCall<bool>(*m_engine, kDateOfBirthType, [day](SqliteDatabase& db) {
        return writeCharacteristic(
            db, kBirthDateKey, Value(DailyActivitySummary::dayKeyFor(day.year, day.month, day.day)));
    }));
}

Status HealthRecordStore::setHeightCharacteristic(const LengthQuantity& height)
{
    // Stored in centimetres, the unit that heightCharacteristic and profile() assume when reading.
    // A height of zero or less is written too, but reads back as none.
    double centimetres = height.valueInUnit(LengthUnit::Centimetre);
    return statusOf(characteristicCall<bool>(*m_engine, kHeightType,
        [centimetres](SqliteDatabase& db) { return writeCharacteristic(db, kHeightKey, Value(centimetres)); }));
}

Status HealthRecordStore::setBodyMassCharacteristic(const MassQuantity& mass)
{
    // Body mass is likewise stored in the unit its readers assume, kilograms.
    double kilograms = mass.valueInUnit(MassUnit::Kilogram);
    return statusOf(characteristicCall<bool>(*m_engine, kBodyMassType,
        [kilograms](SqliteDatabase& db) { return writeCharacteristic(db, kMassKey, Value(kilograms)); }));
}

int HealthRecordStore::firstWeekdayForWeeklyGoals() const
{
    // Monday, the answer when the database can't be opened, the read fails or the stored value
    // isn't a whole number from 1 to 7.
    int weekday = 2;
    m_engine->queue()->sync([&] {
        if (!m_engine->open().ok())
            return;
        if (auto value = readSetting(*m_engine->m_database, "firstWeekdayForWeeklyGoals"); value)
            weekday = weekdaySetting(*value).value_or(weekday);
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
    // Days since the week last began; adding 7 keeps the remainder from going negative. With weeks
    // starting on Monday (2), a Sunday (1) gives (1 - 2 + 7) % 7 = 6 days back and a Monday gives
    // 0.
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
            // The cast is unchecked, so it relies on fetch answering only achievement records for
            // this type.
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
        // The answer for a null achievement, which skips the database altogether.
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
            // The change count belongs to the latest update, so it is read before another
            // statement runs. Zero means no stored achievement has this identifier; one already
            // viewed still counts, since SQLite counts rows matched and not values altered.
            if (!status.ok()) {
                result = status.error();
            } else if (engine->m_database->changes() == 0) {
                result
                    = Error::withDescription(kErrorDomain, kErrorNoData, "no achievement " + achievement->identifier);
            } else {
                // The record passed in is const and may be shared, so a copy gets the flag and the
                // caller's object keeps its old state.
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
    // Waits for the queue because the caller needs the identifier on return. The counter only goes
    // up, so a removed handler's number isn't given to a later one.
    m_engine->queue()->sync([&] {
        identifier = m_engine->m_nextHandlerIdentifier++;
        m_engine->m_achievementsAdded[identifier] = std::move(handler);
    });
    return identifier;
}

void HealthRecordStore::removeAchievementsAddedHandler(int64_t identifier)
{
    // Doesn't wait: the handler stays registered until the queue reaches this block. An unknown
    // identifier does nothing.
    m_engine->queue()->async([engine = m_engine, identifier] { engine->m_achievementsAdded.erase(identifier); });
}

void HealthRecordStore::failNextQueries(const std::string& type, int count)
{
    // Goes straight to the engine on the caller's thread, as do the hold and count calls below. A
    // failure set here can therefore meet a query queued earlier that hasn't yet run.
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
    // An empty block that the caller waits for: on a queue that runs its blocks in turn,
    // everything queued before it is then done.
    m_engine->queue()->sync([] {});
}

}
