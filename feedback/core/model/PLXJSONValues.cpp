/*
 * Turns loosely typed JSON members into values that entity readers can store. The readers at the
 * end look up one key each and mostly delegate to the null, boolean and date helpers before them.
 * Dates go through one shared, stateless formatter with a single fixed UTC layout, and IDs are
 * reduced to int64_t so that numbers and digit texts meet. Unusable dates and IDs give empty
 * results rather than errors.
 */
#include "feedback/core/model/PLXJSONValues.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>

bool PLXIsNull(const vyra::Value& value)
{
    return value.isNull();
}

vyra::Value PLXNullToNil(const vyra::Value& value)
{
    return value;
}

vyra::Value PLXNullToEmptyString(const vyra::Value& value)
{
    return value.isNull() ? vyra::Value("") : value;
}

bool PLXBoolValueOrYES(const vyra::Value& value)
{
    return value.isNull() ? true : value.toBool();
}

const PLXServerDateFormatter& PLXServerDateFormatter::shared()
{
    static const PLXServerDateFormatter formatter;
    return formatter;
}

std::optional<vyra::Date> PLXServerDateFormatter::dateFromString(std::string_view text) const
{
    // 2015-03-04T05:06:07Z
    static constexpr std::string_view pattern = "dddd-dd-ddTdd:dd:ddZ";
    // The equal length lets the loop index both strings together and keeps the fixed offsets below
    // in range.
    if (text.size() != pattern.size())
        return std::nullopt;
    for (size_t i = 0; i < pattern.size(); ++i) {
        bool digit = std::isdigit(static_cast<unsigned char>(text[i]));
        if (pattern[i] == 'd' ? !digit : text[i] != pattern[i])
            return std::nullopt;
    }
    // The conversion result needs no check, since the loop has proved that these positions hold
    // digits.
    auto number = [&](size_t at, size_t length) {
        int value = 0;
        std::from_chars(text.data() + at, text.data() + at + length, value);
        return value;
    };
    int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month is tested first because it indexes days. 2016-02-29 passes with 28 + 1 days,
    // 2015-02-29 does not, and a leap second of 60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > days[month - 1] + (month == 2 && leap ? 1 : 0) || hour > 23
        || minute > 59 || second > 59)
        return std::nullopt;
    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm reads the fields as UTC; mktime would shift them by the device's time zone.
    return vyra::Date::fromUnixTime(static_cast<double>(timegm(&fields)));
}

std::string PLXServerDateFormatter::stringFromDate(vyra::Date date) const
{
    // Rounds down before 1970 too: -0.5 becomes -1, written as 1969-12-31T23:59:59Z, where a plain
    // cast would give 0.
    std::time_t seconds = static_cast<std::time_t>(std::floor(date.unixTime()));
    std::tm fields {};
    gmtime_r(&seconds, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return text;
}

std::optional<vyra::Date> PLXDateFromServerString(const vyra::Value& text)
{
    if (!text.isString())
        return std::nullopt;
    return PLXServerDateFormatter::shared().dateFromString(text.string());
}

std::optional<int64_t> PLXIntegerID(const vyra::Value& id)
{
    if (auto* integer = id.ifInteger())
        return *integer;
    if (auto* real = id.ifReal()) {
        // The bound lies just below 2^53, so each accepted double is an exact integer and the cast
        // cannot overflow. 7.0 gives 7; 7.5, NaN and infinities give none.
        if (std::isfinite(*real) && std::floor(*real) == *real && std::fabs(*real) < 9.0e15)
            return static_cast<int64_t>(*real);
        return std::nullopt;
    }
    if (auto* text = id.ifString()) {
        int64_t value = 0;
        auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        // The whole text must be consumed: "42" and "-5" pass, while "42a", "+5" and values beyond
        // int64_t do not.
        if (error == std::errc() && end == text->data() + text->size() && !text->empty())
            return value;
    }
    return std::nullopt;
}

vyra::Dictionary PLXDictionaryKeyedByID(const vyra::Array& array)
{
    vyra::Dictionary keyed;
    for (auto& element : array) {
        auto* dictionary = element.ifDictionary();
        if (!dictionary)
            continue;
        auto id = dictionary->find("id");
        if (id == dictionary->end() || id->second.isNull())
            continue;
        auto number = PLXIntegerID(id->second);
        if (!number)
            continue;
        // Writing the parsed number back as text makes 7, 7.0 and "007" share the key "7".
        keyed[std::to_string(*number)] = element;
    }
    return keyed;
}

vyra::Value PLXValueOrNone(const vyra::Value& json, const char* key)
{
    return PLXNullToNil(json[key]);
}

vyra::Value PLXTextOrEmpty(const vyra::Value& json, const char* key)
{
    return PLXNullToEmptyString(json[key]);
}

bool PLXFlag(const vyra::Value& json, const char* key)
{
    auto& value = json[key];
    if (value.isString())
        return value.toBool();
    // The separate real test keeps 0.5 true even where its integer reading would be 0.
    return value.toInteger() != 0 || (value.isReal() && value.toReal() != 0);
}

bool PLXFlagDefaultTrue(const vyra::Value& json, const char* key)
{
    return PLXBoolValueOrYES(json[key]);
}

vyra::Value PLXDateValue(const vyra::Value& json, const char* key)
{
    auto date = PLXDateFromServerString(json[key]);
    return date ? vyra::Value(*date) : vyra::Value();
}

vyra::Value PLXNumber(const vyra::Value& json, const char* key)
{
    auto& value = json[key];
    // Null is passed through so that a missing number stays distinct from 0.
    if (value.isNull())
        return value;
    return vyra::Value(value.toInteger());
}
