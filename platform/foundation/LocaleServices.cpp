#include "platform/foundation/LocaleServices.h"

#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

namespace vyra {

namespace {

struct LocaleState {
    std::mutex mutex;
    std::vector<std::string> languages { "en" };
    std::string localeIdentifier { "en_US" };
    std::optional<bool> forced24Hour;
};

LocaleState& state()
{
    static LocaleState s;
    return s;
}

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

bool allOf(std::string_view text, int (*predicate)(int))
{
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
    if (regionCode.empty())
        return false;
    return std::find(k12HourRegions.begin(), k12HourRegions.end(), regionCode) == k12HourRegions.end();
}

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
    return icu::Locale(identifier.c_str()).isRightToLeft();
}

}
