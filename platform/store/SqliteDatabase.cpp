/*
 * Wraps one SQLite connection and its prepared statements, turning SQLite result codes into Result
 * and Status values. Opening sets up the connection; SQL then goes either straight through execute
 * or through prepare, bind and step, with column values read after a step that found a row.
 * Statements keep a pointer to their database for error texts, so the database has to outlive
 * them. The connection also holds shared state, namely the open transaction, the last error, the
 * last row id and the change count, which reflects whichever call came last.
 */
#include "platform/store/SqliteDatabase.h"

#include <cctype>
#include <sqlite3.h>

namespace vyra {

namespace {

constexpr int kBusyTimeoutMilliseconds = 5000;

Error openError(int code, const std::filesystem::path& path, std::string_view message)
{
    return Error::withDescription(
        SqliteDatabase::kErrorDomain, code, "cannot open " + path.string() + ": " + std::string(message));
}

}

Result<std::unique_ptr<SqliteDatabase>> SqliteDatabase::open(const std::filesystem::path& path, Options options)
{
    // NOMUTEX leaves out SQLite's own lock on the connection, so callers must keep two threads
    // from using it or its statements at once.
    int flags = SQLITE_OPEN_NOMUTEX;
    if (options.readOnly) {
        flags |= SQLITE_OPEN_READONLY;
    } else {
        flags |= SQLITE_OPEN_READWRITE;
        if (options.create) {
            flags |= SQLITE_OPEN_CREATE;
            // A failure to make the folder is not reported here; the open below then fails and
            // gives the error.
            std::error_code ignored;
            std::filesystem::create_directories(path.parent_path(), ignored);
        }
    }
    sqlite3* handle = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    if (code != SQLITE_OK) {
        // The text is copied before the handle is closed, since it belongs to the handle. SQLite
        // can leave the handle null when out of memory, and then only the code gives a text;
        // closing null does nothing.
        std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
        sqlite3_close_v2(handle);
        return openError(code, path, message);
    }
    // Errors from here on carry extended codes: a broken UNIQUE constraint is 2067, not 19.
    // Compare the low byte (2067 & 0xff = 19) to test for the general kind.
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, kBusyTimeoutMilliseconds);
    auto database = std::unique_ptr<SqliteDatabase>(new SqliteDatabase(handle, path));
    // Every commit reaches the disk before it returns; foreign keys are enforced.
    if (!options.readOnly) {
        if (auto status = database->execute("PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL;"); !status.ok())
            return status.error();
    }
    return database;
}

SqliteDatabase::SqliteDatabase(sqlite3* handle, std::filesystem::path path)
    : m_handle(handle)
    , m_path(std::move(path))
{
}

SqliteDatabase::~SqliteDatabase()
{
    // With close_v2 the connection lingers until its last statement is finalized, instead of
    // refusing to close.
    sqlite3_close_v2(m_handle);
}

Error SqliteDatabase::error(int code, std::string_view during) const
{
    // sqlite3_errmsg describes the latest call on the connection, so this must run before any
    // other SQLite call replaces the text.
    Error failure = Error::withDescription(
        kErrorDomain, code, std::string(during) + ": " + sqlite3_errmsg(m_handle) + " (" + m_path.string() + ")");
    failure.details.emplace("path", Value(m_path.string()));
    return failure;
}

Status SqliteDatabase::execute(std::string_view sql)
{
    std::string text(sql);
    char* message = nullptr;
    int code = sqlite3_exec(m_handle, text.c_str(), nullptr, nullptr, &message);
    // The message is dropped because error() reads the text from the handle; freeing null is
    // harmless.
    sqlite3_free(message);
    if (code != SQLITE_OK)
        return error(code, "execute");
    return Status::success();
}

Result<SqliteStatement> SqliteDatabase::prepare(std::string_view sql)
{
    sqlite3_stmt* statement = nullptr;
    const char* rest = nullptr;
    int code = sqlite3_prepare_v2(m_handle, sql.data(), static_cast<int>(sql.size()), &statement, &rest);
    if (code != SQLITE_OK)
        return error(code, "prepare");
    if (!statement)
        return Error::withDescription(kErrorDomain, SQLITE_MISUSE, "prepare: no statement in the text");
    // One statement per call: trailing statements would run unseen.
    for (const char* c = rest; c && c < sql.data() + sql.size(); ++c) {
        // Only spaces and semicolons may follow: "SELECT 1; " passes, while "SELECT 1; -- x" is
        // refused at the first dash.
        if (!std::isspace(static_cast<unsigned char>(*c)) && *c != ';') {
            sqlite3_finalize(statement);
            return Error::withDescription(kErrorDomain, SQLITE_MISUSE, "prepare: more than one statement");
        }
    }
    return SqliteStatement(*this, statement);
}

Result<SqliteStatement> SqliteDatabase::prepare(std::string_view sql, const std::vector<Value>& parameters)
{
    auto statement = prepare(sql);
    if (!statement)
        return statement;
    // SQLite numbers parameters from 1, so parameters[0] goes to index 1. Too many values fail
    // with a range error; placeholders left without a value read as NULL.
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (auto bound = statement->bind(static_cast<int>(i + 1), parameters[i]); !bound.ok())
            return bound.error();
    }
    return statement;
}

Status SqliteDatabase::run(std::string_view sql, const std::vector<Value>& parameters)
{
    auto statement = prepare(sql, parameters);
    if (!statement)
        return statement.error();
    return statement->run();
}

bool SqliteDatabase::inTransaction() const
{
    return !sqlite3_get_autocommit(m_handle);
}

