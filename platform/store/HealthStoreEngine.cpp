/*
 * Keeps the health records in SQLite, runs queries over them and tells live queries about changes.
 * The database is opened on first need by open(); reads go through fetch, which turns a type and a
 * predicate into one SELECT, and writes go through commit, which changes rows in a transaction and
 * then calls notifyChanges. Results reach the handlers through deliver, which can hold them back.
 * The database handle and the list of live queries take no lock here, so calls that touch them
 * belong on the store's serial queue; the test hooks have their own lock.
 */
#include "platform/store/HealthStoreEngine.h"

#include "platform/store/HealthLog.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <sstream>

namespace vyra {

namespace detail {

// Reads a column as a number: a real as it is, an integer widened, and NULL or text as 0. A caller
// that must tell NULL from 0 checks isNull first, as objectFromRow does for an achievement's
// value.
double real(const Value& value)
{
    if (auto* r = value.ifReal())
        return *r;
    if (auto* i = value.ifInteger())
        return static_cast<double>(*i);
    return 0;
}

// The same bound guards writes in insert and reads in objectFromRow. It is 10000 * 366 * 86400 =
// 316,224,000,000 seconds on either side of zero; NaN and the infinities fail isfinite.
bool isStorableDate(double seconds)
{
    constexpr double kLimit = 10000 * 366 * 86400.0;
    return std::isfinite(seconds) && std::abs(seconds) <= kLimit;
}

Error injectedError(const std::string& type)
{
    return Error::withDescription(
        HealthRecordStore::kErrorDomain, HealthRecordStore::kErrorInjected, "injected failure of a " + type + " query");
}

}

using detail::injectedError;
using detail::isStorableDate;
using detail::kSchemaVersion;
using detail::real;

namespace {

enum class Table { Samples, Summaries, Workouts, Achievements };

// Any type other than the three named here counts as a sample type. An unknown type therefore
// reads the samples table and, through the type filter in fetch, finds only rows saved under that
// name.
Table tableForType(const std::string& type)
{
    if (type == HealthType::kActivitySummary)
        return Table::Summaries;
    if (type == HealthType::kWorkout)
        return Table::Workouts;
    if (type == HealthType::kAchievement)
        return Table::Achievements;
    return Table::Samples;
}

const char* tableName(Table table)
{
    switch (table) {
    case Table::Samples:
        return "samples";
    case Table::Summaries:
        return "summaries";
    case Table::Workouts:
        return "workouts";
    case Table::Achievements:
        return "achievements";
    }
    return "samples";
}

Error invalidArgument(const std::string& description)
{
    return Error::withDescription(
        HealthRecordStore::kErrorDomain, HealthRecordStore::kErrorInvalidArgument, description);
}

// Every statement has IF NOT EXISTS, so open() can run the whole text against an existing file and
// leave its rows alone. AUTOINCREMENT keeps SQLite from giving a deleted row's id to a later row;
// anchored queries rely on this, because they take a higher id to mean a later save.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS samples (id INTEGER PRIMARY KEY AUTOINCREMENT, type TEXT NOT NULL,
  start_date REAL NOT NULL, end_date REAL NOT NULL, value REAL NOT NULL, unit TEXT, source TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS samples_type_end ON samples (type, end_date);
CREATE INDEX IF NOT EXISTS samples_type_start ON samples (type, start_date);
CREATE TABLE IF NOT EXISTS summaries (id INTEGER PRIMARY KEY AUTOINCREMENT, era INTEGER, year INTEGER,
  month INTEGER, day INTEGER, day_key INTEGER NOT NULL, source TEXT NOT NULL, energy REAL, energy_goal REAL,
  brisk REAL, brisk_goal REAL, hours REAL, hours_goal REAL);
CREATE INDEX IF NOT EXISTS summaries_day ON summaries (day_key);
CREATE TABLE IF NOT EXISTS workouts (id INTEGER PRIMARY KEY AUTOINCREMENT, activity_type INTEGER,
  start_date REAL NOT NULL, end_date REAL NOT NULL, duration REAL, energy REAL, distance REAL, indoor INTEGER,
  weather TEXT, periods TEXT, goal_type INTEGER, goal REAL, source TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS workouts_end ON workouts (end_date);
CREATE INDEX IF NOT EXISTS workouts_start ON workouts (start_date);
CREATE TABLE IF NOT EXISTS achievements (id INTEGER PRIMARY KEY AUTOINCREMENT, identifier TEXT NOT NULL UNIQUE,
  achievement_type INTEGER, completion_date REAL, value REAL, workout_activity_type INTEGER, viewed INTEGER,
  source TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS achievements_completion ON achievements (completion_date);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value);
)sql";

// Maps the record keys predicates may use onto one table's columns; any other key is refused.
class ColumnResolver : public PredicateFilter::SqlResolver {
public:
    explicit ColumnResolver(Table table)
        : m_table(table)
    {
    }
    // The returned text goes into the SQL as it is, so it comes from this fixed list and not from
    // the key itself. A key path of several parts matches nothing and is refused, its parts joined
    // with dots in the error.
    Result<std::string> columnForKeyPath(const std::vector<std::string>& keyPath) const override
    {
        if (keyPath.size() == 1) {
            auto& key = keyPath[0];
            if (key == "sourceName")
                return std::string("source");
            // A key that belongs to another table leaves the switch and ends in the error below,
            // so a predicate on dayKey makes a sample query fail instead of quietly matching
            // nothing.
            switch (m_table) {
            case Table::Samples:
                if (key == "startDate")
                    return std::string("start_date");
                if (key == "endDate")
                    return std::string("end_date");
                if (key == "value")
                    return std::string("value");
                break;
            case Table::Summaries:
                if (key == "dayKey")
                    return std::string("day_key");
                break;
            case Table::Workouts:
                if (key == "startDate")
                    return std::string("start_date");
                if (key == "endDate")
                    return std::string("end_date");
                if (key == "activityType")
                    return std::string("activity_type");
                break;
            case Table::Achievements:
                if (key == "completionDate")
                    return std::string("completion_date");
                if (key == "achievementType")
                    return std::string("achievement_type");
                break;
            }
        }
        std::string joined;
        for (auto& part : keyPath)
            joined += (joined.empty() ? "" : ".") + part;
        return Error::withDescription(HealthRecordStore::kErrorDomain, HealthRecordStore::kErrorInvalidArgument,
            "unknown key " + joined + " for " + tableName(m_table));
    }
    // Refuses a predicate that uses a whole object as a value: the tables hold plain columns with
    // no references between records.
    Result<Value> valueForObject(const PredicateSubject&) const override
    {
        return Error::withDescription(
            HealthRecordStore::kErrorDomain, HealthRecordStore::kErrorInvalidArgument, "objects are not keys");
    }
    Result<std::string> anyClause(const std::vector<std::string>&, const std::string&) const override
    {
        return Error::withDescription(
            HealthRecordStore::kErrorDomain, HealthRecordStore::kErrorInvalidArgument, "no to-many keys");
    }

private:
    Table m_table;
};

std::string text(const Value& value)
{
    if (auto* s = value.ifString())
        return *s;
    return {};
}

// Writes each period as two numbers, each followed by a space, so (0, 60) and (90, 120) become "0
// 60 90 120 ". Seventeen significant digits let a double read back exactly; the stream's default
// of six would round the times.
std::string encodePeriods(const std::vector<std::pair<Date, Date>>& periods)
{
    std::ostringstream out;
    out.precision(17);
    for (auto& [start, end] : periods)
        out << start.seconds << ' ' << end.seconds << ' ';
    return out.str();
}

// Reads pairs until the text ends or a token is not a number; a start without an end is dropped,
// and an empty text gives no periods. A pair out of range is left out without losing the rest of
// the workout.
std::vector<std::pair<Date, Date>> decodePeriods(const std::string& encoded)
{
    std::vector<std::pair<Date, Date>> periods;
    std::istringstream in(encoded);
    double start, end;
    while (in >> start >> end) {
        if (isStorableDate(start) && isStorableDate(end))
            periods.push_back({ Date { start }, Date { end } });
    }
    return periods;
}

// The record of one row, or null when the row holds a date no save would have stored.
HealthObjectPtr objectFromRow(Table table, const SqliteStatement& row, const std::string& type)
{
    auto storable = [&](int column) { return isStorableDate(real(row.column(column))); };
    switch (table) {
    case Table::Samples: {
        if (!storable(1) || !storable(2))
            return nullptr;
        auto sample = std::make_shared<QuantitySample>();
        sample->rowID = row.columnInteger(0);
        // The type is not among the selected columns, because fetch has already filtered the rows
        // on it.
        sample->sampleType = type;
        sample->startDate = Date { real(row.column(1)) };
        sample->endDate = Date { real(row.column(2)) };
        sample->value = real(row.column(3));
        sample->unit = text(row.column(4));
        sample->sourceName = text(row.column(5));
        return sample;
    }
    case Table::Summaries: {
        auto summary = std::make_shared<DailyActivitySummary>();
        summary->rowID = row.columnInteger(0);
        summary->era = static_cast<int>(row.columnInteger(1));
        summary->year = static_cast<int>(row.columnInteger(2));
        summary->month = static_cast<int>(row.columnInteger(3));
        summary->day = static_cast<int>(row.columnInteger(4));
        summary->sourceName = text(row.column(5));
        summary->energyBurned = real(row.column(6));
        summary->energyBurnedGoal = real(row.column(7));
        summary->briskMinutes = real(row.column(8));
        summary->briskMinutesGoal = real(row.column(9));
        summary->activeHours = real(row.column(10));
        summary->activeHoursGoal = real(row.column(11));
        return summary;
    }
    case Table::Workouts: {
        if (!storable(2) || !storable(3))
            return nullptr;
        auto workout = std::make_shared<Workout>();
        workout->rowID = row.columnInteger(0);
        workout->activityType = static_cast<uint32_t>(row.columnInteger(1));
        workout->startDate = Date { real(row.column(2)) };
        workout->endDate = Date { real(row.column(3)) };
        workout->duration = real(row.column(4));
        workout->totalEnergyBurned = real(row.column(5));
        workout->totalDistance = real(row.column(6));
        // NULL means the workout was saved without an indoor flag, so the key is left out and not
        // set to false.
        if (!row.column(7).isNull())
            workout->metadata[Workout::kMetadataIndoor] = Value(row.columnInteger(7) != 0);
        if (auto weather = row.column(8); weather.isString())
            workout->metadata[Workout::kMetadataWeather] = weather;
        workout->activePeriods = decodePeriods(text(row.column(9)));
        workout->goalType = static_cast<uint32_t>(row.columnInteger(10));
        workout->goal = real(row.column(11));
        workout->sourceName = text(row.column(12));
        return workout;
    }
    case Table::Achievements: {
        auto achievement = std::make_shared<AchievementRecord>();
        achievement->rowID = row.columnInteger(0);
        achievement->identifier = text(row.column(1));
        achievement->achievementType = static_cast<uint32_t>(row.columnInteger(2));
        // A completion date out of range is read as none and the record is kept, whereas a sample
        // or workout with such a date is dropped.
        if (auto completion = row.column(3); !completion.isNull() && isStorableDate(real(completion)))
            achievement->completionDate = Date { real(completion) };
        if (auto value = row.column(4); !value.isNull())
            achievement->value = real(value);
        achievement->workoutActivityType = static_cast<uint32_t>(row.columnInteger(5));
        achievement->viewed = row.columnInteger(6) != 0;
        achievement->sourceName = text(row.column(7));
        return achievement;
    }
    }
    return nullptr;
}

// objectFromRow reads these columns by position, counted from 0, so a change of order here needs
// the same change there. In a workout row, for example, weather is column 8 and periods column 9.
const char* selectColumns(Table table)
{
    switch (table) {
    case Table::Samples:
        return "id, start_date, end_date, value, unit, source";
    case Table::Summaries:
        return "id, era, year, month, day, source, energy, energy_goal, brisk, brisk_goal, hours, hours_goal";
    case Table::Workouts:
        return "id, activity_type, start_date, end_date, duration, energy, distance, indoor, weather, periods, "
               "goal_type, goal, source";
    case Table::Achievements:
        return "id, identifier, achievement_type, completion_date, value, workout_activity_type, viewed, source";
    }
    return "";
}

}

namespace {

// SQLite keeps user_version in the file itself and answers 0 where it was never set, so 0 also
// stands for a file from before versions were kept.
Result<int64_t> schemaVersion(SqliteDatabase& database)
{
    auto statement = database.prepare("PRAGMA user_version");
    if (!statement)
        return statement.error();
    auto stepped = statement->step();
    if (!stepped)
        return stepped.error();
    return *stepped ? statement->columnInteger(0) : int64_t(0);
}

}

// Does nothing once a database is open. m_database is set only when every step has succeeded, so
// after a failure the next call starts over from the beginning.
Status HealthStoreEngine::open()
{
    if (m_database)
        return Status::success();
    auto path = HealthRecordStore::databasePath();
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        // Read before anything is written: a file that is no database, or one a later version wrote, stays as it is.
        auto reader = SqliteDatabase::open(path, { .readOnly = true, .create = false });
        if (!reader)
            return reader.error();
        auto version = schemaVersion(**reader);
        if (!version)
            return version.error();
        if (*version > kSchemaVersion) {
            HealthLog::log(2,
                "Health records file " + path.string() + " is of version " + std::to_string(*version)
                    + ", newer than this version (" + std::to_string(kSchemaVersion) + "); it is read only");
            // commit looks at this flag and refuses to write, while fetch goes on reading through
            // the read-only handle.
            m_readOnly = true;
            m_database = std::move(*reader);
            return Status::success();
        }
    }
    auto opened = SqliteDatabase::open(path);
    if (!opened)
        return opened.error();
    auto made = (*opened)->transaction([&]() -> Status {
        if (auto status = (*opened)->execute(kSchema); !status.ok())
            return status;
        // A file from before versions were kept has the tables of version 1.
        return (*opened)->execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    });
    if (!made.ok())
        return made;
    m_database = std::move(*opened);
    return Status::success();
}

