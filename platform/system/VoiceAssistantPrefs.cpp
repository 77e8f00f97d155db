/*
 * Reads and writes the assistant's settings in one preferences domain and checks languages against
 * a table of codes and first versions. The objects hold no state: the store is asked for on each
 * use, so instances share their settings. Callers start with load, which gives null when the
 * framework is missing.
 */
#include "platform/system/VoiceAssistantPrefs.h"

#include "platform/foundation/LocaleServices.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/system/RuntimeFramework.h"

#include <sstream>
#include <vector>

namespace vyra {

namespace {

std::shared_ptr<PrefsDomainStore> store()
{
    return PrefsDomainStore::forDomain(VoiceAssistantPrefs::kDomain);
}

// A table stored in the domain replaces the built-in one as a whole; with only "en" stored, the
// other languages are unsupported.
Dictionary supportedLanguages()
{
    if (auto table = store()->dictionaryForKey(VoiceAssistantPrefs::kSupportedLanguagesKey))
        return *table;
    return Dictionary { { "en", Value("1.0") }, { "de", Value("1.0") }, { "fr", Value("1.0") }, { "es", Value("1.0") },
        { "it", Value("1.0") }, { "ja", Value("1.0") }, { "zh", Value("2.0") } };
}

// "2.0.1" gives 2, 0, 1. A part that does not start with a number becomes 0, and an empty string
// gives no parts.
std::vector<int> versionParts(const std::string& version)
{
    std::vector<int> parts;
    std::stringstream stream(version);
    std::string part;
    while (std::getline(stream, part, '.'))
        parts.push_back(std::atoi(part.c_str()));
    return parts;
}

}

std::shared_ptr<VoiceAssistantPrefs> VoiceAssistantPrefs::load()
{
    if (!RuntimeFramework::load(kFrameworkPath))
        return nullptr;
    return std::make_shared<VoiceAssistantPrefs>();
}

bool VoiceAssistantPrefs::isRestricted() const
{
    return store()->boolForKey(kRestrictedKey);
}

bool VoiceAssistantPrefs::assistantEnabled() const
{
    return store()->boolForKey(kEnabledKey);
}

void VoiceAssistantPrefs::setAssistantEnabled(bool enabled)
{
    (void)store()->setBoolForKey(enabled, kEnabledKey);
}

Status VoiceAssistantPrefs::synchronize()
{
    return store()->synchronize();
}

std::optional<std::string> VoiceAssistantPrefs::currentLanguageCode() const
{
    // An empty stored code counts as no choice, so the phone's language is used.
    if (auto code = store()->stringForKey(kLanguageCodeKey); code && !code->empty())
        return code;
    auto phone = LocaleServices::languageCode();
    if (phone.empty())
        return std::nullopt;
    return phone;
}

bool VoiceAssistantPrefs::isLanguageSupported(const std::string& code, std::optional<Error>* error) const
{
    if (supportedLanguages().count(code))
        return true;
    // The error is written only on failure; on success the caller's value stays as it was.
    if (error)
        *error
            = Error::withDescription(kErrorDomain, kErrorLanguageNotSupported, "the assistant does not speak " + code);
    return false;
}

bool VoiceAssistantPrefs::isLanguageSupportedForProductVersion(
    const std::string& code, const std::string& productVersion, std::optional<Error>* error) const
{
    auto table = supportedLanguages();
    auto it = table.find(code);
    // An empty version would compare like 0, so it is refused outright.
    if (it != table.end() && !productVersion.empty() && versionAtLeast(productVersion, it->second.toString()))
        return true;
    if (error)
        *error = Error::withDescription(kErrorDomain, kErrorLanguageNotSupportedOnDevice,
            "the assistant does not speak " + code + " on system " + productVersion);
    return false;
}

bool VoiceAssistantPrefs::versionAtLeast(const std::string& a, const std::string& b)
{
    auto left = versionParts(a), right = versionParts(b);
    size_t count = std::max(left.size(), right.size());
    // Without the zeros, "2" would be less than "2.0", because a vector that is a prefix of
    // another compares as smaller. The parts compare as numbers, so "10.0" is at least "9.3".
    left.resize(count, 0);
    right.resize(count, 0);
    return left >= right;
}

}
