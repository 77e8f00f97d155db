#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vyra {

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<uint8_t>;

// An absolute time: seconds since 2001-01-01T00:00:00Z, the epoch of property lists.
struct Date {
    double seconds = 0;

    static constexpr double kUnixOffset = 978307200.0;
    static Date fromUnixTime(double unixSeconds) { return Date { unixSeconds - kUnixOffset }; }
    double unixTime() const { return seconds + kUnixOffset; }
    // ISO 8601 in UTC with whole seconds (the date's second, floored) and a four-digit year
    // ("2001-01-01T00:00:00Z"); clamped to years 1 to 9999.
    std::string iso8601() const;
    // Exactly "YYYY-MM-DDTHH:MM:SSZ", "YYYY-MM-DDTHH:MMZ" or "YYYY-MM-DD" (midnight UTC), years 1 to 9999, a day
    // its month has; false for anything else (trailing text, second 60, "2001-02-31").
    static bool parseIso8601(std::string_view text, Date& out);

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

// The one dynamic value of the system: preference values, property lists, JSON, messages.
// A bool stays a bool: it never compares equal to the integer 1.
class Value {
public:
    enum class Type : uint8_t { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) { }
    Value(bool b)
        : m_storage(b)
    {
    }
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T i)
        : m_storage(static_cast<int64_t>(i))
    {
    }
    Value(double d)
        : m_storage(d)
    {
    }
    Value(float f)
        : m_storage(static_cast<double>(f))
    {
    }
    Value(const char* s)
        : m_storage(std::string(s ? s : ""))
    {
    }
    Value(std::string s)
        : m_storage(std::move(s))
    {
    }
    Value(std::string_view s)
        : m_storage(std::string(s))
    {
    }
    Value(vyra::Data d)
        : m_storage(std::move(d))
    {
    }
    Value(vyra::Date d)
        : m_storage(d)
    {
    }
    Value(vyra::Array a)
        : m_storage(std::move(a))
    {
    }
    Value(vyra::Dictionary d)
        : m_storage(std::move(d))
    {
    }

    Type type() const { return static_cast<Type>(m_storage.index()); }
    static const char* typeName(Type);

    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Strict access: the stored value when the type matches, otherwise nullptr.
    const bool* ifBool() const { return std::get_if<bool>(&m_storage); }
    const int64_t* ifInteger() const { return std::get_if<int64_t>(&m_storage); }
    const double* ifReal() const { return std::get_if<double>(&m_storage); }
    const std::string* ifString() const { return std::get_if<std::string>(&m_storage); }
    const vyra::Data* ifData() const { return std::get_if<vyra::Data>(&m_storage); }
    const vyra::Date* ifDate() const { return std::get_if<vyra::Date>(&m_storage); }
    const vyra::Array* ifArray() const { return std::get_if<vyra::Array>(&m_storage); }
    vyra::Array* ifArray() { return std::get_if<vyra::Array>(&m_storage); }
    const vyra::Dictionary* ifDictionary() const { return std::get_if<vyra::Dictionary>(&m_storage); }
    vyra::Dictionary* ifDictionary() { return std::get_if<vyra::Dictionary>(&m_storage); }

    // References that are empty when the type differs.
    const std::string& string() const;
    const vyra::Data& data() const;
    const vyra::Array& array() const;
    const vyra::Dictionary& dictionary() const;

    // Lenient conversions, the way preference readers coerce: bools and numbers interchange,
    // strings are parsed ("YES", "true", "42", "1.5"); anything else gives the fallback.
    bool toBool(bool fallback = false) const;
    int64_t toInteger(int64_t fallback = 0) const;
    double toReal(double fallback = 0) const;
    // Strings as they are, numbers and bools formatted; anything else gives the fallback.
    std::string toString(std::string fallback = {}) const;

    // Dictionary access. The const forms give a null value when the key is absent or this is no dictionary;
    // the mutable form turns a null into a dictionary first.
    const Value& operator[](std::string_view key) const;
    Value& operator[](std::string_view key);
    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    bool erase(std::string_view key);

    // Array access: a null value past the end. append turns a null into an array first.
    const Value& at(size_t index) const;
    void append(Value v);

    // Elements of an array or dictionary, bytes of data or a string; 0 otherwise.
    size_t size() const;
    bool empty() const { return size() == 0; }

    // Total order: by type first, then by content; equality is deep.
    friend bool operator==(const Value& a, const Value& b) { return compare(a, b) == 0; }
    friend bool operator<(const Value& a, const Value& b) { return compare(a, b) < 0; }
    static int compare(const Value& a, const Value& b);

    // A compact, stable text form for logs and test failures.
    std::string description() const;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, vyra::Data, vyra::Date, vyra::Array,
        vyra::Dictionary>
        m_storage;
};

std::ostream& operator<<(std::ostream&, const Value&);
std::ostream& operator<<(std::ostream&, const Date&);

}