// The SQL text and the parameter list must grow in step: type, predicate, extraClause, limit.
// SQLite pairs the nth question mark with the nth value, so moving one without the other would
// bind wrong values. An anchored step query without a predicate and with a limit of 50 binds
// stepCount, the anchor and 50.
Result<std::vector<HealthObjectPtr>> HealthStoreEngine::fetch(const std::string& type,
    const PredicateFilterPtr& predicate, const std::string& extraClause, const std::vector<Value>& extraParameters,
    const std::string& order, size_t limit)
{
    if (auto status = open(); !status.ok())
        return status.error();
    auto table = tableForType(type);
    // WHERE 1 is true for every row, so each later condition can start with AND whether or not
    // another one precedes it.
    std::string sql = std::string("SELECT ") + selectColumns(table) + " FROM " + tableName(table) + " WHERE 1";
    std::vector<Value> parameters;
    if (table == Table::Samples) {
        sql += " AND type = ?";
        parameters.push_back(Value(type));
    }
    if (predicate) {
        auto compiled = predicate->toSql(ColumnResolver(table));
        if (!compiled)
            return compiled.error();
        // The brackets hold an OR of the predicate together. Without them, type = ? AND a OR b
        // would also return rows of other types that satisfy b.
        sql += " AND (" + compiled->clause + ")";
        parameters.insert(parameters.end(), compiled->parameters.begin(), compiled->parameters.end());
    }
    sql += extraClause;
    parameters.insert(parameters.end(), extraParameters.begin(), extraParameters.end());
    // The order goes in as text, since SQLite cannot bind a column name; the callers in this file
    // pass only fixed strings.
    if (!order.empty())
        sql += " ORDER BY " + order;
    // A limit of 0 adds no clause and returns all matching rows.
    if (limit > 0) {
        sql += " LIMIT ?";
        parameters.push_back(Value(static_cast<int64_t>(limit)));
    }
    auto statement = m_database->prepare(sql);
    if (!statement)
        return statement.error();
    // SQLite numbers parameters from 1, hence the i + 1.
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (auto bound = statement->bind(static_cast<int>(i + 1), parameters[i]); !bound.ok())
            return bound.error();
    }
    std::vector<HealthObjectPtr> objects;
    while (true) {
        auto stepped = statement->step();
        if (!stepped)
            return stepped.error();
        if (!*stepped)
            break;
        // A row with a date out of range gives null and is left out, so it does not make the whole
        // query fail.
        if (auto object = objectFromRow(table, *statement, type))
            objects.push_back(std::move(object));
    }
    return objects;
}

