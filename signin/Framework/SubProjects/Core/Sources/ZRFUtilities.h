#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// Conveniences of the sign-in library over the platform's values: lenient readings of stored values, the home
// directory and its tilde, preference reads with fallbacks and the packed system version. Device paths (under
// the platform's root) throughout.

// Preference users and hosts: these names, or the name of a user or host.
inline constexpr const char* kZRFPreferencesAnyUser = "*";
inline constexpr const char* kZRFPreferencesCurrentUser = "user";
inline constexpr const char* kZRFPreferencesAnyHost = "*";
inline constexpr const char* kZRFPreferencesCurrentHost = "currentHost";

inline constexpr const char* kZRFSystemVersionPath = "/System/Library/Platform/SystemVersion.plist";

// The text as UTF-8; `mustFree` is set for every text returned (the caller owns it).
std::optional<std::string> ZRFStringConvertToCString(const std::optional<std::string>& text, bool& mustFree);
// Pairs of hexadecimal digits as bytes, each pair read like strtol(pair, 16); none for an odd length.
std::optional<vyra::Data> ZRFDataCreateFromByteString(std::string_view text);
// Each byte as "%02X".
std::optional<std::string> ZRFDataCreateByteString(const vyra::Data* bytes);

std::optional<bool> ZRFNumberGetBooleanValue(const vyra::Value& number);
std::optional<bool> ZRFStringGetBooleanValue(std::string_view text);
// A null value is false; a bool itself; numbers and texts as above; anything else false.
std::optional<bool> ZRFGetBooleanValue(const vyra::Value& value);
// A number's integer value, a text's leading integer (0 when none); false for anything else.
bool ZRFConvertCFTypeToInteger(const vyra::Value& value, int64_t& out);

std::optional<std::string> ZRFStringCreateCopyExpandingTildeInPath(const std::optional<std::string>& path);
// The device path of the user's home; none for a user this device does not have.
std::optional<std::string> ZRFCopyHomeDirectoryURLForUser(const std::optional<std::string>& user);
// The process's short command name; none when the system cannot tell it (no such process).
std::optional<std::string> ZRFCopyProcessNameForPID(pid_t pid);
bool ZRFGetHomedirAccess();
void ZRFSetHomedirAccess(bool access);

std::string ZRFPreferencesCopyPreferencesFilePath(
    std::string_view domain, std::string_view user, std::string_view host);
vyra::Value ZRFPreferencesCopyValue(std::string_view key, std::string_view domain, std::string_view user,
    std::string_view host, const vyra::Dictionary* defaults);
vyra::Value ZRFPreferencesCopyValueDirectlyFromFile(
    std::string_view directory, std::string_view key, std::string_view domain);
std::optional<vyra::Dictionary> ZRFPreferencesCopyDictionaryWithContentsOfFile(
    std::string_view path, std::string* errorText);
std::optional<vyra::Array> ZRFPreferencesCopyArray(std::string_view key, std::string_view domain, std::string_view user,
    std::string_view host, const vyra::Dictionary* defaults);
std::optional<vyra::Dictionary> ZRFPreferencesCopyDictionary(std::string_view key, std::string_view domain,
    std::string_view user, std::string_view host, const vyra::Dictionary* defaults);
std::optional<std::string> ZRFPreferencesCopyString(std::string_view key, std::string_view domain,
    std::string_view user, std::string_view host, const vyra::Dictionary* defaults);
bool ZRFPreferencesGetBooleanValue(std::string_view key, std::string_view domain, std::string_view user,
    std::string_view host, const vyra::Dictionary* defaults, bool* out);
bool ZRFPreferencesGetIntegerValue(std::string_view key, std::string_view domain, std::string_view user,
    std::string_view host, const vyra::Dictionary* defaults, int64_t* out);
bool ZRFPreferencesGetDoubleValue(std::string_view key, std::string_view domain, std::string_view user,
    std::string_view host, const vyra::Dictionary* defaults, double* out);
bool ZRFPreferencesSynchronize(std::string_view domain, std::string_view user, std::string_view host);

// (major << 16) | (minor << 8) | patch of "ProductVersion", cached after the first success; 0 on failure.
uint32_t ZRFSystemVersion();
std::optional<vyra::Dictionary> ZRFCopySystemVersionDictionary();
// Tests: forgets the cached version.
void ZRFResetSystemVersionForTesting();

std::optional<std::string> ZRFCopyHostUUIDString();
std::optional<std::string> ZRFCopySystemVersionString();
std::optional<std::string> ZRFCopySystemVersionDictionaryProductName();
