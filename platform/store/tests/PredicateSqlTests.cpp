// Predicates evaluated in memory and compiled to SQL over the same rows give the same answers.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PredicateFilter.h"
#include "platform/store/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <set>

using namespace vyra;

namespace {

// The object that an item's "owner" key leads to in memory. Its only key is "name"; the id is not
// reachable by key and serves Resolver::valueForObject, which turns an owner into the number kept
// in items.owner.
struct Owner : PredicateSubject {
    int64_t id;
    std::string name;
    Owner(int64_t id, std::string name)
        : id(id)
        , name(std::move(name))
    {
    }
    PredicateOperand operandForKey(const std::string& key) const override
    {
        if (key == "name")
            return PredicateOperand::ofValue(Value(name));
        return {};
    }
};

// The in-memory twin of one row of items together with that item's rows of tags. add() fills both
// from the same arguments, so a key answered here needs a matching entry in Resolver.
struct Item : PredicateSubject {
    int64_t id;
    Value name;
    Value score;
    Value flag;
    std::shared_ptr<Owner> owner;
    std::vector<std::string> tags;
    PredicateOperand operandForKey(const std::string& key) const override
    {
        if (key == "name")
            return PredicateOperand::ofValue(name);
        if (key == "score")
            return PredicateOperand::ofValue(score);
        if (key == "flag")
            return PredicateOperand::ofValue(flag);
        // An item without an owner gives an empty operand, the counterpart of a NULL in
        // items.owner. Item 3 is the one that takes this path.
        if (key == "owner")
            return owner ? PredicateOperand::ofObject(owner) : PredicateOperand {};
        // Each tag is wrapped in a dictionary with a "name" entry, because a bare string has no
        // key for the path "tags.name" to step into.
        if (key == "tags") {
            std::vector<PredicateOperand> items;
            for (auto& tag : tags)
                items.push_back(PredicateOperand::ofObject(
                    PredicateFilter::subjectForValue(Dictionary { { "name", Value(tag) } })));
            return PredicateOperand::ofCollection(std::move(items));
        }
        return {};
    }
};

// Maps the test's keys onto its three tables, checking every key.
class Resolver : public PredicateFilter::SqlResolver {
public:
    // The path arrives split into parts and is compared as dotted text, so {"owner", "name"} is
    // matched as "owner.name". Key text reaches the SQL only when it equals one of the listed
    // names. The two longer paths become scalar subqueries tied to the current items row, which
    // lets them stand wherever a plain column could.
    Result<std::string> columnForKeyPath(const std::vector<std::string>& path) const override
    {
        auto joined = join(path);
        if (joined == "name" || joined == "score" || joined == "flag" || joined == "owner")
            return "items." + joined;
        // An item whose owner is NULL matches no owners row, so the subquery gives NULL rather
        // than an error.
        if (joined == "owner.name")
            return std::string("(SELECT owners.name FROM owners WHERE owners.id = items.owner)");
        // count(*) over no rows is 0 and not NULL, which is what lets "tags.@count == 0" find item
        // 3.
        if (joined == "tags.@count")
            return std::string("(SELECT count(*) FROM tags WHERE tags.item = items.id)");
        return Error::withDescription("test", 1, "unknown key " + joined);
    }
    // SQL compares owners by id, so an object argument such as m_owners[0] is bound as 1. An
    // object of another type has no id to offer and makes the compilation fail.
    Result<Value> valueForObject(const PredicateSubject& object) const override
    {
        auto* owner = dynamic_cast<const Owner*>(&object);
        if (!owner)
            return Error::withDescription("test", 2, "not an owner");
        return Value(owner->id);
    }
    // The text in rhs goes directly after the column name, so it has to bring its own operator and
    // spacing. EXISTS yields one answer per item however many tags match, so an item does not
    // appear twice as it could with a join.
    Result<std::string> anyClause(const std::vector<std::string>& path, const std::string& rhs) const override
    {
        if (join(path) != "tags.name")
            return Error::withDescription("test", 1, "unknown to-many key " + join(path));
        return "EXISTS (SELECT 1 FROM tags WHERE tags.item = items.id AND tags.name" + rhs + ")";
    }

private:
    static std::string join(const std::vector<std::string>& path)
    {
        std::string text;
        for (auto& part : path)
            text += (text.empty() ? "" : ".") + part;
        return text;
    }
};

// Keeps the same four items twice, as objects in m_items and as rows in the database. A test
// builds one predicate, passes it to inMemory and inSql, and compares the two sets of ids.
class PredicateSqlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = SqliteDatabase::open(m_root.path() / "predicates.sqlite");
        ASSERT_TRUE(opened);
        m_db = std::move(*opened);
        // The columns name, score and flag are declared without a type, so SQLite stores each
        // value as it was bound: item 2 keeps a real 3.0 and item 4 an integer 3, and the cases
        // check that both equal 3.
        ASSERT_TRUE(m_db->execute("CREATE TABLE owners (id INTEGER PRIMARY KEY, name TEXT);"
                                  "CREATE TABLE items (id INTEGER PRIMARY KEY, name, score, flag, owner INTEGER);"
                                  "CREATE TABLE tags (item INTEGER, name TEXT);")
                        .ok());
        m_owners = { std::make_shared<Owner>(1, "Ann"), std::make_shared<Owner>(2, "Bo") };
        // The rows are picked for their edges: items 2 and 4 share the score 3 in different number
        // types, item 3 lacks a name, an owner and tags, and item 4 has a name that would end a
        // quoted string if it were pasted into the SQL.
        add(1, Value("a"), Value(int64_t(1)), Value(true), m_owners[0], { "red" });
        add(2, Value("b"), Value(3.0), Value(false), m_owners[1], { "red", "blue" });
        add(3, Value(), Value(int64_t(5)), Value(false), nullptr, {});
        add(4, Value("x'; DROP TABLE items; --"), Value(int64_t(3)), Value(true), m_owners[0], { "blue" });
        // The owners may follow the items that refer to them, since items.owner declares no
        // foreign key.
        for (auto& owner : m_owners)
            ASSERT_TRUE(insert("INSERT INTO owners VALUES (?, ?)", { Value(owner->id), Value(owner->name) }).ok());
    }

    // Placeholders are numbered from 1, hence i + 1. The first value that fails to bind ends the
    // call before the statement runs.
    Status insert(const char* sql, const std::vector<Value>& values)
    {
        auto statement = m_db->prepare(sql);
        if (!statement)
            return statement.error();
        for (size_t i = 0; i < values.size(); ++i) {
            if (auto bound = statement->bind(static_cast<int>(i + 1), values[i]); !bound.ok())
                return bound;
        }
        return statement->run();
    }

    // A failed ASSERT here leaves only this helper, so SetUp goes on with the next item; gtest
    // then skips the test body because of the fatal failure.
    void add(
        int64_t id, Value name, Value score, Value flag, std::shared_ptr<Owner> owner, std::vector<std::string> tags)
    {
        auto item = std::make_shared<Item>();
        item->id = id;
        item->name = name;
        item->score = score;
        item->flag = flag;
        item->owner = owner;
        item->tags = tags;
        m_items.push_back(item);
        // A missing owner is written as an empty Value, which is stored as NULL.
        ASSERT_TRUE(insert("INSERT INTO items VALUES (?, ?, ?, ?, ?)",
            { Value(id), name, score, flag, owner ? Value(owner->id) : Value() })
                        .ok());
        for (auto& tag : tags)
            ASSERT_TRUE(insert("INSERT INTO tags VALUES (?, ?)", { Value(id), Value(tag) }).ok());
    }

    std::set<int64_t> inMemory(const PredicateFilter& predicate)
    {
        std::set<int64_t> ids;
        for (auto& item : m_items) {
            if (predicate.evaluateWithObject(*item))
                ids.insert(item->id);
        }
        return ids;
    }

    // Compiles the predicate through Resolver, then binds the returned parameters by position, so
    // their order has to match the placeholders in the clause. A failure to compile, prepare, bind
    // or step comes back as an error instead of a partial set.
    Result<std::set<int64_t>> inSql(const PredicateFilter& predicate)
    {
        auto sql = predicate.toSql(Resolver());
        if (!sql)
            return sql.error();
        // The table has to be called items here, because Resolver writes its columns as "items.x"
        // and its subqueries refer to items.id.
        auto query = m_db->prepare("SELECT id FROM items WHERE " + sql->clause);
        if (!query)
            return query.error();
        for (size_t i = 0; i < sql->parameters.size(); ++i) {
            if (auto bound = query->bind(static_cast<int>(i + 1), sql->parameters[i]); !bound.ok())
                return bound.error();
        }
        std::set<int64_t> ids;
        for (;;) {
            // A step has three outcomes: an error, false when the rows are used up, and true when
            // a row is ready to read.
            auto row = query->step();
            if (!row)
                return row.error();
            if (!*row)
                return ids;
            ids.insert(query->columnInteger(0));
        }
    }

    // Members are destroyed in reverse order, so m_db goes before the root that holds its file.
    vyra::testing::ScopedRoot m_root;
    std::unique_ptr<SqliteDatabase> m_db;
    std::vector<std::shared_ptr<Owner>> m_owners;
    std::vector<std::shared_ptr<Item>> m_items;
};

}

