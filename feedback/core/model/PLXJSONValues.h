#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

// The small value functions every entity reader and the HTTP client share. JSON's null and a missing member
// are both the null value here.

// True for none and for JSON null.
bool PLXIsNull(const vyra::Value& value);
// JSON null as none; anything else unchanged.
vyra::Value PLXNullToNil(const vyra::Value& value);
// "" for none or null; anything else unchanged (a number stays a number).
vyra::Value PLXNullToEmptyString(const vyra::Value& value);
// True for none or null, else the value's boolean reading.
bool PLXBoolValueOrYES(const vyra::Value& value);

// The portal's dates: "yyyy-MM-dd'T'HH:mm:ss'Z'" in UTC, whatever the device's time zone and calendar.
class PLXServerDateFormatter {
public:
    static const PLXServerDateFormatter& shared();
    std::optional<vyra::Date> dateFromString(std::string_view text) const;
    std::string stringFromDate(vyra::Date date) const;

private:
    PLXServerDateFormatter() = default;
};

// None for none, and for a text that is not exactly the server format (an offset in place of the Z, say).
std::optional<vyra::Date> PLXDateFromServerString(const vyra::Value& text);

// Elements that are dictionaries with an "id", keyed by that id's text form; a later element with the same id
// replaces an earlier one. (Ids are numbers; the key is their decimal text so numbers and digit texts meet.)
vyra::Dictionary PLXDictionaryKeyedByID(const vyra::Array& array);
// An "id" as a number: an integer, or a text of digits; none otherwise.
std::optional<int64_t> PLXIntegerID(const vyra::Value& id);

// The readers' conventions for one member of a JSON object.
// text or none / value or none: the member (null and missing are none).
vyra::Value PLXValueOrNone(const vyra::Value& json, const char* key);
// text or empty.
vyra::Value PLXTextOrEmpty(const vyra::Value& json, const char* key);
// flag: the member's boolean reading (a number: not 0), false when missing or null.
bool PLXFlag(const vyra::Value& json, const char* key);
// flag, default true.
bool PLXFlagDefaultTrue(const vyra::Value& json, const char* key);
// date: the text parsed with the server format, none otherwise.
vyra::Value PLXDateValue(const vyra::Value& json, const char* key);
// number: the member's integer reading.
vyra::Value PLXNumber(const vyra::Value& json, const char* key);