// Writes one record and hands back in saved a copy that carries the new row id; the caller's
// object is const and stays as it was. The database must already be open, which commit sees to.
// After an error saved may still be set and must not be used.
Status HealthStoreEngine::insert(const HealthObject& object, HealthObjectPtr& saved)
{
    // An infinite date could be written, but objectFromRow would then drop the row on each read,
    // so the save is refused up front. Summaries need no such check because their day is kept as
    // whole numbers.
    auto storable = [](Date start, Date end) { return isStorableDate(start.seconds) && isStorableDate(end.seconds); };
    if (object.kind() == HealthObject::Kind::Sample) {
        auto& sample = static_cast<const QuantitySample&>(object);
        if (!storable(sample.startDate, sample.endDate))
            return invalidArgument("a sample's dates must be finite and within ten thousand years");
    } else if (object.kind() == HealthObject::Kind::Workout) {
        auto& workout = static_cast<const Workout&>(object);
        if (!storable(workout.startDate, workout.endDate))
            return invalidArgument("a workout's dates must be finite and within ten thousand years");
    }
    auto run = [&](const char* sql, const std::vector<Value>& values) -> Status {
        auto statement = m_database->prepare(sql);
        if (!statement)
            return statement.error();
        for (size_t i = 0; i < values.size(); ++i) {
            if (auto bound = statement->bind(static_cast<int>(i + 1), values[i]); !bound.ok())
                return bound;
        }
        return statement->run();
    };
    Status status = Status::success();
    switch (object.kind()) {
    case HealthObject::Kind::Sample: {
        auto copy = std::make_shared<QuantitySample>(static_cast<const QuantitySample&>(object));
        status = run("INSERT INTO samples (type, start_date, end_date, value, unit, source) VALUES (?, ?, ?, ?, ?, ?)",
            { Value(copy->sampleType), Value(copy->startDate.seconds), Value(copy->endDate.seconds), Value(copy->value),
                Value(copy->unit), Value(copy->sourceName) });
        // Read straight after the insert, because the connection remembers only its latest row id.
        // After a failed insert the number means nothing, and the error in status makes commit
        // discard the copy.
        copy->rowID = m_database->lastInsertRowID();
        saved = copy;
        break;
    }
    case HealthObject::Kind::Summary: {
        // day_key is worked out from the date parts at each save, so it agrees with them: 5 March
        // 2024 gives 2024 * 10000 + 3 * 100 + 5 = 20240305. A range of days is then a comparison
        // on one indexed column.
        auto copy = std::make_shared<DailyActivitySummary>(static_cast<const DailyActivitySummary&>(object));
        status = run("INSERT INTO summaries (era, year, month, day, day_key, source, energy, energy_goal, brisk, "
                     "brisk_goal, hours, hours_goal) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            { Value(int64_t(copy->era)), Value(int64_t(copy->year)), Value(int64_t(copy->month)),
                Value(int64_t(copy->day)), Value(copy->dayKey()), Value(copy->sourceName), Value(copy->energyBurned),
                Value(copy->energyBurnedGoal), Value(copy->briskMinutes), Value(copy->briskMinutesGoal),
                Value(copy->activeHours), Value(copy->activeHoursGoal) });
        copy->rowID = m_database->lastInsertRowID();
        saved = copy;
        break;
    }
    case HealthObject::Kind::Workout: {
        auto copy = std::make_shared<Workout>(static_cast<const Workout&>(object));
        // Both stay NULL when the metadata lacks them, and an indoor value that is not a bool is
        // written as NULL too. No other metadata key has a column: the saved copy still carries
        // such keys, but a later fetch does not bring them back.
        Value indoor, weather;
        if (auto it = copy->metadata.find(Workout::kMetadataIndoor); it != copy->metadata.end() && it->second.isBool())
            indoor = Value(int64_t(it->second.toBool() ? 1 : 0));
        if (auto it = copy->metadata.find(Workout::kMetadataWeather); it != copy->metadata.end())
            weather = it->second;
        status = run("INSERT INTO workouts (activity_type, start_date, end_date, duration, energy, distance, indoor, "
                     "weather, periods, goal_type, goal, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            { Value(int64_t(copy->activityType)), Value(copy->startDate.seconds), Value(copy->endDate.seconds),
                Value(copy->duration), Value(copy->totalEnergyBurned), Value(copy->totalDistance), indoor, weather,
                Value(encodePeriods(copy->activePeriods)), Value(int64_t(copy->goalType)), Value(copy->goal),
                Value(copy->sourceName) });
        copy->rowID = m_database->lastInsertRowID();
        saved = copy;
        break;
    }
    case HealthObject::Kind::Achievement: {
        // An identifier already in the table breaks the UNIQUE rule, and that error makes the
        // whole save fail. Writing NULL for a missing completion date or value keeps it distinct
        // from a stored 0.
        auto copy = std::make_shared<AchievementRecord>(static_cast<const AchievementRecord&>(object));
        status = run("INSERT INTO achievements (identifier, achievement_type, completion_date, value, "
                     "workout_activity_type, viewed, source) VALUES (?, ?, ?, ?, ?, ?, ?)",
            { Value(copy->identifier), Value(int64_t(copy->achievementType)),
                copy->completionDate ? Value(copy->completionDate->seconds) : Value(),
                copy->value ? Value(*copy->value) : Value(), Value(int64_t(copy->workoutActivityType)),
                Value(int64_t(copy->viewed ? 1 : 0)), Value(copy->sourceName) });
        copy->rowID = m_database->lastInsertRowID();
        saved = copy;
        break;
    }
    }
    return status;
}

