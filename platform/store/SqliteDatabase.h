#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vyra {

class SqliteStatement;

// One SQLite database file, the one place the platform's stores touch SQLite. Values only ever enter SQL as
// bound parameters; execute() is for statements without values (schema, pragmas).
//
//   auto db = SqliteDatabase::open(path);
//   auto status = (*db)->transaction([&]() -> Status {
//       auto insert = (*db)->prepare("INSERT INTO samples (type, value) VALUES (?, ?)");
//       if (!insert) return insert.error();
//       insert->bind(1, Value("steps"));
//       insert->bind(2, Value(int64_t(420)));
//       return insert->run();
//   });
//
// A failure is an Error of domain "SQLite" with SQLite's result code, its message and the file's path. A
// database is used by one thread at a time.
class SqliteDatabase {
public:
    static constexpr const char* kErrorDomain = "SQLite";

    struct Options {
        bool readOnly = false;
        // Makes the file (and its folder) when missing; ignored when read-only.
        bool create = true;
    };
    static Result<std::unique_ptr<SqliteDatabase>> open(const std::filesystem::path& path, Options options);
    static Result<std::unique_ptr<SqliteDatabase>> open(const std::filesystem::path& path)
    {
        return open(path, Options {});
    }
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Runs one or more statements that take no values.
    Status execute(std::string_view sql);
    Result<SqliteStatement> prepare(std::string_view sql);
    // Prepared with `parameters` bound in order from the first placeholder.
    Result<SqliteStatement> prepare(std::string_view sql, const std::vector<Value>& parameters);
    // Prepares, binds and runs a statement that returns no rows.
    Status run(std::string_view sql, const std::vector<Value>& parameters);

    // Runs `body` inside BEGIN IMMEDIATE ... COMMIT; a failed body (or commit) rolls everything back and its
    // error is returned. Transactions do not nest.
    Status transaction(const std::function<Status()>& body);
    bool inTransaction() const;

    int64_t lastInsertRowID() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int64_t changes() const;
    // Whether a table of that name exists.
    Result<bool> hasTable(std::string_view table);

    // The error for SQLite's result code `code` on this database.
    Error error(int code, std::string_view during) const;

private:
    SqliteDatabase(sqlite3* handle, std::filesystem::path path);

    sqlite3* m_handle;
    std::filesystem::path m_path;
};

// A prepared statement: bind values by position (from 1) or by name (":name"), step through rows, read columns.
// Moves only; finalized when destroyed.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    ~SqliteStatement();

    // Null binds NULL; a bool binds 0 or 1; integers, reals, strings (as text) and data (as a blob) as they are;
    // a date binds its seconds since 2001-01-01 as a real. Arrays and dictionaries are refused.
    Status bind(int index, const Value& value);
    Status bind(std::string_view name, const Value& value);
    Status clearBindings();

    // True when a row is ready to read, false when the statement is done.
    Result<bool> step();
    // Steps to the end, handing each row to `row`; the first failed step ends it with its error.
    Status forEachRow(const std::function<void(const SqliteStatement&)>& row);
    // Steps to the end, for statements that return no rows.
    Status run();
    Status reset();

    int columnCount() const;
    std::string columnName(int column) const;
    // NULL reads as a null value, integers as integers, reals as reals, text as a string, a blob as data.
    Value column(int column) const;
    int64_t columnInteger(int column) const;

private:
    friend class SqliteDatabase;
    SqliteStatement(const SqliteDatabase& database, sqlite3_stmt* statement);

    const SqliteDatabase* m_database;
    sqlite3_stmt* m_statement;
};

}
