/*
 * Runs the database wrapper against a real file under a scoped root, covering how values are
 * stored and read back, how transactions end, and which calls are refused. The tests share a
 * fixture whose openDatabase goes to the same path each time, so a second opening sees what an
 * earlier one committed. The last test relies on this: it lets a child process exit with a
 * transaction open and then reads the file again.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/store/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace vyra;

namespace {

class SqliteDatabaseTest : public ::testing::Test {
protected:
    std::unique_ptr<SqliteDatabase> openDatabase()
    {
        auto database = SqliteDatabase::open(m_root.path() / "store/test.sqlite");
        // EXPECT is used because gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(database) << (database ? "" : database.error().description());
        return database ? std::move(*database) : nullptr;
    }
    vyra::testing::ScopedRoot m_root;
};

}

TEST_F(SqliteDatabaseTest, ValuesGoInBoundAndComeOutTyped)
{
    auto db = openDatabase();
    ASSERT_TRUE(db->execute("CREATE TABLE t (v)").ok());
    struct Case {
        const char* name;
        Value stored;
        // What a read gives back, which differs from what was stored where SQLite has no such
        // type: true returns as the integer 1 and the date as the real 12.75. The large integer is
        // one that a double cannot hold exactly, so a detour through floating point would change
        // it.
        Value read;
    } cases[] = {
        { "null", Value(), Value() },
        { "bool", Value(true), Value(int64_t(1)) },
        { "integer", Value(int64_t(-9007199254740993)), Value(int64_t(-9007199254740993)) },
        { "real", Value(2.5), Value(2.5) },
        { "text with quotes", Value("it's \"; DROP TABLE t; --"), Value("it's \"; DROP TABLE t; --") },
        { "text with NUL", Value(std::string("a\0b", 3)), Value(std::string("a\0b", 3)) },
        { "blob", Value(Data { 0, 1, 255 }), Value(Data { 0, 1, 255 }) },
        { "empty blob", Value(Data {}), Value(Data {}) },
        { "date", Value(Date { 12.75 }), Value(12.75) },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the table first leaves one row, so the SELECT can only return this case's
        // value.
        ASSERT_TRUE(db->execute("DELETE FROM t").ok());
        auto insert = db->prepare("INSERT INTO t (v) VALUES (:v)");
        ASSERT_TRUE(insert);
        ASSERT_TRUE(insert->bind(":v", c.stored).ok());
        ASSERT_TRUE(insert->run().ok());
        auto select = db->prepare("SELECT v FROM t");
        ASSERT_TRUE(select);
        auto row = select->step();
        ASSERT_TRUE(row && *row);
        EXPECT_EQ(select->column(0), c.read);
    }
    auto tables = db->hasTable("t");
    ASSERT_TRUE(tables);
    EXPECT_TRUE(*tables);
    auto insert = db->prepare("INSERT INTO t (v) VALUES (?)");
    ASSERT_TRUE(insert);
    // An array has no column form, so binding it fails.
    EXPECT_FALSE(insert->bind(1, Value(Array {})).ok());
    // A name that the statement does not contain is reported, not ignored.
    EXPECT_FALSE(insert->bind(":missing", Value(int64_t(1))).ok());
}

TEST_F(SqliteDatabaseTest, ATransactionCommitsWholeOrNotAtAll)
{
    auto db = openDatabase();
    ASSERT_TRUE(db->execute("CREATE TABLE t (v INTEGER NOT NULL)").ok());
    auto insert = [&](Value value) -> Status {
        auto statement = db->prepare("INSERT INTO t (v) VALUES (?)");
        if (!statement)
            return statement.error();
        if (auto bound = statement->bind(1, value); !bound.ok())
            return bound;
        return statement->run();
    };
    ASSERT_TRUE(db->transaction([&] { return insert(Value(int64_t(1))); }).ok());
    // The second insert breaks NOT NULL: the first of the same transaction goes too.
    auto failed = db->transaction([&]() -> Status {
        if (auto first = insert(Value(int64_t(2))); !first.ok())
            return first;
        return insert(Value());
    });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().domain, "SQLite");
    // The failed body has also ended the transaction, so the connection is free for the next one.
    EXPECT_FALSE(db->inTransaction());
    auto count = db->prepare("SELECT count(*) FROM t");
    ASSERT_TRUE(count && *count->step());
    EXPECT_EQ(count->columnInteger(0), 1);
    // Transactions do not nest: the outer call fails even though the innermost body reports
    // success.
    EXPECT_FALSE(db->transaction([&] { return db->transaction([] { return Status::success(); }); }).ok());
}

TEST_F(SqliteDatabaseTest, OneStatementPerPrepareAndErrorsNameTheFile)
{
    auto db = openDatabase();
    // A second statement after the semicolon makes prepare fail.
    EXPECT_FALSE(db->prepare("SELECT 1; DROP TABLE x").ok());
    auto bad = db->prepare("SELEC 1");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().description().find("test.sqlite"), std::string::npos);
    EXPECT_FALSE(SqliteDatabase::open(m_root.path() / "missing/none.sqlite", { .readOnly = true, .create = false }));
}

TEST_F(SqliteDatabaseTest, AProcessKilledMidTransactionLeavesTheLastCommit)
{
    {
        // The inner scope closes this connection before the fork, since an open SQLite connection
        // must not be carried into a child process.
        auto db = openDatabase();
        ASSERT_TRUE(db->execute("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);").ok());
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on both paths. That runs no destructors, so the connection is
    // not closed in an orderly way, and it keeps the child out of the rest of the test.
    if (child == 0) {
        auto db = SqliteDatabase::open(m_root.path() / "store/test.sqlite");
        if (!db)
            _exit(2);
        (void)(*db)->execute("BEGIN IMMEDIATE; INSERT INTO t VALUES (2); INSERT INTO t VALUES (3);");
        // Dies before the commit.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    auto db = openDatabase();
    auto count = db->prepare("SELECT count(*), max(v) FROM t");
    ASSERT_TRUE(count && *count->step());
    // One row with a maximum of 1 means that neither 2 nor 3 survived.
    EXPECT_EQ(count->columnInteger(0), 1);
    EXPECT_EQ(count->columnInteger(1), 1);
}