// IMMEDIATE takes the write lock at the start, so waiting for another writer happens before the
// body runs rather than midway. The body must not call transaction again, as nesting is refused.
Status SqliteDatabase::transaction(const std::function<Status()>& body)
{
    if (inTransaction())
        return Error::withDescription(kErrorDomain, SQLITE_MISUSE, "transaction: already in a transaction");
    if (auto begun = execute("BEGIN IMMEDIATE"); !begun.ok())
        return begun;
    Status result = body();
    if (result.ok())
        result = execute("COMMIT");
    // A failed COMMIT, for example on a busy file, can leave the transaction open, while some
    // errors make SQLite roll back by itself; hence the check. The first error is returned, not
    // the outcome of the rollback.
    if (!result.ok() && inTransaction())
        (void)execute("ROLLBACK");
    return result;
}

int64_t SqliteDatabase::lastInsertRowID() const
{
    return sqlite3_last_insert_rowid(m_handle);
}

int64_t SqliteDatabase::changes() const
{
    return sqlite3_changes64(m_handle);
}

Result<bool> SqliteDatabase::hasTable(std::string_view table)
{
    // The name is compared case-sensitively here, although SQLite itself ignores case in table
    // names.
    auto query = prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    if (!query)
        return query.error();
    if (auto bound = query->bind(1, Value(table)); !bound.ok())
        return bound.error();
    return query->step();
}

SqliteStatement::SqliteStatement(const SqliteDatabase& database, sqlite3_stmt* statement)
    : m_database(&database)
    , m_statement(statement)
{
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_database(other.m_database)
    , m_statement(other.m_statement)
{
    // Leaves the moved-from statement with null, which its destructor can finalize without effect.
    other.m_statement = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_database = other.m_database;
        m_statement = other.m_statement;
        other.m_statement = nullptr;
    }
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

// Booleans become 1 or 0 and dates a number of seconds, so the column no longer tells their type:
// true comes back from column() as the integer 1. A statement that has been stepped needs reset()
// before binding again.
Status SqliteStatement::bind(int index, const Value& value)
{
    int code = SQLITE_OK;
    if (value.isNull()) {
        code = sqlite3_bind_null(m_statement, index);
    } else if (auto* flag = value.ifBool()) {
        code = sqlite3_bind_int64(m_statement, index, *flag ? 1 : 0);
    } else if (auto* integer = value.ifInteger()) {
        code = sqlite3_bind_int64(m_statement, index, *integer);
    } else if (auto* real = value.ifReal()) {
        code = sqlite3_bind_double(m_statement, index, *real);
    } else if (auto* text = value.ifString()) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the value may go away before the
        // statement runs.
        code = sqlite3_bind_text64(m_statement, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (auto* data = value.ifData()) {
        // A zero-length blob is still a blob, not NULL.
        code = data->empty() ? sqlite3_bind_zeroblob(m_statement, index, 0)
                             : sqlite3_bind_blob64(m_statement, index, data->data(), data->size(), SQLITE_TRANSIENT);
    } else if (auto* date = value.ifDate()) {
        code = sqlite3_bind_double(m_statement, index, date->seconds);
    } else {
        return Error::withDescription(SqliteDatabase::kErrorDomain, SQLITE_MISMATCH,
            "bind: arrays and dictionaries cannot be stored in a column");
    }
    if (code != SQLITE_OK)
        return m_database->error(code, "bind");
    return Status::success();
}

Status SqliteStatement::bind(std::string_view name, const Value& value)
{
    // The copy supplies the terminating zero SQLite expects. The name includes its prefix, as in
    // ":id".
    std::string key(name);
    int index = sqlite3_bind_parameter_index(m_statement, key.c_str());
    if (index == 0)
        return Error::withDescription(SqliteDatabase::kErrorDomain, SQLITE_RANGE, "bind: no parameter " + key);
    return bind(index, value);
}

Status SqliteStatement::clearBindings()
{
    sqlite3_clear_bindings(m_statement);
    return Status::success();
}

Result<bool> SqliteStatement::step()
{
    int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    return m_database->error(code, "step");
}

// Rows handed over before an error stay handled; the callback gets no notice of the failure, only
// the caller does.
Status SqliteStatement::forEachRow(const std::function<void(const SqliteStatement&)>& row)
{
    for (;;) {
        auto stepped = step();
        if (!stepped)
            return stepped.error();
        if (!*stepped)
            return Status::success();
        if (row)
            row(*this);
    }
}

Status SqliteStatement::run()
{
    return forEachRow(nullptr);
}

Status SqliteStatement::reset()
{
    // SQLite repeats the error of a failed last step here, though the statement is reset all the
    // same. Bindings survive until clearBindings().
    int code = sqlite3_reset(m_statement);
    if (code != SQLITE_OK)
        return m_database->error(code, "reset");
    return Status::success();
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

std::string SqliteStatement::columnName(int column) const
{
    const char* name = sqlite3_column_name(m_statement, column);
    return name ? name : "";
}

Value SqliteStatement::column(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return Value(static_cast<int64_t>(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(m_statement, column));
    case SQLITE_TEXT: {
        // Text is fetched before its length, because fetching may convert it and change the byte
        // count. The copy is needed since the pointer dies with the next step.
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return Value(std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_statement, column))));
    }
    case SQLITE_BLOB: {
        auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(m_statement, column));
        return Value(Data(bytes, bytes + sqlite3_column_bytes(m_statement, column)));
    }
    default:
        return Value();
    }
}

int64_t SqliteStatement::columnInteger(int column) const
{
    // Converts instead of checking the type: NULL reads as 0, so use column() where the two must
    // differ.
    return sqlite3_column_int64(m_statement, column);
}

}