// Deletes by row id alone, so the object should be one the store handed out. A record never saved
// has row id 0, matches no row, and the call still succeeds.
Status HealthStoreEngine::remove(const HealthObject& object)
{
    auto table = tableForType(object.type());
    auto statement = m_database->prepare(std::string("DELETE FROM ") + tableName(table) + " WHERE id = ?");
    if (!statement)
        return statement.error();
    if (auto bound = statement->bind(1, Value(object.rowID)); !bound.ok())
        return bound;
    return statement->run();
}

// A batch succeeds or fails as a whole: the first record that fails ends the transaction with its
// error, and nobody is notified. Null entries are skipped.
Status HealthStoreEngine::commit(const std::vector<HealthObjectPtr>& objects, bool deleting)
{
    if (auto status = open(); !status.ok())
        return status;
    if (m_readOnly)
        return Error::withDescription(HealthRecordStore::kErrorDomain, HealthRecordStore::kErrorDatabase,
            "the health records file is of a newer version and is not written");
    std::vector<HealthObjectPtr> changed;
    auto status = m_database->transaction([&]() -> Status {
        // Emptied at the head of the body, so that a body run again would still list each record
        // once.
        changed.clear();
        for (auto& object : objects) {
            if (!object)
                continue;
            if (deleting) {
                if (auto removed = remove(*object); !removed.ok())
                    return removed;
                // A deleted record is reported as the caller passed it, so queries are matched
                // against that object's fields and not against the row.
                changed.push_back(object);
                continue;
            }
            HealthObjectPtr saved;
            if (auto inserted = insert(*object, saved); !inserted.ok())
                return inserted;
            // The copy is reported, not the caller's object, because only the copy has the new row
            // id.
            changed.push_back(saved);
        }
        return Status::success();
    });
    if (!status.ok())
        return status;
    // Comes after the transaction, so a query made in answer to the notice finds the new state.
    notifyChanges(changed, deleting);
    return Status::success();
}

