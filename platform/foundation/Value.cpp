/*
 * Implements the dynamic Value and its Date: lenient conversion, container access, ordering, and
 * text output. Conversions switch on the stored type and send strings through parseInteger and
 * parseReal. Read access that finds nothing returns a reference to a shared static null or empty
 * object, so callers need no check before chaining lookups. Equality and less-than both rest on
 * compare, and the stream operators on description and iso8601, so a change to one of these
 * changes all its users.
 */
#include "platform/foundation/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace vyra {

namespace {

// One immutable null for the whole program, so the references that operator[] and at hand out on a
// miss stay valid.
const Value& nullValue()
{
    static const Value value;
    return value;
}

// Needs nothing but operator<, so it serves numbers, flags, strings and byte vectors alike.
template <typename T> int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareReal(double a, double b)
{
    // NaNs sort after every number and equal each other, so the order stays total.
    bool aNaN = std::isnan(a), bNaN = std::isnan(b);
    // Compares the two flags, and false sorts before true: a number against NaN gives -1, two NaNs
    // give 0.
    if (aNaN || bNaN)
        return threeWay(aNaN, bNaN);
    return threeWay(a, b);
}

// from_chars accepts neither leading blanks nor a plus sign, so both are removed first. The whole
// text must be used up: "42abc" fails, as do empty text and a number beyond 64 bits.
bool parseInteger(std::string_view text, int64_t& out)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parseReal(std::string_view text, double& out)
{
    // strtod needs a terminated string, which a string_view does not promise.
    std::string copy(text);
    // On empty text strtod would stop at the terminator at once, and the check below would take
    // that for a valid 0.
    if (copy.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(copy.c_str(), &end);
    return end && *end == '\0';
}

void appendEscaped(std::string& out, const std::string& s)
{
    out += '"';
    for (char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // The cast keeps bytes from 0x80 up, as in UTF-8 text, out of this branch; as a signed
            // char they would be negative and count as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Tries rising precision until the text parses back to d: 0.1 succeeds at one digit, where 17
// digits would give 0.10000000000000001. A NaN equals nothing, itself included, so it falls
// through to the first buffer.
std::string formatReal(double d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    // Shortest form that reads back to the same double.
    for (int precision = 1; precision <= 17; ++precision) {
        char trial[32];
        std::snprintf(trial, sizeof trial, "%.*g", precision, d);
        if (std::strtod(trial, nullptr) == d)
            return trial;
    }
    return buf;
}

// Appends to one shared string and recurses into containers. Dictionaries are maps sorted by key,
// so equal content gives the same text whatever the order of insertion. Data stands in angle
// brackets and dates follow an @, which tells them from quoted strings: {"a": [1, <00ff>]}.
void describe(const Value& v, std::string& out)
{
    switch (v.type()) {
    case Value::Type::Null:
        out += "null";
        break;
    case Value::Type::Bool:
        out += *v.ifBool() ? "true" : "false";
        break;
    case Value::Type::Integer:
        out += std::to_string(*v.ifInteger());
        break;
    case Value::Type::Real:
        out += formatReal(*v.ifReal());
        break;
    case Value::Type::String:
        appendEscaped(out, *v.ifString());
        break;
    case Value::Type::Data: {
        out += '<';
        static const char* hex = "0123456789abcdef";
        for (uint8_t b : *v.ifData()) {
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        out += '>';
        break;
    }
    case Value::Type::Date:
        out += "@" + v.ifDate()->iso8601();
        break;
    case Value::Type::Array: {
        out += '[';
        bool first = true;
        for (auto& e : *v.ifArray()) {
            if (!first)
                out += ", ";
            first = false;
            describe(e, out);
        }
        out += ']';
        break;
    }
    case Value::Type::Dictionary: {
        out += '{';
        bool first = true;
        for (auto& [k, e] : *v.ifDictionary()) {
            if (!first)
                out += ", ";
            first = false;
            appendEscaped(out, k);
            out += ": ";
            describe(e, out);
        }
        out += '}';
        break;
    }
    }
}

}

namespace {

// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z, the span of four-digit years.
constexpr double kFirstIsoUnix = -62135596800.0;
constexpr double kLastIsoUnix = 253402300799.0;

// Whole seconds since 1970 of a date's second: floored before the epoch offset is added, since the sum of a large
// date and the offset rounds to the next second (8484060000.999999 would be written a second late).
double unixSecond(const Date& date)
{
    return std::floor(date.seconds) + Date::kUnixOffset;
}

bool isLeapYear(int year)
{
    // 2000 is a leap year, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month indexes the table, so it must be 1 to 12; parseIso8601 tests that first in the same
// condition.
int daysInMonth(int year, int month)
{
    static constexpr int kDays[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Exactly `count` decimal digits at text[at].
bool readDigits(std::string_view text, size_t at, size_t count, int& value)
{
    // Checked before any character is read, so callers can probe positions past the end of a short
    // text.
    if (at + count > text.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool hasCharacter(std::string_view text, size_t at, char c)
{
    return at < text.size() && text[at] == c;
}

}

std::string Date::iso8601() const
{
    // Clamp to years 1...9999 so a hostile date (NaN, 1e300) cannot overflow the conversion.
    double unix = unixSecond(*this);
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // also lands on the first year.
    if (!(unix >= kFirstIsoUnix))
        unix = kFirstIsoUnix;
    if (unix > kLastIsoUnix)
        unix = kLastIsoUnix;
    time_t t = static_cast<time_t>(unix);
    struct tm tm { };
    gmtime_r(&t, &tm);
    // Four-digit years always: other readers refuse "999-06-01T00:00:00Z".
    char buf[80];
    // tm_year counts from 1900 and tm_mon from 0.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
        tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// Checks the layout first, then the ranges, and writes out only on success. A bare date keeps the
// zero time fields it started with.
bool Date::parseIso8601(std::string_view text, Date& out)
{
    // "YYYY-MM-DDTHH:MM:SSZ", and the shorter forms other writers produce: "YYYY-MM-DD" and "YYYY-MM-DDTHH:MMZ".
    int year, month, day, hour = 0, minute = 0, second = 0;
    if (!readDigits(text, 0, 4, year) || !hasCharacter(text, 4, '-') || !readDigits(text, 5, 2, month)
        || !hasCharacter(text, 7, '-') || !readDigits(text, 8, 2, day))
        return false;
    if (text.size() != 10) {
        if (!hasCharacter(text, 10, 'T') || !readDigits(text, 11, 2, hour) || !hasCharacter(text, 13, ':')
            || !readDigits(text, 14, 2, minute))
            return false;
        // Index where the Z must stand: 16 after HH:MM, 19 once seconds were read. Requiring the
        // text to end right behind it refuses trailing characters.
        size_t zone = 16;
        if (hasCharacter(text, 16, ':')) {
            if (!readDigits(text, 17, 2, second))
                return false;
            zone = 19;
        }
        if (!hasCharacter(text, zone, 'Z') || text.size() != zone + 1)
            return false;
    }
    // The digits alone prove no range: "0000" is read as year 0 and is refused here. The day is
    // tested against its own month, with February depending on the year.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59)
        return false;
    struct tm tm { };
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC, where mktime would apply the local zone. "2001-01-01" gives
    // 978307200, which becomes 0 seconds in this epoch.
    out = Date::fromUnixTime(static_cast<double>(timegm(&tm)));
    return true;
}

const char* Value::typeName(Type type)
{
    switch (type) {
    case Type::Null:
        return "null";
    case Type::Bool:
        return "bool";
    case Type::Integer:
        return "integer";
    case Type::Real:
        return "real";
    case Type::String:
        return "string";
    case Type::Data:
        return "data";
    case Type::Date:
        return "date";
    case Type::Array:
        return "array";
    case Type::Dictionary:
        return "dictionary";
    }
    return "?";
}

// Like the three accessors below, returns a reference into this value, or to a static empty object
// that outlives every caller. A reference to the content holds only until this value is assigned
// or destroyed.
const std::string& Value::string() const
{
    static const std::string empty;
    auto* s = ifString();
    return s ? *s : empty;
}

const Data& Value::data() const
{
    static const Data empty;
    auto* d = ifData();
    return d ? *d : empty;
}

const Array& Value::array() const
{
    static const Array empty;
    auto* a = ifArray();
    return a ? *a : empty;
}

const Dictionary& Value::dictionary() const
{
    static const Dictionary empty;
    auto* d = ifDictionary();
    return d ? *d : empty;
}

bool Value::toBool(bool fallback) const
{
    switch (type()) {
    case Type::Bool:
        return *ifBool();
    case Type::Integer:
        return *ifInteger() != 0;
    case Type::Real:
        return *ifReal() != 0;
    case Type::String: {
        const std::string& s = *ifString();
        // Words are matched exactly as spelled here. Other text is tried as a number, so "0.0" is
        // false and "2" is true; "Yes" matches neither and gives the fallback.
        if (s == "YES" || s == "yes" || s == "true" || s == "TRUE" || s == "Y" || s == "y")
            return true;
        if (s == "NO" || s == "no" || s == "false" || s == "FALSE" || s == "N" || s == "n")
            return false;
        double d;
        if (parseReal(s, d))
            return d != 0;
        return fallback;
    }
    default:
        return fallback;
    }
}

int64_t Value::toInteger(int64_t fallback) const
{
    switch (type()) {
    case Type::Bool:
        return *ifBool() ? 1 : 0;
    case Type::Integer:
        return *ifInteger();
    case Type::Real: {
        double d = *ifReal();
        if (std::isnan(d))
            return fallback;
        // The limits are 2^63 and its negative, exact as doubles. Casting a real outside the
        // int64_t range is undefined, so such values saturate; what remains is cut toward zero,
        // -1.9 to -1.
        if (d >= 9.2233720368547758e18)
            return INT64_MAX;
        if (d <= -9.2233720368547758e18)
            return INT64_MIN;
        return static_cast<int64_t>(d);
    }
    case Type::String: {
        int64_t i;
        // Integer parsing comes first because a double holds 53 bits of precision and would change
        // 9007199254740993. Text it refuses goes through the real branch: "1e3" gives 1000, and
        // "9223372036854775808" saturates to INT64_MAX.
        if (parseInteger(*ifString(), i))
            return i;
        double d;
        if (parseReal(*ifString(), d))
            return Value(d).toInteger(fallback);
        if (*ifString() == "YES" || *ifString() == "true")
            return 1;
        return fallback;
    }
    default:
        return fallback;
    }
}

double Value::toReal(double fallback) const
{
    switch (type()) {
    case Type::Bool:
        return *ifBool() ? 1 : 0;
    case Type::Integer:
        // Beyond 2^53 in magnitude the result may be the nearest double instead of the exact
        // integer.
        return static_cast<double>(*ifInteger());
    case Type::Real:
        return *ifReal();
    case Type::String: {
        double d;
        return parseReal(*ifString(), d) ? d : fallback;
    }
    default:
        return fallback;
    }
}

std::string Value::toString(std::string fallback) const
{
    switch (type()) {
    case Type::String:
        return *ifString();
    case Type::Bool:
        // Digits instead of words; toBool, toInteger and toReal all read them back.
        return *ifBool() ? "1" : "0";
    case Type::Integer:
        return std::to_string(*ifInteger());
    case Type::Real:
        return formatReal(*ifReal());
    default:
        return fallback;
    }
}

// Returns a pointer into the map, good until the entry is erased or this value is replaced. Unlike
// the const operator[], it tells an absent key (nullptr) from a key that holds null.
const Value* Value::find(std::string_view key) const
{
    auto* d = ifDictionary();
    if (!d)
        return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

const Value& Value::operator[](std::string_view key) const
{
    auto* v = find(key);
    return v ? *v : nullValue();
}

Value& Value::operator[](std::string_view key)
{
    // Must precede the lookup below, so that a fresh value can be filled by key, nested levels
    // included.
    if (isNull())
        m_storage = vyra::Dictionary {};
    auto* d = ifDictionary();
    if (!d) {
        // Not a dictionary: hand out a scratch value so a stray write cannot corrupt this one.
        thread_local Value scratch;
        // Cleared on each use, so an earlier stray write does not show up in a later read. The
        // scratch is shared within the thread: the next such call also resets a reference handed
        // out before.
        scratch = Value();
        return scratch;
    }
    auto it = d->find(key);
    // A missing key is inserted with null, so even reading through this form adds an entry; use
    // find or a const value to look without changing.
    if (it == d->end())
        it = d->emplace(std::string(key), Value()).first;
    return it->second;
}

// Tells whether an entry was removed. Removing the last one leaves an empty dictionary, not a
// null.
bool Value::erase(std::string_view key)
{
    auto* d = ifDictionary();
    if (!d)
        return false;
    auto it = d->find(key);
    if (it == d->end())
        return false;
    d->erase(it);
    return true;
}

const Value& Value::at(size_t index) const
{
    auto* a = ifArray();
    return a && index < a->size() ? (*a)[index] : nullValue();
}

// Taking v by value makes it safe to append an element of this same array, since the copy exists
// before the vector can reallocate. On a value that is neither null nor an array, v is dropped.
void Value::append(Value v)
{
    if (isNull())
        m_storage = vyra::Array {};
    if (auto* a = ifArray())
        a->push_back(std::move(v));
}

// empty() rests on this, so it is true for numbers, bools and dates as well as for null.
size_t Value::size() const
{
    switch (type()) {
    case Type::String:
        return ifString()->size();
    case Type::Data:
        return ifData()->size();
    case Type::Array:
        return ifArray()->size();
    case Type::Dictionary:
        return ifDictionary()->size();
    default:
        return 0;
    }
}

// Gives -1, 0 or 1. Different types are ranked by their place in the Type enum without looking at
// content, so integer 5 sorts before real 1.0, and integer 1 does not equal real 1.0. Reordering
// the enum would change the sort order.
int Value::compare(const Value& a, const Value& b)
{
    if (a.type() != b.type())
        return threeWay(static_cast<int>(a.type()), static_cast<int>(b.type()));
    switch (a.type()) {
    case Type::Null:
        return 0;
    case Type::Bool:
        return threeWay(*a.ifBool(), *b.ifBool());
    case Type::Integer:
        return threeWay(*a.ifInteger(), *b.ifInteger());
    case Type::Real:
        return compareReal(*a.ifReal(), *b.ifReal());
    case Type::String:
        return threeWay(*a.ifString(), *b.ifString());
    case Type::Data:
        return threeWay(*a.ifData(), *b.ifData());
    case Type::Date:
        return compareReal(a.ifDate()->seconds, b.ifDate()->seconds);
    case Type::Array: {
        auto& x = *a.ifArray();
        auto& y = *b.ifArray();
        // The first differing element decides; if there is none, the shorter array comes first:
        // [1, 9] before [2], and [1] before [1, 0].
        for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
            if (int c = compare(x[i], y[i]))
                return c;
        }
        return threeWay(x.size(), y.size());
    }
    case Type::Dictionary: {
        auto& x = *a.ifDictionary();
        auto& y = *b.ifDictionary();
        auto i = x.begin();
        auto j = y.begin();
        // Both maps iterate in key order, so entries pair up by rank. At each pair the key is
        // compared before the value: {"a": 1, "b": 9} sorts before {"a": 1, "c": 0} because "b"
        // precedes "c", and the 9 is not looked at.
        for (; i != x.end() && j != y.end(); ++i, ++j) {
            if (int c = threeWay(i->first, j->first))
                return c;
            if (int c = compare(i->second, j->second))
                return c;
        }
        return threeWay(x.size(), y.size());
    }
    }
    return 0;
}

std::string Value::description() const
{
    std::string out;
    describe(*this, out);
    return out;
}

std::ostream& operator<<(std::ostream& os, const Value& v)
{
    return os << v.description();
}
std::ostream& operator<<(std::ostream& os, const Date& d)
{
    return os << d.iso8601();
}

}
