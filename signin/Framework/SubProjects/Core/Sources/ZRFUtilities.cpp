/*
 * Turns loosely typed values, stored preferences and the system version file into plain C++ types.
 * The typed preference getters go through ZRFPreferencesCopyValue, which tries a preference store
 * or a plist file and then the caller's defaults, and each getter converts what comes back.
 * Preference files are read by one helper that resolves the device path and parses the property
 * list. Two atomics are shared between threads: the home access switch, which decides where
 * preferences are looked up, and the packed system version, kept after the first successful read.
 */
#include "signin/Framework/SubProjects/Core/Sources/ZRFUtilities.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/system/ProcessInspector.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// While false, preference reads go only to /Library/Preferences for the any-user name, and
// synchronizing is refused.
std::atomic<bool> s_homedirAccess { true };
// Zero means not read yet. Threads that race on the first read each parse the file and store their
// own result, so no lock is needed.
std::atomic<uint32_t> s_systemVersion { 0 };

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trimmed(std::string_view text)
{
    // The cast matters: isspace is undefined for negative values, which a plain char above 0x7F
    // can be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A whole numeric text (as a double); none when the text is not a number.
std::optional<double> numericValue(std::string_view text)
{
    // strtod needs a terminated string, which a view does not promise.
    std::string copy(trimmed(text));
    // Without this check an empty text would pass as 0, because strtod would stop at the start,
    // which is also the end.
    if (copy.empty())
        return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    // The number must use up the whole text: "12" gives 12, while "12abc" stops after the 2 and
    // gives none.
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    return value;
}

// Uses the effective user unless that is root (0), then the real one: effective 0 with real 501
// looks up 501. An unknown account gives an empty name.
std::string loginName()
{
    if (auto* account = getpwuid(geteuid() ? geteuid() : getuid()))
        return account->pw_name ? account->pw_name : "";
    return {};
}

// The store knows two hosts only, so every name but the any-host one maps to Current.
// ZRFPreferencesCopyValue therefore sends named hosts to their own file first.
vyra::PrefsDomainStore::Host storeHost(std::string_view host)
{
    return host == kZRFPreferencesAnyHost ? vyra::PrefsDomainStore::Host::Any : vyra::PrefsDomainStore::Host::Current;
}

bool isNamedHost(std::string_view host)
{
    return host != kZRFPreferencesAnyHost && host != kZRFPreferencesCurrentHost;
}

// Messages name the device path, not the resolved one. errorText may be null and is written only
// on failure.
std::optional<vyra::Value> readPropertyListFile(const std::string& devicePath, std::string* errorText)
{
    auto bytes = vyra::FileUtilities::readFile(vyra::ContainerPaths::resolve(devicePath));
    if (!bytes) {
        if (errorText)
            *errorText = "Failed to create read stream with file " + devicePath + ".";
        return std::nullopt;
    }
    auto parsed = vyra::PropertyListCodec::parse(*bytes);
    if (!parsed) {
        if (errorText)
            *errorText = parsed.error().description();
        return std::nullopt;
    }
    return *parsed;
}

}

// When there is no text, mustFree keeps the value the caller gave it.
std::optional<std::string> ZRFStringConvertToCString(const std::optional<std::string>& text, bool& mustFree)
{
    if (!text)
        return std::nullopt;
    mustFree = true;
    return *text;
}

// "0AFF" gives the bytes 0x0A and 0xFF. An empty text gives empty data, not none.
std::optional<vyra::Data> ZRFDataCreateFromByteString(std::string_view text)
{
    if (text.size() % 2)
        return std::nullopt;
    vyra::Data bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        // Copying the pair ends the string after two characters; strtol on the original text would
        // run on into the following digits.
        std::string pair(text.substr(i, 2));
        bytes.push_back(static_cast<uint8_t>(std::strtol(pair.c_str(), nullptr, 16)));
    }
    return bytes;
}