// Reports a live query at most once per commit, however many of the changed records match it.
void HealthStoreEngine::notifyChanges(const std::vector<HealthObjectPtr>& changed, bool deleting)
{
    // The loop goes over a copy, so it stays valid if m_live changes while queries are being
    // reported. The isStopped check passes over a query stopped in the meantime.
    auto live = m_live;
    for (auto& query : live) {
        if (query->isStopped())
            continue;
        // The type is compared first, so a predicate is tested only on records of the type it was
        // made for. A query without a predicate matches every record of its type.
        bool matches = std::any_of(changed.begin(), changed.end(), [&](const HealthObjectPtr& object) {
            return object->type() == query->type()
                && (!query->predicate() || query->predicate()->evaluateWithObject(*object));
        });
        if (matches)
            report(query);
    }
    // Achievement handlers hear of saves only; a deletion ends here, after the live queries have
    // been told.
    if (deleting || m_achievementsAdded.empty())
        return;
    std::vector<std::shared_ptr<const AchievementRecord>> added;
    for (auto& object : changed) {
        if (object->kind() == HealthObject::Kind::Achievement)
            added.push_back(std::static_pointer_cast<const AchievementRecord>(object));
    }
    if (added.empty())
        return;
    for (auto& entry : m_achievementsAdded) {
        auto handler = entry.second;
        deliver([handler, added] { handler(added); });
    }
}

