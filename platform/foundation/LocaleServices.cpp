/*
 * Answers questions about languages, regions, dates and numbers through ICU, and holds the
 * process-wide language list, locale and 24-hour override behind one mutex. Getters hand out
 * copies, so callers keep no reference into the shared state. Language and region codes come from
 * a light split of the identifier, while the component functions let ICU parse it into a map that
 * can be edited and joined again. Hyphens are turned into underscores before ICU parses an
 * identifier into components or canonicalizes it. The formatting functions take their locale as an
 * argument and do not read the shared state.
 */
#include "platform/foundation/LocaleServices.h"

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locdspnm.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

namespace vyra {

namespace {

// The fields are read and written only with the mutex held. The language list is never empty and
// the locale identifier never blank: the setters put the defaults back, and displayName relies on
// this when it takes the first language.
struct LocaleState {
    std::mutex mutex;
    std::vector<std::string> languages { "en" };
    std::string localeIdentifier { "en_US" };
    std::optional<bool> forced24Hour;
};

// A function-local static is built on first use, and the language guarantees that this happens
// once even when threads race for it.
LocaleState& state()
{
    static LocaleState s;
    return s;
}

// Splits the part before '@' at hyphens and underscores and drops empty pieces:
// "zh-Hant_TW@calendar=roc" gives "zh", "Hant", "TW". The pieces are views into the argument, so
// its text must outlive them.
std::vector<std::string_view> subtags(std::string_view identifier)
{
    identifier = identifier.substr(0, identifier.find('@'));
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= identifier.size()) {
        size_t end = identifier.find_first_of("-_", start);
        if (end == std::string_view::npos)
            end = identifier.size();
        if (end > start)
            parts.push_back(identifier.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// ICU reads "-" and "_" alike before the keywords; the keywords stay as given.
std::string icuIdentifier(std::string_view identifier)
{
    std::string id(identifier);
    auto at = id.find('@');
    // Stops at '@' because a hyphen may be part of a keyword's value: "de-DE@x=a-b" becomes
    // "de_DE@x=a-b".
    std::replace(id.begin(), at == std::string::npos ? id.end() : id.begin() + static_cast<long>(at), '-', '_');
    return id;
}

// Runs a uloc_ call into a buffer; empty on failure.
template <typename Call> std::string ulocString(Call call)
{
    std::array<char, ULOC_FULLNAME_CAPACITY + ULOC_KEYWORD_AND_VALUES_CAPACITY> buffer {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = call(buffer.data(), static_cast<int32_t>(buffer.size()), &status);
    // A length equal to the buffer size is rejected too, since ICU then had no room for the
    // terminator and reports only a warning.
    if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(buffer.size()))
        return {};
    return std::string(buffer.data(), static_cast<size_t>(length));
}

UDisplayContext icuCapitalization(LocaleServices::CapitalizationContext context)
{
    switch (context) {
    case LocaleServices::CapitalizationContext::None:
        return UDISPCTX_CAPITALIZATION_NONE;
    case LocaleServices::CapitalizationContext::MiddleOfSentence:
        return UDISPCTX_CAPITALIZATION_FOR_MIDDLE_OF_SENTENCE;
    case LocaleServices::CapitalizationContext::BeginningOfSentence:
        return UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE;
    case LocaleServices::CapitalizationContext::ListItem:
        return UDISPCTX_CAPITALIZATION_FOR_UI_LIST_OR_MENU;
    case LocaleServices::CapitalizationContext::Standalone:
        return UDISPCTX_CAPITALIZATION_FOR_STANDALONE;
    }
    // Reached only by a value outside the enumeration.
    return UDISPCTX_CAPITALIZATION_NONE;
}

// Shared by the language and region names: the caller's lookup fills in the name, and a bogus or
// empty one becomes nullopt. An empty display language means the first preferred one. That call
// takes the state mutex, which is not recursive, so this must not run with the mutex held.
template <typename Lookup>
std::optional<std::string> displayName(
    std::string_view displayLanguage, LocaleServices::CapitalizationContext context, Lookup lookup)
{
    std::string in
        = displayLanguage.empty() ? LocaleServices::preferredLanguages().front() : std::string(displayLanguage);
    // No substitution: a code without data gives no name rather than the code itself.
    UDisplayContext contexts[] = { icuCapitalization(context), UDISPCTX_NO_SUBSTITUTE };
    std::unique_ptr<icu::LocaleDisplayNames> names(
        icu::LocaleDisplayNames::createInstance(icu::Locale(icuIdentifier(in).c_str()), contexts, 2));
    if (!names)
        return std::nullopt;
    icu::UnicodeString name;
    lookup(*names, name);
    if (name.isBogus() || name.isEmpty())
        return std::nullopt;
    std::string text;
    name.toUTF8String(text);
    return text;
}

bool allOf(std::string_view text, int (*predicate)(int))
{
    // The cast matters for bytes above 127: the character predicates are undefined for negative
    // values, which a plain char may hold.
    return std::all_of(text.begin(), text.end(), [&](char c) { return predicate(static_cast<unsigned char>(c)) != 0; });
}

}

std::vector<std::string> LocaleServices::preferredLanguages()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.languages;
}

void LocaleServices::setPreferredLanguages(std::vector<std::string> languages)
{
    // Blank entries go before the empty test, so a list of nothing but blanks also falls back to
    // "en".
    std::erase_if(languages, [](const std::string& language) { return language.empty(); });
    if (languages.empty())
        languages.push_back("en");
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.languages = std::move(languages);
}

std::string LocaleServices::currentLocaleIdentifier()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.localeIdentifier;
}

void LocaleServices::setCurrentLocaleIdentifier(std::string identifier)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.localeIdentifier = identifier.empty() ? std::string("en_US") : std::move(identifier);
}