// Null gives none, but empty data gives an empty text.
std::optional<std::string> ZRFDataCreateByteString(const vyra::Data* bytes)
{
    if (!bytes)
        return std::nullopt;
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : *bytes) {
        // High half first: 0x3C gives digits[3] and digits[12], so "3C".
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::optional<bool> ZRFNumberGetBooleanValue(const vyra::Value& number)
{
    if (!number.isNumber())
        return std::nullopt;
    return number.toReal() != 0;
}

// Words are matched in any letter case after trimming. Other texts must be whole nonzero numbers
// to count as true, so "2" is true and "maybe" gives none, which lets callers tell unreadable from
// false.
std::optional<bool> ZRFStringGetBooleanValue(std::string_view text)
{
    auto word = trimmed(text);
    if (equalsIgnoringCase(word, "NO") || equalsIgnoringCase(word, "FALSE") || word == "0")
        return false;
    if (equalsIgnoringCase(word, "YES") || equalsIgnoringCase(word, "TRUE"))
        return true;
    auto number = numericValue(word);
    if (number && *number != 0)
        return true;
    return std::nullopt;
}

// None can come only from a text, since the number branch has already checked the type.
std::optional<bool> ZRFGetBooleanValue(const vyra::Value& value)
{
    if (auto* flag = value.ifBool())
        return *flag;
    if (value.isNumber())
        return ZRFNumberGetBooleanValue(value);
    if (auto* text = value.ifString())
        return ZRFStringGetBooleanValue(*text);
    return false;
}

// out is written only when the result is true.
bool ZRFConvertCFTypeToInteger(const vyra::Value& value, int64_t& out)
{
    if (auto* integer = value.ifInteger()) {
        out = *integer;
        return true;
    }
    if (auto* real = value.ifReal()) {
        // Converting a double outside the int64_t range is undefined, so the limit sits just below
        // 2^63 (about 9.22e18). NaN and infinities are refused too.
        if (!std::isfinite(*real) || std::fabs(*real) >= 9.2e18)
            return false;
        // The fraction is dropped toward zero: -2.7 becomes -2.
        out = static_cast<int64_t>(*real);
        return true;
    }
    if (auto* text = value.ifString()) {
        // Reading stops at the first character that does not fit, so "42px" gives 42; values too
        // large are clamped to the int64_t limits.
        out = std::strtoll(text->c_str(), nullptr, 10);
        return true;
    }
    return false;
}

// Only a tilde in first place is replaced: "~/Documents" becomes the home path followed by
// "/Documents". Other paths come back unchanged.
std::optional<std::string> ZRFStringCreateCopyExpandingTildeInPath(const std::optional<std::string>& path)
{
    if (!path)
        return std::nullopt;
    if (path->empty() || path->front() != '~')
        return *path;
    auto home = ZRFCopyHomeDirectoryURLForUser(std::nullopt);
    if (!home)
        return *path;
    return *home + path->substr(1);
}

std::optional<std::string> ZRFCopyProcessNameForPID(pid_t pid)
{
    return vyra::ProcessInspector::processName(pid);
}

// No user, the login name and the current-user name all lead to the same home path.
std::optional<std::string> ZRFCopyHomeDirectoryURLForUser(const std::optional<std::string>& user)
{
    // The device has one user, the phone's, whose home is the platform's home folder.
    if (user && *user != loginName() && *user != kZRFPreferencesCurrentUser)
        return std::nullopt;
    return std::string(vyra::ContainerPaths::kHomePath);
}

bool ZRFGetHomedirAccess()
{
    return s_homedirAccess.load();
}

void ZRFSetHomedirAccess(bool access)
{
    s_homedirAccess = access;
}

// Only builds the path and does not check that the file exists. For domain "a.b", the any user and
// any host give /Network/Library/Preferences/a.b.plist, and the current user on the any host gives
// Library/Preferences/a.b.plist under the home.
std::string ZRFPreferencesCopyPreferencesFilePath(std::string_view domain, std::string_view user, std::string_view host)
{
    std::string file = std::string(domain) + ".plist";
    if (user == kZRFPreferencesAnyUser) {
        if (host == kZRFPreferencesAnyHost)
            return "/Network/Library/Preferences/" + file;
        // With the any user, the current host and a named host share this one file.
        return "/Library/Preferences/" + file;
    }
    auto home = ZRFCopyHomeDirectoryURLForUser(
        user == kZRFPreferencesCurrentUser ? std::nullopt : std::optional<std::string>(user));
    std::string prefix = home ? *home + "/" : std::string();
    if (host == kZRFPreferencesAnyHost)
        return prefix + "Library/Preferences/" + file;
    if (host == kZRFPreferencesCurrentHost)
        return prefix + "Library/Preferences/ByHost/" + file;
    // A named host becomes part of the file name: domain "a.b" and host "h1" give
    // ByHost/a.b.h1.plist.
    return prefix + "Library/Preferences/ByHost/" + std::string(domain) + "." + std::string(host) + ".plist";
}

// Sources are tried in order, each only while the value is still null: the store or named-host
// file, the current user's store, then the defaults. A null result means nobody had the key.
vyra::Value ZRFPreferencesCopyValue(std::string_view key, std::string_view domain, std::string_view user,
    std::string_view host, const vyra::Dictionary* defaults)
{
    vyra::Value value;
    if (ZRFGetHomedirAccess()) {
        if (isNamedHost(host)) {
            auto path = ZRFPreferencesCopyPreferencesFilePath(domain, user, host);
            if (auto plist = readPropertyListFile(path, nullptr))
                value = (*plist)[key];
        } else if (auto store = vyra::PrefsDomainStore::forDomain(domain, user, storeHost(host))) {
            value = store->objectForKey(key);
        }
        // The current user can also be given by login name, while the preferences may be held
        // under the current-user name, so a miss is tried again under that name.
        if (value.isNull() && user != kZRFPreferencesAnyUser && user != kZRFPreferencesCurrentUser
            && user == loginName()) {
            if (auto store = vyra::PrefsDomainStore::forDomain(domain, kZRFPreferencesCurrentUser, storeHost(host)))
                value = store->objectForKey(key);
        }
    } else if (user == kZRFPreferencesAnyUser) {
        // Without home access only this machine-wide folder is read, and the host plays no part.
        // Requests for other users go straight to the defaults.
        value = ZRFPreferencesCopyValueDirectlyFromFile("/Library/Preferences", key, domain);
    }
    if (value.isNull() && defaults) {
        auto found = defaults->find(key);
        if (found != defaults->end())
            value = found->second;
    }
    return value;
}

// The directory is given without a trailing slash. The access switch is not consulted here, which
// is why ZRFPreferencesCopyValue can use this when access is off.
vyra::Value ZRFPreferencesCopyValueDirectlyFromFile(
    std::string_view directory, std::string_view key, std::string_view domain)
{
    auto plist = readPropertyListFile(std::string(directory) + "/" + std::string(domain) + ".plist", nullptr);
    if (!plist || !plist->isDictionary())
        return {};
    return (*plist)[key];
}

// errorText is filled for an empty path and for read or parse failures; it stays untouched when
// the file parses but its root is not a dictionary.
std::optional<vyra::Dictionary> ZRFPreferencesCopyDictionaryWithContentsOfFile(
    std::string_view path, std::string* errorText)
{
    if (path.empty()) {
        if (errorText)
            *errorText = "Failed to create file URL with path " + std::string(path) + ".";
        return std::nullopt;
    }
    auto plist = readPropertyListFile(std::string(path), errorText);
    if (!plist || !plist->isDictionary())
        return std::nullopt;
    return plist->dictionary();
}

// A stored value of another type gives none, and the default is not tried in its place, because
// defaults only stand in for null. The dictionary and string getters behave the same way.
std::optional<vyra::Array> ZRFPreferencesCopyArray(std::string_view key, std::string_view domain, std::string_view user,
    std::string_view host, const vyra::Dictionary* defaults)
{
    auto value = ZRFPreferencesCopyValue(key, domain, user, host, defaults);
    return value.isArray() ? std::optional(value.array()) : std::nullopt;
}

std::optional<vyra::Dictionary> ZRFPreferencesCopyDictionary(std::string_view key, std::string_view domain,
    std::string_view user, std::string_view host, const vyra::Dictionary* defaults)
{
    auto value = ZRFPreferencesCopyValue(key, domain, user, host, defaults);
    return value.isDictionary() ? std::optional(value.dictionary()) : std::nullopt;
}

std::optional<std::string> ZRFPreferencesCopyString(std::string_view key, std::string_view domain,
    std::string_view user, std::string_view host, const vyra::Dictionary* defaults)
{
    auto value = ZRFPreferencesCopyValue(key, domain, user, host, defaults);
    return value.isString() ? std::optional(value.string()) : std::nullopt;
}

bool ZRFPreferencesGetBooleanValue(std::string_view key, std::string_view domain, std::string_view user,
    std::string_view host, const vyra::Dictionary* defaults, bool* out)
{
    auto value = ZRFPreferencesCopyValue(key, domain, user, host, defaults);
    // This must come before the conversion: ZRFGetBooleanValue turns null into false, so a missing
    // key would be reported as a found false.
    if (value.isNull())
        return false;
    auto flag = ZRFGetBooleanValue(value);
    if (!flag)
        return false;
    if (out)
        *out = *flag;
    return true;
}

bool ZRFPreferencesGetIntegerValue(std::string_view key, std::string_view domain, std::string_view user,
    std::string_view host, const vyra::Dictionary* defaults, int64_t* out)
{
    // The local keeps the caller's variable unchanged when the conversion fails. out may be null
    // to ask only whether a usable integer exists.
    int64_t integer = 0;
    if (!ZRFConvertCFTypeToInteger(ZRFPreferencesCopyValue(key, domain, user, host, defaults), integer))
        return false;
    if (out)
        *out = integer;
    return true;
}

bool ZRFPreferencesGetDoubleValue(std::string_view key, std::string_view domain, std::string_view user,
    std::string_view host, const vyra::Dictionary* defaults, double* out)
{
    auto value = ZRFPreferencesCopyValue(key, domain, user, host, defaults);
    double real = 0;
    if (value.isNumber())
        real = value.toReal();
    else if (auto* text = value.ifString())
        real = std::strtod(text->c_str(), nullptr);
    else
        return false;
    if (out)
        *out = real;
    return true;
}

// True only when access is on, a store exists for the domain and its synchronize succeeds.
bool ZRFPreferencesSynchronize(std::string_view domain, std::string_view user, std::string_view host)
{
    if (!ZRFGetHomedirAccess())
        return false;
    auto store = vyra::PrefsDomainStore::forDomain(domain, user, storeHost(host));
    return store && store->synchronize().ok();
}

// Reads and parses the file on each call; only the packed number in ZRFSystemVersion is cached.
std::optional<vyra::Dictionary> ZRFCopySystemVersionDictionary()
{
    auto bytes = vyra::FileUtilities::readFile(vyra::ContainerPaths::resolve(kZRFSystemVersionPath));
    if (!bytes) {
        ZRF_LOG(kZRFLogError, "Failed to read SystemVersion.plist. Failed to open read stream.");
        return std::nullopt;
    }
    auto parsed = vyra::PropertyListCodec::parse(*bytes);
    if (!parsed || !parsed->isDictionary()) {
        ZRF_LOG(kZRFLogError, "Failed to read SystemVersion.plist. Failed to parse property list: %s",
            parsed ? "not a dictionary" : parsed.error().description().c_str());
        return std::nullopt;
    }
    return parsed->dictionary();
}

// "16.4.1" packs to 0x100401. Failures return 0 without touching the cache, so the next call tries
// again.
uint32_t ZRFSystemVersion()
{
    if (uint32_t cached = s_systemVersion.load())
        return cached;
    auto dictionary = ZRFCopySystemVersionDictionary();
    if (!dictionary)
        return 0;
    auto found = dictionary->find("ProductVersion");
    if (found == dictionary->end() || !found->second.isString()) {
        ZRF_LOG(kZRFLogError, "Failed to get system version. SystemVersion.plist doesn't contain ProductVersion.");
        return 0;
    }
    const std::string& text = found->second.string();
    // Missing parts stay 0, so "16.4" packs to 0x100400.
    uint32_t parts[3] = { 0, 0, 0 };
    size_t start = 0;
    // start may equal the text's size, so that a trailing dot as in "16." yields an empty part and
    // is refused. Anything after a third dot is ignored.
    for (int index = 0; index < 3 && start <= text.size(); ++index) {
        size_t dot = text.find('.', start);
        std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Allowing one to three digits only also ensures that stoul below cannot throw.
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 3) {
            ZRF_LOG(kZRFLogError,
                "Failed to get system version. Failed to create substring from ProductVersion string %s.",
                text.c_str());
            return 0;
        }
        parts[index] = uint32_t(std::stoul(part)) & 0xFF;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    uint32_t packed = (parts[0] << 16) | (parts[1] << 8) | parts[2];
    s_systemVersion = packed;
    return packed;
}

void ZRFResetSystemVersionForTesting()
{
    s_systemVersion = 0;
}

std::optional<std::string> ZRFCopyHostUUIDString()
{
    return std::nullopt;
}

std::optional<std::string> ZRFCopySystemVersionString()
{
    return std::nullopt;
}

std::optional<std::string> ZRFCopySystemVersionDictionaryProductName()
{
    return std::nullopt;
}