// A query stopped before its start came up is dropped without being run or counted.
void HealthStoreEngine::start(const HealthQueryPtr& query)
{
    if (query->isStopped())
        return;
    // The query joins the live list before its first run, because run takes an observer off again
    // on an injected failure; added afterwards, it would stay. A statistics collection without an
    // update handler has nobody to tell of changes, so it runs just once.
    if (query->kind() == HealthQuery::Kind::Observer
        || (query->kind() == HealthQuery::Kind::StatisticsCollection
            && static_cast<StatisticsCollectionQuery&>(*query).updateHandler()))
        m_live.push_back(query);
    run(query, true);
}

// Delivered tasks test this flag when they run, so a result still held back is not handed over
// after the stop. Stopping again finds nothing to erase.
void HealthStoreEngine::stop(const HealthQueryPtr& query)
{
    query->m_stopped = true;
    std::erase(m_live, query);
}

// Folds samples that are already fetched; start and end are only recorded in the result and filter
// nothing. Each object must be a QuantitySample, as the cast is unchecked. Without samples the
// average is 0, which avoids a division by zero.
Result<HealthStatistics> HealthStoreEngine::statistics(const std::string& type, const PredicateFilterPtr& predicate,
    StatisticsOption option, Date start, Date end, const std::vector<HealthObjectPtr>& samples)
{
    HealthStatistics statistics;
    statistics.startDate = start;
    statistics.endDate = end;
    (void)type;
    (void)predicate;
    for (auto& object : samples) {
        auto& sample = static_cast<const QuantitySample&>(*object);
        statistics.sum += sample.value;
        ++statistics.count;
    }
    statistics.average = statistics.count ? statistics.sum / static_cast<double>(statistics.count) : 0;
    // Cleared only after the average has been taken from it: values 60 and 80 give an average of
    // 70, a count of 2 and a sum of 0.
    if (option == StatisticsOption::DiscreteAverage)
        statistics.sum = 0;
    return statistics;
}

// Replaces the number left and does not add to it: a call with 3 followed by one with 1 leaves one
// failure. A count of 0 cancels what was pending.
void HealthStoreEngine::failNext(const std::string& type, int count)
{
    std::lock_guard lock(m_hooksLock);
    m_failNext[type] = count;
}