std::string LocaleServices::regionCode()
{
    return regionCodeOfIdentifier(currentLocaleIdentifier());
}

std::string LocaleServices::languageCode()
{
    return languageCodeOfIdentifier(currentLocaleIdentifier());
}

bool LocaleServices::uses24HourTime()
{
    // The override wins over the region's custom. Both helpers lock the mutex themselves, so it
    // cannot be held here across the calls.
    if (auto forced = forced24HourTime())
        return *forced;
    return regionUses24HourTime(regionCode());
}

void LocaleServices::setForced24HourTime(std::optional<bool> forced)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.forced24Hour = forced;
}

std::optional<bool> LocaleServices::forced24HourTime()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.forced24Hour;
}

// Takes the first subtag in lower case without checking that it is a known language: "EN-us" gives
// "en". An empty identifier gives an empty string.
std::string LocaleServices::languageCodeOfIdentifier(std::string_view identifier)
{
    auto parts = subtags(identifier);
    if (parts.empty())
        return {};
    std::string language(parts.front());
    std::transform(language.begin(), language.end(), language.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return language;
}

std::string LocaleServices::regionCodeOfIdentifier(std::string_view identifier)
{
    auto parts = subtags(identifier);
    // Starts after the language, so that a two-letter language is not taken for a region. Two
    // letters or three digits qualify and the first match wins: "zh-Hant-tw" gives "TW", "es-419"
    // gives "419", and "en" gives an empty string.
    for (size_t i = 1; i < parts.size(); ++i) {
        auto part = parts[i];
        bool isRegion
            = (part.size() == 2 && allOf(part, std::isalpha)) || (part.size() == 3 && allOf(part, std::isdigit));
        if (!isRegion)
            continue;
        std::string region(part);
        std::transform(region.begin(), region.end(), region.begin(),
            [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return region;
    }
    return {};
}

bool LocaleServices::regionUses24HourTime(std::string_view regionCode)
{
    // Regions whose custom is the 12-hour clock; the rest of the world reads 24-hour time.
    static constexpr std::array<std::string_view, 16> k12HourRegions { "US", "CA", "AU", "NZ", "IN", "PH", "PK", "EG",
        "SA", "CO", "MX", "MY", "BD", "KR", "TW", "HK" };
    // No known region means the 12-hour clock. The comparison below is case-sensitive and expects
    // capitals, as regionCodeOfIdentifier returns them; "us" would count as a 24-hour region.
    if (regionCode.empty())
        return false;
    return std::find(k12HourRegions.begin(), k12HourRegions.end(), regionCode) == k12HourRegions.end();
}

// Repeats the initial values of LocaleState; the two must be kept in step.
void LocaleServices::resetToDefaults()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.languages = { "en" };
    s.localeIdentifier = "en_US";
    s.forced24Hour.reset();
}

bool LocaleServices::isRightToLeftLanguage(std::string_view language)
{
    std::string identifier(language);
    std::replace(identifier.begin(), identifier.end(), '-', '_');
    // ICU decides by the script, inferring it when the identifier has none, so "ar" and "az-Arab"
    // are right-to-left while "az" is not.
    return icu::Locale(identifier.c_str()).isRightToLeft();
}

// Parts that are absent get no entry instead of an empty one, so callers can test with find.
// "zh-Hant_TW@calendar=roc" gives a language, a script, a country and the entry calendar=roc. An
// identifier ICU cannot parse gives an empty map.
LocaleServices::Components LocaleServices::componentsFromLocaleIdentifier(std::string_view identifier)
{
    Components components;
    icu::Locale locale = icu::Locale::createFromName(icuIdentifier(identifier).c_str());
    if (locale.isBogus())
        return components;
    auto put = [&](const char* key, const char* value) {
        if (value && *value)
            components[key] = value;
    };
    put(kLanguageCodeKey, locale.getLanguage());
    put(kScriptCodeKey, locale.getScript());
    put(kCountryCodeKey, locale.getCountry());
    put(kVariantCodeKey, locale.getVariant());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> keywords(locale.createKeywords(status));
    if (U_FAILURE(status) || !keywords)
        return components;
    while (const char* keyword = keywords->next(nullptr, status)) {
        if (U_FAILURE(status))
            break;
        std::array<char, ULOC_KEYWORD_AND_VALUES_CAPACITY> value {};
        // A separate status for the value: a keyword whose value cannot be read is skipped without
        // ending the enumeration.
        UErrorCode valueStatus = U_ZERO_ERROR;
        int32_t length = locale.getKeywordValue(keyword, value.data(), static_cast<int32_t>(value.size()), valueStatus);
        if (U_SUCCESS(valueStatus) && length > 0)
            components[keyword] = std::string(value.data(), static_cast<size_t>(length));
    }
    return components;
}

// Joins the parts in the order language, script, country, variant, keywords. Without a language
// the result is empty, whatever else the map holds.
std::string LocaleServices::localeIdentifierFromComponents(const Components& components)
{
    auto value = [&](const char* key) -> std::string {
        auto it = components.find(key);
        return it == components.end() ? std::string() : it->second;
    };
    std::string language = value(kLanguageCodeKey);
    if (language.empty())
        return {};
    std::string identifier = language;
    if (auto script = value(kScriptCodeKey); !script.empty())
        identifier += "_" + script;
    std::string country = value(kCountryCodeKey);
    std::string variant = value(kVariantCodeKey);
    // A variant without a country still needs the country's place: "en" with the variant "POSIX"
    // becomes "en__POSIX". With a single underscore the variant would stand where the country
    // belongs.
    if (!country.empty() || !variant.empty())
        identifier += "_" + country;
    if (!variant.empty())
        identifier += "_" + variant;
    // The first keyword is set off by '@' and later ones by ';', as in
    // "en_US@calendar=buddhist;numbers=thai". Keywords with an empty value are left out.
    char separator = '@';
    for (const auto& [key, keywordValue] : components) {
        if (key == kLanguageCodeKey || key == kScriptCodeKey || key == kCountryCodeKey || key == kVariantCodeKey
            || keywordValue.empty())
            continue;
        identifier += separator + key + "=" + keywordValue;
        separator = ';';
    }
    return canonicalLocaleIdentifier(identifier);
}

std::string LocaleServices::canonicalLocaleIdentifier(std::string_view identifier)
{
    std::string in = icuIdentifier(identifier);
    std::string out = ulocString([&](char* buffer, int32_t capacity, UErrorCode* status) {
        return uloc_canonicalize(in.c_str(), buffer, capacity, status);
    });
    // When ICU fails, the caller gets its own identifier back with underscores, not an empty
    // string.
    return out.empty() ? in : out;
}

// Fills in the script and region most likely for the language: "en" becomes "en_Latn_US" and
// "zh-TW" becomes "zh_Hant_TW". If ICU fails, the identifier comes back without additions.
std::string LocaleServices::addLikelySubtags(std::string_view identifier)
{
    std::string in = icuIdentifier(identifier);
    std::string out = ulocString([&](char* buffer, int32_t capacity, UErrorCode* status) {
        return uloc_addLikelySubtags(in.c_str(), buffer, capacity, status);
    });
    return out.empty() ? in : out;
}

// Keeps the region, variant and keywords of the identifier and takes only language and script from
// the replacement. "en_US" with "zh-Hant-TW" gives "zh_Hant_US": the replacement's own region is
// ignored. A replacement without a language leaves the identifier as it is, apart from canonical
// form.
std::string LocaleServices::replacingLanguage(std::string_view identifier, std::string_view language)
{
    Components components = componentsFromLocaleIdentifier(identifier);
    Components replacement = componentsFromLocaleIdentifier(language);
    auto newLanguage = replacement.find(kLanguageCodeKey);
    if (newLanguage == replacement.end())
        return canonicalLocaleIdentifier(identifier);
    components[kLanguageCodeKey] = newLanguage->second;
    // The old script belongs to the old language.
    components.erase(kScriptCodeKey);
    if (auto script = replacement.find(kScriptCodeKey); script != replacement.end())
        components[kScriptCodeKey] = script->second;
    return localeIdentifierFromComponents(components);
}

std::optional<std::string> LocaleServices::displayNameForLanguage(
    std::string_view language, std::string_view displayLanguage, CapitalizationContext context)
{
    std::string identifier = canonicalLocaleIdentifier(language);
    return displayName(displayLanguage, context, [&](icu::LocaleDisplayNames& names, icu::UnicodeString& out) {
        // ICU has separate lookups for a bare language code such as "en" and for an identifier
        // with further subtags such as "en_GB".
        if (identifier.find('_') == std::string::npos)
            names.languageDisplayName(identifier.c_str(), out);
        else
            names.localeDisplayName(identifier.c_str(), out);
    });
}

std::optional<std::string> LocaleServices::displayNameForRegion(
    std::string_view regionCode, std::string_view displayLanguage, CapitalizationContext context)
{
    std::string region(regionCode);
    if (region.empty())
        return std::nullopt;
    return displayName(displayLanguage, context,
        [&](icu::LocaleDisplayNames& names, icu::UnicodeString& out) { names.regionDisplayName(region.c_str(), out); });
}

// The order of preference outranks closeness: a match in language and script for the first wanted
// language beats an exact match for the second. The result is spelled as in the available list.
std::optional<std::string> LocaleServices::mostPreferredLanguage(
    const std::vector<std::string>& available, const std::vector<std::string>& preferred)
{
    for (const auto& wanted : preferred) {
        // Likely subtags make short and long forms comparable. A wanted "zh-TW" becomes
        // zh_Hant_TW, so it can match "zh-Hant" but not "zh-Hans".
        Components want = componentsFromLocaleIdentifier(addLikelySubtags(wanted));
        std::optional<std::string> sameScript;
        for (const auto& candidate : available) {
            Components have = componentsFromLocaleIdentifier(addLikelySubtags(candidate));
            if (have[kLanguageCodeKey] != want[kLanguageCodeKey] || have[kScriptCodeKey] != want[kScriptCodeKey])
                continue;
            if (have[kCountryCodeKey] == want[kCountryCodeKey])
                return candidate;
            // The first candidate with the right script is only remembered, because a later one
            // may match the region too: for "en-GB" among "en" and "en-GB", "en" is noted first
            // and "en-GB" is returned.
            if (!sameScript)
                sameScript = candidate;
        }
        if (sameScript)
            return sameScript;
    }
    return std::nullopt;
}

// The locale alone decides between the 12-hour and 24-hour forms; the forced setting is not
// consulted here.
std::string LocaleServices::shortTimeString(int hour, int minute, std::string_view localeIdentifier)
{
    icu::Locale locale(icuIdentifier(localeIdentifier).c_str());
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    if (!format)
        return {};
    // A time of day with no date: formatted in UTC so no zone moves it.
    format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    icu::UnicodeString text;
    // ICU counts milliseconds since 1970: 13:05 is 785 minutes, or 47100 seconds, and is passed as
    // 47100000.
    format->format(static_cast<UDate>((hour * 60 + minute) * 60) * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// No time zone is set on the format, so ICU's default zone decides which day an instant falls on.
// A time that is not finite gives an empty string.
std::string LocaleServices::dateString(double unixTime, DateStyle style, std::string_view localeIdentifier)
{
    icu::Locale locale(icuIdentifier(localeIdentifier).c_str());
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(
        style == DateStyle::Short ? icu::DateFormat::kShort : icu::DateFormat::kLong, locale));
    if (!format || !std::isfinite(unixTime))
        return {};
    icu::UnicodeString text;
    format->format(static_cast<UDate>(unixTime * 1000.0), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string LocaleServices::decimalNumberString(double value, int fractionDigits, std::string_view localeIdentifier)
{
    // NaN and the infinities are shown as zero, so the result is a number in every case.
    if (!std::isfinite(value))
        value = 0;
    // Requests outside 0 to 15 are pulled to the nearer limit: -1 gives no decimals and 20 gives
    // 15.
    fractionDigits = std::clamp(fractionDigits, 0, 15);
    UErrorCode status = U_ZERO_ERROR;
    auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale(std::string(localeIdentifier).c_str()))
                         .precision(icu::number::Precision::fixedFraction(fractionDigits))
                         .roundingMode(UNUM_ROUND_HALFUP)
                         .grouping(UNUM_GROUPING_AUTO)
                         .formatDouble(value, status);
    std::string text;
    if (U_SUCCESS(status))
        formatted.toString(status).toUTF8String(text);
    // Tested again because toString reports through the same status and can fail after the
    // formatting succeeded.
    if (U_SUCCESS(status))
        return text;
    char fallback[64];
    // Plain C formatting keeps the number of decimals but has no digit grouping.
    std::snprintf(fallback, sizeof fallback, "%.*f", fractionDigits, value);
    return fallback;
}

// Gives the month names in calendar order in the form used on their own, which in some languages
// differs from the form inside a date: Russian has "январь" alone but "января" after a day. If ICU
// cannot load the symbols, the list is empty.
std::vector<std::string> LocaleServices::standaloneMonthSymbols(std::string_view localeIdentifier, bool abbreviated)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(std::string(localeIdentifier).c_str());
    icu::DateFormatSymbols symbols(locale, status);
    std::vector<std::string> names;
    if (U_FAILURE(status))
        return names;
    int32_t count = 0;
    // The array belongs to the symbols object, so the names are copied out before it goes away.
    const icu::UnicodeString* months = symbols.getMonths(count, icu::DateFormatSymbols::STANDALONE,
        abbreviated ? icu::DateFormatSymbols::ABBREVIATED : icu::DateFormatSymbols::WIDE);
    // Twelve: a calendar with a thirteenth (leap) month keeps its Gregorian-aligned twelve here.
    for (int32_t i = 0; i < count && i < 12; ++i) {
        std::string utf8;
        months[i].toUTF8String(utf8);
        names.push_back(std::move(utf8));
    }
    return names;
}

}
