/*
 * Pins how Value compares, converts, gives access to nested data and prints, then covers dates,
 * errors and results. Comparison keeps the types strictly apart, while the toBool, toInteger and
 * toReal readers convert leniently and return the caller's fallback when they cannot. Writing
 * through a null Value turns it into a container, whereas reading something absent gives null and
 * adds nothing.
 */
#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <utility>

using namespace vyra;

TEST(Value, BoolStaysDistinctFromInteger)
{
    EXPECT_NE(Value(true), Value(1));
    EXPECT_NE(Value(false), Value(0));
    EXPECT_EQ(Value(true).type(), Value::Type::Bool);
    EXPECT_EQ(Value(1).type(), Value::Type::Integer);
    EXPECT_EQ(Value("x").type(), Value::Type::String);
    EXPECT_EQ(Value(1.5).type(), Value::Type::Real);
}

TEST(Value, DeepEqualityAndOrder)
{
    // The entries are given in different orders, which must not affect equality.
    Value a = Dictionary { { "list", Array { 1, "two", 3.0 } }, { "flag", true } };
    Value b = Dictionary { { "flag", true }, { "list", Array { 1, "two", 3.0 } } };
    EXPECT_EQ(a, b);
    // Non-const access returns the stored list itself, so the append changes b. The longer list
    // then sorts after its own prefix, which makes a less than b.
    b["list"].append(Value());
    EXPECT_NE(a, b);
    EXPECT_LT(a, b);
    EXPECT_LT(Value(), Value(false));
    EXPECT_LT(Value(1), Value(2));
    EXPECT_LT(Value("a"), Value("b"));
}

TEST(Value, LenientConversions)
{
    struct Case {
        Value value;
        bool asBool;
        int64_t asInteger;
        double asReal;
    };
    // The fallbacks passed below are false, -1 and -1, so a -1 here means no conversion was
    // possible. "YES" is a bool but not a number, and 2.75 and "1.5" lose their fraction as
    // integers.
    const Case cases[] = {
        { Value(true), true, 1, 1 },
        { Value(0), false, 0, 0 },
        { Value(2.75), true, 2, 2.75 },
        { Value("YES"), true, 1, -1 },
        { Value("NO"), false, -1, -1 },
        { Value("42"), true, 42, 42 },
        { Value("1.5"), true, 1, 1.5 },
        { Value(Array {}), false, -1, -1 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.value.description());
        EXPECT_EQ(c.value.toBool(false), c.asBool);
        EXPECT_EQ(c.value.toInteger(-1), c.asInteger);
        EXPECT_DOUBLE_EQ(c.value.toReal(-1), c.asReal);
    }
}

TEST(Value, DictionaryAndArrayAccess)
{
    Value v;
    v["a"]["b"] = 5;
    EXPECT_EQ(v["a"]["b"].toInteger(), 5);
    EXPECT_TRUE(v.contains("a"));
    // as_const selects the read-only access; the next check confirms that it did not insert the
    // key.
    EXPECT_TRUE(std::as_const(v)["missing"].isNull());
    EXPECT_FALSE(v.contains("missing"));
    EXPECT_TRUE(v.erase("a"));
    EXPECT_TRUE(v.empty());

    Value list;
    list.append("x");
    list.append(2);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.at(1), Value(2));
    // An index past the end reads as null instead of failing.
    EXPECT_TRUE(list.at(7).isNull());

    const Value number = 3;
    EXPECT_TRUE(number["key"].isNull());
    EXPECT_TRUE(number.array().empty());
}

TEST(Value, Description)
{
    Value v = Dictionary { { "d", Data { 0xde, 0xad } }, { "s", "a\"b" }, { "n", Value() } };
    // Keys print in sorted order although "s" was given before "n", and data prints as hex between
    // angle brackets.
    EXPECT_EQ(v.description(), R"({"d": <dead>, "n": null, "s": "a\"b"})");
    EXPECT_EQ(Value(0.1).description(), "0.1");
}

TEST(Date, Iso8601RoundTrip)
{
    EXPECT_EQ(Date {}.iso8601(), "2001-01-01T00:00:00Z");
    Date d;
    ASSERT_TRUE(Date::parseIso8601("2026-12-21T18:45:00Z", d));
    EXPECT_EQ(d.iso8601(), "2026-12-21T18:45:00Z");
    EXPECT_FALSE(Date::parseIso8601("yesterday", d));
    // The shape is right but there is no month 13, so ranges are checked as well as the format.
    EXPECT_FALSE(Date::parseIso8601("2026-13-01T00:00:00Z", d));
}

TEST(Error, DescriptionAndResult)
{
    Error e = Error::withDescription("test", 7, "went wrong");
    EXPECT_EQ(e.description(), "went wrong");
    EXPECT_TRUE(e.is("test", 7));
    // Without a description the text is built from the domain and the code.
    EXPECT_EQ(Error("d", 3).description(), "d 3");

    Result<int> good = 4;
    Result<int> bad = e;
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 4);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), e);
    EXPECT_EQ(bad.valueOr(9), 9);
}
