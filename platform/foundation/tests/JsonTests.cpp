/*
 * Checks the conversion between JSON text and Value, and Base64, the form in which Data appears in
 * JSON output. Texts are parsed and compared with hand-built values, or values are serialized and
 * read back. Bad input comes back as a failed result whose error details hold a byte offset, and
 * nesting is limited to 512 levels.
 */
#include "platform/foundation/Base64.h"
#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vyra;

TEST(Json, NumbersKeepTheirKinds)
{
    // negative and max are the two ends of int64_t; huge is 2^64 - 1 and no longer fits.
    auto parsed = Json::parse(R"({"int": 42, "negative": -9223372036854775808, "max": 9223372036854775807,
        "huge": 18446744073709551615, "real": 1.0, "exp": 2e3, "yes": true, "no": false, "none": null})");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ((*parsed)["int"], Value(42));
    EXPECT_EQ((*parsed)["negative"], Value(std::numeric_limits<int64_t>::min()));
    EXPECT_EQ((*parsed)["max"], Value(std::numeric_limits<int64_t>::max()));
    // Unsigned beyond the signed range has no integer form here: it reads as a real.
    EXPECT_EQ((*parsed)["huge"], Value(18446744073709551615.0));
    EXPECT_EQ((*parsed)["real"], Value(1.0));
    EXPECT_EQ((*parsed)["exp"], Value(2000.0));
    EXPECT_EQ((*parsed)["yes"], Value(true));
    EXPECT_EQ((*parsed)["no"], Value(false));
    EXPECT_TRUE((*parsed)["none"].isNull());
    // An explicit null keeps its key, so it can be told from a missing one.
    EXPECT_TRUE(parsed->contains("none"));
}

TEST(Json, StringsAndNesting)
{
    auto parsed = Json::parse(R"([ "caf\u00e9", "\ud83d\ude00", "tab\t", [], {}, [[{"a": [1, {"b": "c"}]}]] ])");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*parsed,
        Value(Array { "caf\xC3\xA9", "\xF0\x9F\x98\x80", "tab\t", Array {}, Dictionary {},
            Array { Array { Dictionary { { "a", Array { 1, Dictionary { { "b", "c" } } } } } } } }));
}

TEST(Json, RoundTripsAndWritesDataAndDates)
{
    Value value = Dictionary {
        { "list", Array { 1, -2, 2.5, "x", true, Value() } },
        { "nested", Dictionary { { "empty", Array {} } } },
    };
    for (bool pretty : { false, true }) {
        auto parsed = Json::parse(Json::serialize(value, pretty));
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        EXPECT_EQ(*parsed, value);
    }
    // JSON has no form for bytes or dates, so they are written as text. The round trip above
    // leaves them out because they would come back as strings.
    EXPECT_EQ(Json::serialize(Dictionary { { "d", Data { 'h', 'i' } }, { "t", Date::fromUnixTime(0) } }),
        R"({"d":"aGk=","t":"1970-01-01T00:00:00Z"})");
    // A real stays a real when read back, even when whole.
    EXPECT_EQ(Json::serialize(Value(3.0)), "3.0");
    EXPECT_EQ(*Json::parse(Json::serialize(Value(3.0))), Value(3.0));
}

TEST(Json, UnwritableValuesDoNotThrow)
{
    // The invalid byte is replaced by U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(Json::serialize(Value(std::string("bad \xFF byte"))), "\"bad \xEF\xBF\xBD byte\"");
    EXPECT_EQ(Json::serialize(Value(std::nan(""))), "null");
    EXPECT_EQ(Json::serialize(Value(Date { std::nan("") })), "null");
}

TEST(Json, ErrorsNameTheOffset)
{
    struct Case {
        std::string text;
        int64_t offset;
    };
    // Offsets count bytes from zero and point at the first one that cannot be accepted, or at the
    // end when the text stops early: 3 for the closing bracket in [1,] and also 3 for tru. In the
    // last row the brackets at 0 to 511 use up the 512 levels, so the one at 512 is refused.
    const Case cases[] = {
        { "", 0 },
        { "{", 1 },
        { "[1,]", 3 },
        { "{\"a\" 1}", 5 },
        { "tru", 3 },
        { "{\"a\":1} x", 8 },
        { "\"bad \xFF\"", 5 },
        { "[01]", 2 },
        { std::string(600, '['), 512 },
    };
    for (auto& c : cases) {
        auto parsed = Json::parse(c.text);
        ASSERT_FALSE(parsed.ok()) << c.text;
        EXPECT_TRUE(parsed.error().is(kPlatformErrorDomain, kErrorParse)) << parsed.error();
        EXPECT_EQ(parsed.error().details.at(Error::kOffsetKey), Value(c.offset))
            << c.text.substr(0, 20) << ": " << parsed.error();
    }
}

TEST(Json, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    std::string deep(200000, '[');
    EXPECT_FALSE(Json::parse(deep).ok());
    // Brackets inside the string must not count as levels. The prefix takes bytes 0 to 7 and opens
    // one level, so the 511 brackets at 8 to 518 reach level 512 and the one at 519 is too deep.
    std::string withStrings = "[\"[[[[\"," + std::string(512, '[') + std::string(513, ']');
    auto parsed = Json::parse(withStrings);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().details.at(Error::kOffsetKey), Value(int64_t(519)));
    EXPECT_TRUE(Json::parse(std::string(512, '[') + std::string(512, ']')).ok());
}

TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    const std::pair<std::string, std::string> vectors[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
        { "\xFF\xFE\xFD", "//79" },
    };
    for (auto& [plain, encoded] : vectors) {
        Data bytes(plain.begin(), plain.end());
        EXPECT_EQ(Base64::encode(bytes), encoded);
        auto decoded = Base64::decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(*decoded, bytes);
    }
}

TEST(Base64, AcceptsWhitespaceAndMissingPaddingOnly)
{
    EXPECT_EQ(Base64::decode(" Zm9v\n\tYmE= \r\n"), (Data { 'f', 'o', 'o', 'b', 'a' }));
    EXPECT_EQ(Base64::decode("Zm8"), (Data { 'f', 'o' }));
    // These texts have a stray character, a lone digit, which holds 6 bits and so no whole byte,
    // or padding that is misplaced or too long.
    for (const char* bad : { "Zm9v!", "Z", "Zm=9", "Zg===", "Zm9v=", "=", "Zg=\x01", "Zm9vYg=a" })
        EXPECT_FALSE(Base64::decode(bad)) << bad;
}