// Both results are checked against a written set of ids and not merely against each other, so a
// mistake shared by the two evaluators still shows.
TEST_F(PredicateSqlTest, MemoryAndSqlAgree)
{
    struct Case {
        const char* format;
        std::vector<PredicateArgument> arguments;
        // The ids expected from both sides. "name != 'a'" expects 2, 3 and 4: item 3 has no name
        // and counts as different, whereas a plain SQL comparison with NULL would drop it. "NOT
        // (score > 3 OR flag = YES)" expects 2: item 3 falls out by its score of 5, items 1 and 4
        // by their flag.
        std::set<int64_t> ids;
    } cases[] = {
        { "name == 'a'", {}, { 1 } },
        { "name = %@", { Value("b") }, { 2 } },
        { "score > 3", {}, { 3 } },
        { "score >= 3", {}, { 2, 3, 4 } },
        { "score < 3", {}, { 1 } },
        { "score =< 3", {}, { 1, 2, 4 } },
        { "score != 3", {}, { 1, 3 } },
        { "score <> 3", {}, { 1, 3 } },
        { "score == 3.0", {}, { 2, 4 } },
        { "score = %ld", { Value(int64_t(5)) }, { 3 } },
        { "flag = YES", {}, { 1, 4 } },
        { "flag == false", {}, { 2, 3 } },
        { "flag = true AND score > 2", {}, { 4 } },
        { "name = nil", {}, { 3 } },
        { "name != NULL", {}, { 1, 2, 4 } },
        { "name != 'a'", {}, { 2, 3, 4 } },
        { "score < nil", {}, {} },
        { "score IN %@", { Value(Array { Value(int64_t(1)), Value(int64_t(5)) }) }, { 1, 3 } },
        { "score IN %@", { Value(Array {}) }, {} },
        { "name IN {'a', \"b\"}", {}, { 1, 2 } },
        { "owner = %@", { PredicateSubjectPtr(m_owners[0]) }, { 1, 4 } },
        { "owner IN %@", { std::vector<PredicateSubjectPtr> { m_owners[1] } }, { 2 } },
        { "owner.name = 'Bo'", {}, { 2 } },
        { "tags.@count == 0", {}, { 3 } },
        { "tags.@count > 1", {}, { 2 } },
        { "ANY tags.name = 'blue'", {}, { 2, 4 } },
        { "%K = 3", { Value("score") }, { 2, 4 } },
        { "name = %@", { Value("x'; DROP TABLE items; --") }, { 4 } },
        { "NOT (score > 3 OR flag = YES)", {}, { 2 } },
        { "(score > 1 AND score < 5) || name == 'a'", {}, { 1, 2, 4 } },
        { "!(flag = NO) && owner.name = 'Ann'", {}, { 1, 4 } },
        { "TRUEPREDICATE", {}, { 1, 2, 3, 4 } },
        { "FALSEPREDICATE OR score = 1", {}, { 1 } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto predicate = PredicateFilter::withFormat(c.format, c.arguments);
        ASSERT_TRUE(predicate) << predicate.error().description();
        EXPECT_EQ(inMemory(**predicate), c.ids);
        auto sql = inSql(**predicate);
        ASSERT_TRUE(sql) << sql.error().description();
        EXPECT_EQ(*sql, c.ids);
    }
    // The table the injection text names is still there.
    auto tables = m_db->hasTable("items");
    ASSERT_TRUE(tables && *tables);
}

// With its variables still open, a predicate matches nothing in memory and refuses to compile to
// SQL.
TEST_F(PredicateSqlTest, VariablesAreSubstitutedBeforeUse)
{
    auto predicate = PredicateFilter::withFormat("score > $minimum AND name != $excluded");
    ASSERT_TRUE(predicate);
    EXPECT_TRUE(inMemory(**predicate).empty());
    EXPECT_FALSE((*predicate)->toSql(Resolver()));
    // Scores above 2 leave items 2, 3 and 4, and the excluded name "b" then removes item 2.
    auto bound
        = (*predicate)->withSubstitutionVariables({ { "minimum", Value(int64_t(2)) }, { "excluded", Value("b") } });
    ASSERT_TRUE(bound);
    // Item 3 has no name: nil is not "b".
    EXPECT_EQ(inMemory(**bound), (std::set<int64_t> { 3, 4 }));
    auto sql = inSql(**bound);
    ASSERT_TRUE(sql);
    EXPECT_EQ(*sql, (std::set<int64_t> { 3, 4 }));
    // The substitution above produced a separate predicate: the original still has both variables
    // open, so supplying only one of them is an error.
    EXPECT_FALSE((*predicate)->withSubstitutionVariables({ { "minimum", Value(int64_t(2)) } }));
}

// "%K" takes the key from the arguments, and parsing does not check that it exists. The difference
// shows later: Resolver reports an error, while Item answers with an empty operand that does not
// equal 1.
TEST_F(PredicateSqlTest, AnUnknownKeyIsAnErrorInSql)
{
    auto predicate = PredicateFilter::withFormat("%K = 1", { Value("bogus") });
    ASSERT_TRUE(predicate);
    EXPECT_FALSE((*predicate)->toSql(Resolver()));
    EXPECT_TRUE(inMemory(**predicate).empty());
}

TEST(PredicateFilter, MalformedFormatsAreErrors)
{
    const char* formats[] = { "score >", "score = = 1", "name = 'abc", "score = %@", "@foo = 1", "a.@count.b = 1",
        "(score = 1", "score = 1)", "score ~ 1", "AND = 1", "ANY 3 = 1", "score IN {1, a}", "score = %q", "" };
    for (auto* format : formats) {
        SCOPED_TRACE(format);
        EXPECT_FALSE(PredicateFilter::withFormat(format));
    }
    // An argument that no placeholder uses is an error too.
    EXPECT_FALSE(PredicateFilter::withFormat("score = 1", { Value(int64_t(1)) }));
    // "%ld" wants an integer; the text "1" is not converted.
    EXPECT_FALSE(PredicateFilter::withFormat("score = %ld", { Value("1") }));
}

TEST(PredicateFilter, DictionariesCompoundsAndTheirText)
{
    // One row with a plain value, a nested dictionary for the dotted path and an array for
    // "@count", evaluated directly as a Value without a PredicateSubject class.
    auto row = Value(Dictionary { { "role", Value(int64_t(1)) }, { "project", Dictionary { { "name", Value("P") } } },
        { "answers", Array { Value(int64_t(1)), Value(int64_t(2)) } } });
    auto role = PredicateFilter::withFormat("role = %ld", { Value(int64_t(1)) });
    auto project = PredicateFilter::withFormat("project.name == 'P' AND answers.@count = 2");
    ASSERT_TRUE(role && project);
    EXPECT_TRUE((*role)->evaluateWithValue(row));
    EXPECT_TRUE((*project)->evaluateWithValue(row));
    EXPECT_TRUE(PredicateFilter::andPredicate({ *role, *project })->evaluateWithValue(row));
    EXPECT_FALSE(PredicateFilter::notPredicate(*role)->evaluateWithValue(row));
    EXPECT_TRUE(
        PredicateFilter::orPredicate({ PredicateFilter::notPredicate(*role), *project })->evaluateWithValue(row));
    // An "and" of no parts is true, so an empty list of conditions lets every row through.
    EXPECT_TRUE(PredicateFilter::andPredicate({})->evaluateWithValue(row));
    // The text is rebuilt in one spelling and not echoed: "=" comes back as "==" and single quotes
    // as double quotes.
    EXPECT_EQ((*project)->predicateFormat(), "project.name == \"P\" AND answers.@count == 2");
    auto any = PredicateFilter::withFormat("ANY answers = 2 OR NOT role IN {3, 4}");
    ASSERT_TRUE(any);
    EXPECT_EQ((*any)->predicateFormat(), "ANY answers == 2 OR NOT role IN {3, 4}");
}
