#pragma once

#include "platform/foundation/Value.h"

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The sign-in library's log. A message has a kind (its bit in the level mask is 1 << kind), a source position
// and a text; whether it is written depends on the level (0 to 5) kept in the library's preference domain, and
// where on the destination (0 system log, 1 standard error, 2 system log and the log file). Formats are printf's;
// ZRFLogNS also takes "%@" for a C text.
//
//   ZRF_LOG(kZRFLogError, "Failed to encrypt data");

enum ZRFLogKind : int {
    kZRFLogEmergency = 0,
    kZRFLogAlert = 1,
    kZRFLogCritical = 2,
    kZRFLogError = 3,
    kZRFLogWarning = 4,
    kZRFLogNotice = 5,
    kZRFLogInfo = 6,
    kZRFLogDebug = 7,
    kZRFLogProfile = 8,
};

inline constexpr const char* kZRFLogPreferencesAppID = "com.quelm.yol.ds.tavrin.mobile.external";
inline constexpr const char* kZRFLogPreferencesKeyLogLevel = "ZRCLogLevel";
inline constexpr const char* kZRFLogPreferencesKeyLogDestination = "ZRCLogDestination";
inline constexpr const char* kZRFLogPreferencesKeyLogFilePath = "ZRCLogFilePath";
inline constexpr const char* kZRFLogDefaultFilePath = "~/Library/Logs/Tavrin.log";
inline constexpr const char* kZRFLogUnknownFacility = "ZRUnknown";

// Indexed by level; level 3 adds profile marks to errors but drops warnings.
inline constexpr uint32_t ZRFLogLevelsMasks[6] = { 0x000, 0x00F, 0x03F, 0x10F, 0x17F, 0x1FF };

void ZRFLog(int kind, const char* function, const char* file, long line, const char* facility, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
void ZRFLogC(int kind, const char* function, const char* file, long line, const char* facility, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
void ZRFLogWithArgs(int kind, const char* function, const char* file, long line, const char* facility,
    const char* format, va_list arguments);
// The format is a C text: the arguments cannot follow a reference.
void ZRFLogNS(
    int kind, const char* function, const char* file, long line, const char* facility, const char* format, ...);
void ZRFLogNSWithArgs(int kind, const char* function, const char* file, long line, const char* facility,
    const std::string& format, va_list arguments);

void ZRFLogImpl(int kind, const char* function, const char* file, long line, const char* facility,
    const std::optional<std::string>& message);
void ZRFLogImplSysLog(int kind, const char* function, const char* fileName, long line, const char* facility,
    const std::string& message, bool withFile);
void ZRFLogImplStandard(
    int kind, const char* function, const char* fileName, long line, const char* facility, const std::string& message);
// The one line format of both outputs.
std::string ZRFLogLineText(
    int kind, const char* function, const char* fileName, long line, const char* facility, const std::string& message);

uint32_t ZRFLogSettingsGetLevel();
uint32_t ZRFLogSettingsGetLevelMask();
uint32_t ZRFLogLevelMask();
const char* ZRFLogSettingsGetLevelName(int kind);
uint32_t ZRFLogSettingsGetDestination();
std::optional<std::string> ZRFLogSettingsGetFilePath();
void ZRFLogSettingsSetLevel(uint32_t level);
void ZRFLogSettingsSetDestination(uint32_t destination);
void ZRFLogSettingsSetFilePath(const std::optional<std::string>& path);
bool ZRFLogSettingsSynchronizeWithPreferences();
void ZRFLogSettingsSynchronizeFromDictionary(const vyra::Dictionary* dictionary);
// Tests: the caches unset again, as at the start of the process.
void ZRFLogSettingsResetForTesting();

double ZRFProfileCurrentTime();
double ZRFProfileStart(const char* function, const char* file, long line, const char* facility, const char* label);
void ZRFProfileEnd(
    const char* function, const char* file, long line, const char* facility, const char* label, double start);

// The library's calling convention: the kind's bit is tested first, so a disabled message is not even formatted.
#define ZRF_LOG(kind, ...)                                                                                             \
    do {                                                                                                               \
        if (ZRFLogSettingsGetLevelMask() & (1u << (kind)))                                                             \
            ZRFLog((kind), __PRETTY_FUNCTION__, __FILE__, __LINE__, nullptr, __VA_ARGS__);                             \
    } while (0)
#define ZRF_PROFILE_START(label)                                                                                       \
    ((ZRFLogSettingsGetLevelMask() & (1u << kZRFLogProfile))                                                           \
            ? ZRFProfileStart(__PRETTY_FUNCTION__, __FILE__, __LINE__, nullptr, (label))                               \
            : 0.0)
#define ZRF_PROFILE_END(label, start)                                                                                  \
    do {                                                                                                               \
        if (ZRFLogSettingsGetLevelMask() & (1u << kZRFLogProfile))                                                     \
            ZRFProfileEnd(__PRETTY_FUNCTION__, __FILE__, __LINE__, nullptr, (label), (start));                         \
    } while (0)
