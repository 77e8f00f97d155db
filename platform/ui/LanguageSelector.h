#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vyra {

// What the language list shows and changes. The base reads and writes the phone's own languages
// (LocaleServices); a subclass serves another device's.
class LanguageSelector {
public:
    virtual ~LanguageSelector() = default;
    // Most preferred first; never empty.
    virtual std::vector<std::string> preferredLanguages();
    // The language in use: the first preferred one.
    virtual std::string deviceLanguageIdentifier();
    // The languages the list offers.
    virtual std::vector<std::string> systemLanguages();
    virtual void setLanguage(const std::string& language);
};

// What the region list shows and changes. The base serves the phone's own region format.
class RegionSelector {
public:
    virtual ~RegionSelector() = default;
    // The region format's identifier; none when there is no usable one.
    virtual std::optional<std::string> currentLocaleIdentifier();
    // The locale identifiers whose regions the list offers.
    virtual std::vector<std::string> availableLocaleIdentifiers();
    virtual void setLocaleFromRegionCode(const std::string& regionCode);
};

}