// Counts the query and uses up one pending failure under the same lock. The counting comes first,
// so a query about to fail is counted as well.
bool HealthStoreEngine::takeInjectedFailure(const std::string& type)
{
    std::lock_guard lock(m_hooksLock);
    ++m_queryCounts[type];
    ++m_totalQueries;
    auto it = m_failNext.find(type);
    if (it == m_failNext.end() || it->second <= 0)
        return false;
    --it->second;
    return true;
}

int HealthStoreEngine::queryCount(const std::string& type) const
{
    std::lock_guard lock(m_hooksLock);
    if (type.empty())
        return m_totalQueries;
    auto it = m_queryCounts.find(type);
    return it == m_queryCounts.end() ? 0 : it->second;
}

// Clears the counts only; injected failures still pending stay in force.
void HealthStoreEngine::resetQueryCount()
{
    std::lock_guard lock(m_hooksLock);
    m_queryCounts.clear();
    m_totalQueries = 0;
}

// The held tasks are taken out under the lock and posted after it is released. They go to the
// queue as one task, so they run there in the order they were held and not on the thread that
// lifts the hold.
void HealthStoreEngine::setHold(bool hold)
{
    std::vector<Task> released;
    {
        std::lock_guard lock(m_hooksLock);
        m_hold = hold;
        if (!hold)
            released.swap(m_held);
    }
    if (!released.empty())
        m_queue->async([released] {
            for (auto& task : released)
                task();
        });
}

// Runs the task at once on the calling thread, or keeps it while a hold is on. The lock covers
// only that choice, so a handler can itself call the hooks, which take the same lock.
void HealthStoreEngine::deliver(Task task)
{
    {
        std::lock_guard lock(m_hooksLock);
        if (m_hold) {
            m_held.push_back(std::move(task));
            return;
        }
    }
    task();
}

// The id breaks ties in the direction of the date, so records with equal dates keep a fixed order
// and a limit cuts at the same place each time.
std::string HealthStoreEngine::orderFor(SampleQuery::Sort sort)
{
    switch (sort) {
    case SampleQuery::Sort::None:
        return "id";
    case SampleQuery::Sort::StartDateAscending:
        return "start_date ASC, id ASC";
    case SampleQuery::Sort::StartDateDescending:
        return "start_date DESC, id DESC";
    case SampleQuery::Sort::EndDateAscending:
        return "end_date ASC, id ASC";
    case SampleQuery::Sort::EndDateDescending:
        return "end_date DESC, id DESC";
    }
    return "id";
}

