/*
 * Checks how loosely typed portal values become usable ones: defaults for null, strict server
 * dates, and integer IDs with the dictionary keyed by them. The date test changes the process's TZ
 * to show that parsing and formatting stay in UTC, and puts it back before the rejected strings
 * are tried. The ID test merges a mixed array into a dictionary, then goes on to single IDs.
 */
#include "feedback/core/model/PLXJSONValues.h"

#include <gtest/gtest.h>

#include <cstdlib>

using vyra::Value;

TEST(PLXJSONValues, NullFunctions)
{
    EXPECT_TRUE(PLXIsNull(Value()));
    EXPECT_FALSE(PLXIsNull(Value(int64_t(0))));
    EXPECT_EQ(PLXNullToEmptyString(Value()), Value(""));
    EXPECT_EQ(PLXNullToEmptyString(Value(int64_t(7))), Value(int64_t(7)));
    EXPECT_TRUE(PLXBoolValueOrYES(Value()));
    EXPECT_FALSE(PLXBoolValueOrYES(Value(false)));
    EXPECT_TRUE(PLXBoolValueOrYES(Value(int64_t(1))));
    EXPECT_EQ(PLXNullToNil(Value("x")), Value("x"));
}

TEST(PLXJSONValues, ServerDatesInEveryTimeZone)
{
    const char* previous = std::getenv("TZ");
    // The copy is needed because setenv may invalidate the pointer getenv returned. After that,
    // previous just tells an unset TZ from an empty one.
    std::string saved = previous ? previous : "";
    for (const char* zone : { "UTC", "America/Los_Angeles", "Asia/Kathmandu", "Pacific/Chatham" }) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        tzset();
        auto date = PLXDateFromServerString(Value("2015-03-04T05:06:07Z"));
        ASSERT_TRUE(date);
        EXPECT_EQ(date->unixTime(), 1425445567.0);
        EXPECT_EQ(PLXServerDateFormatter::shared().stringFromDate(*date), "2015-03-04T05:06:07Z");
    }
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    for (const char* text : { "2015-03-04T05:06:07+0100", "2015-03-04T05:06:07+01:00", "2015-03-04 05:06:07Z",
             "2015-02-29T00:00:00Z", "2015-03-04T24:00:00Z", "2015-03-04T05:06:07Zjunk", "" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(PLXDateFromServerString(Value(text)));
    }
    EXPECT_FALSE(PLXDateFromServerString(Value()));
    EXPECT_TRUE(PLXDateFromServerString(Value("2016-02-29T23:59:59Z")));
}

TEST(PLXJSONValues, KeyedByID)
{
    // Two of five entries remain: the one without an ID and the plain string are dropped, 1 and
    // "2" both become string keys, and the later record with ID 1 replaces the first.
    vyra::Array array {
        Value(vyra::Dictionary { { "id", Value(int64_t(1)) }, { "name", Value("first") } }),
        Value(vyra::Dictionary { { "name", Value("no id") } }),
        Value("not a dictionary"),
        Value(vyra::Dictionary { { "id", Value("2") }, { "name", Value("digits") } }),
        Value(vyra::Dictionary { { "id", Value(int64_t(1)) }, { "name", Value("later") } }),
    };
    auto keyed = PLXDictionaryKeyedByID(array);
    ASSERT_EQ(keyed.size(), 2u);
    EXPECT_EQ(keyed["1"]["name"], Value("later"));
    EXPECT_EQ(keyed["2"]["name"], Value("digits"));
    EXPECT_EQ(PLXIntegerID(Value("12")), 12);
    EXPECT_EQ(PLXIntegerID(Value(12.0)), 12);
    EXPECT_FALSE(PLXIntegerID(Value("12a")));
    EXPECT_FALSE(PLXIntegerID(Value(true)));
}