// Runs one query and passes its result to the handler. Only statistics collections look at
// initial, which picks their first or their update handler. The tasks check isStopped inside, at
// delivery, because a held one may run long after the query was stopped.
void HealthStoreEngine::run(const HealthQueryPtr& query, bool initial)
{
    bool failed = takeInjectedFailure(query->type());
    switch (query->kind()) {
    case HealthQuery::Kind::Sample: {
        auto sample = std::static_pointer_cast<SampleQuery>(query);
        auto sort = sample->sort();
        // The summaries table has no start_date or end_date column, so a date order would make the
        // SELECT fail; summaries come in id order instead.
        if (tableForType(sample->type()) == Table::Summaries && sort != SampleQuery::Sort::None)
            sort = SampleQuery::Sort::None;
        Result<std::vector<HealthObjectPtr>> result = failed
            ? Result<std::vector<HealthObjectPtr>>(injectedError(query->type()))
            : fetch(sample->type(), sample->predicate(), "", {}, orderFor(sort), sample->limit());
        deliver([sample, result] {
            if (!sample->isStopped())
                sample->handler()(sample, result);
        });
        break;
    }
    case HealthQuery::Kind::Anchored: {
        auto anchored = std::static_pointer_cast<AnchoredQuery>(query);
        // Begins as the injected error, which stands only when failed is set, since the other
        // paths overwrite it. The two statistics cases below work the same way.
        Result<AnchoredQuery::Answer> answer = injectedError(query->type());
        if (!failed) {
            // Ascending ids make the last sample the highest one read, which is what the next
            // anchor needs. With ids 5, 6 and 9, anchor 5 and limit 1 give record 6 and anchor 6;
            // the next query from there gives 9.
            auto fetched = fetch(anchored->type(), anchored->predicate(), " AND id > ?", { Value(anchored->anchor()) },
                "id ASC", anchored->limit());
            if (!fetched) {
                answer = fetched.error();
            } else {
                // When nothing new is found the old anchor is handed back, so the caller can store
                // the answer's anchor either way.
                AnchoredQuery::Answer found { *fetched, anchored->anchor() };
                if (!found.samples.empty())
                    found.newAnchor = found.samples.back()->rowID;
                answer = std::move(found);
            }
        }
        deliver([anchored, answer] {
            if (!anchored->isStopped())
                anchored->handler()(anchored, answer);
        });
        break;
    }
    case HealthQuery::Kind::Observer: {
        auto observer = std::static_pointer_cast<ObserverQuery>(query);
        std::optional<Error> error;
        // An injected failure takes the observer off the live list, so later commits no longer
        // wake it. When open() fails, the error is reported but the observer stays on the list.
        if (failed) {
            error = injectedError(query->type());
            std::erase(m_live, query);
        } else if (auto status = open(); !status.ok()) {
            error = status.error();
        }
        // The handler is told that something may have changed, not what; it has to query for the
        // records. Its second argument is a function that does nothing, so nothing here waits for
        // it to be called.
        deliver([observer, error] {
            if (!observer->isStopped())
                observer->handler()(
                    observer, [] {}, error);
        });
        break;
    }
    case HealthQuery::Kind::Statistics: {
        auto statisticsQuery = std::static_pointer_cast<StatisticsQuery>(query);
        Result<HealthStatistics> result = injectedError(query->type());
        if (!failed) {
            // No order and no limit: every matching sample counts. Any time range lies in the
            // predicate, so the result carries default dates.
            auto fetched = fetch(query->type(), query->predicate(), "", {}, "", 0);
            if (!fetched)
                result = fetched.error();
            else
                result = statistics(
                    query->type(), query->predicate(), statisticsQuery->option(), Date {}, Date {}, *fetched);
        }
        deliver([statisticsQuery, result] {
            if (!statisticsQuery->isStopped())
                statisticsQuery->handler()(statisticsQuery, result);
        });
        break;
    }
    case HealthQuery::Kind::StatisticsCollection: {
        auto collectionQuery = std::static_pointer_cast<StatisticsCollectionQuery>(query);
        Result<StatisticsCollection> result = injectedError(query->type());
        if (!failed) {
            // Each run reads all matching samples again, so an update handler gets a whole
            // collection and not a difference.
            auto fetched = fetch(query->type(), query->predicate(), "", {}, "start_date ASC", 0);
            if (!fetched) {
                result = fetched.error();
            } else {
                result = collect(*collectionQuery, *fetched);
            }
        }
        auto handler = initial ? collectionQuery->initialHandler() : collectionQuery->updateHandler();
        deliver([collectionQuery, handler, result] {
            if (!collectionQuery->isStopped() && handler)
                handler(collectionQuery, result);
        });
        break;
    }
    }
}

// Groups samples into intervals counted from the anchor date. A sample belongs entirely to the
// interval it starts in, even if it ends in a later one, and an interval without samples is absent
// from the result.
StatisticsCollection HealthStoreEngine::collect(
    const StatisticsCollectionQuery& query, const std::vector<HealthObjectPtr>& samples)
{
    // An interval of zero or less is taken as one second, which keeps the division below defined.
    double interval = query.intervalSeconds() > 0 ? query.intervalSeconds() : 1;
    // The ordered map makes the resulting list run forward in time, with negative indexes, before
    // the anchor, first.
    std::map<int64_t, std::vector<HealthObjectPtr>> buckets;
    for (auto& object : samples) {
        auto& sample = static_cast<const QuantitySample&>(*object);
        // floor gives samples before the anchor their own negative indexes. With anchor 0 and
        // interval 3600, a start of 7300 falls in 2 (7200 to 10800) and a start of -10 in -1
        // (-3600 to 0); plain truncation would put -10 in 0.
        double position = std::floor((sample.startDate.seconds - query.anchorDate().seconds) / interval);
        // A bucket no integer counts (an interval tiny against the distance to the anchor) holds nothing.
        if (!(std::abs(position) < 0x1p62))
            continue;
        // The check above keeps the position below 2 to the power 62, so the cast fits. NaN is
        // skipped there too, as it fails every comparison.
        buckets[static_cast<int64_t>(position)].push_back(object);
    }
    std::vector<HealthStatistics> list;
    for (auto& [index, bucket] : buckets) {
        // Each bound is computed from the index and not added up from the previous one, so
        // rounding does not build up along the list.
        Date start { query.anchorDate().seconds + static_cast<double>(index) * interval };
        Date end { start.seconds + interval };
        // statistics returns a value on its only path, so its result is used without an error
        // check.
        list.push_back(*statistics(query.type(), query.predicate(), query.option(), start, end, bucket));
    }
    return StatisticsCollection(std::move(list));
}

}
