/*
 * Turns printf-style messages and their source position into one text line and sends it to the
 * system console, to standard error, or to the console and a log file. The variadic entry points
 * format the message and pass it to ZRFLogImpl, which picks the output from the destination
 * setting. The level is not tested on this path: the header's macros do that before they call. A
 * setting is read from the process-wide cache first, then from the preference domain, then from a
 * default. Setters write only the preferences; the cache is filled by the synchronize functions,
 * and a cached value wins until the next synchronization.
 */
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/TickClock.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFUtilities.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both tables are indexed by the message kind, so their order must follow ZRFLogKind and a new
// kind needs an entry in each.
constexpr const char* kKindNames[]
    = { "EMERGENCY", "ALERT", "CRITICAL", "ERROR", "WARNING", "NOTICE", "INFO", "DEBUG", "PROFILE" };
// Info, debug and profile messages share priority 5 with notices, so the console shows all four at
// the same level.
constexpr int kKindPriorities[] = { 0, 1, 2, 3, 4, 5, 5, 5, 5 };
// Lies outside the valid ranges of level and destination, so the getters' range checks also tell
// that nothing is cached.
constexpr int kUnset = -1;
// Leaves room for a terminating zero: a path of 1023 characters is accepted, one of 1024 is
// refused.
constexpr size_t kPathBufferSize = 1024;

std::atomic<int> s_cachedLevel { kUnset };
std::atomic<int> s_cachedDestination { kUnset };

// A static inside a function is built on first use, so logging also works while other static
// objects are still being constructed.
std::mutex& pathMutex()
{
    static std::mutex mutex;
    return mutex;
}

// To be touched only with pathMutex held. No value means that nothing is cached, which differs
// from a cached empty path.
std::optional<std::string>& cachedPath()
{
    static std::optional<std::string> path;
    return path;
}

std::mutex& profileMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Seconds per clock tick; 0 means not yet worked out.
std::atomic<double> s_profileFactor { 0 };

// "%@" takes a C text like "%s"; "%%" stays as it is.
std::string withObjectDirectives(const char* format)
{
    // Pairs are consumed two characters at a time, so "%%@" stays a percent sign and an at sign,
    // while "%@: 5%%" becomes "%s: 5%%". Only a bare "%@" is converted, not one with a width or
    // flags between the two characters.
    std::string out;
    for (const char* p = format; *p; ++p) {
        if (*p == '%' && p[1] == '%') {
            out += "%%";
            ++p;
        } else if (*p == '%' && p[1] == '@') {
            out += "%s";
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Uses up the argument list, so a caller must not read from it again afterwards. No value means
// that the format could not be applied.
std::optional<std::string> formatted(const char* format, va_list arguments)
{
    auto converted = withObjectDirectives(format);
    return vyra::SystemConsoleLog::formatv(converted.c_str(), arguments);
}

// An alert (kind 1, priority 1) becomes a fault, a profile mark (kind 8, priority 5) a notice.
vyra::LogLevel consoleLevel(int priority)
{
    switch (priority) {
    case 0:
    case 1:
    case 2:
        return vyra::LogLevel::Fault;
    case 3:
        return vyra::LogLevel::Error;
    case 4:
        return vyra::LogLevel::Warning;
    default:
        return vyra::LogLevel::Notice;
    }
}

// Compares path components without looking at the disk, so both paths must be canonical already.
// From /a/logs, /a/logs/x gives "x" and is inside; /a/logs2 gives "../logs2" and is not.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != ".." && relative.is_relative();
}

// The log file, opened for appending: only a plain file inside the user's logs folder, never through a link,
// created readable by the user alone. -1 when the path gives no file.
int openLogFile(const std::string& devicePath)
{
    if (devicePath.size() >= kPathBufferSize || devicePath.empty() || devicePath.front() != '/')
        return -1;
    std::error_code error;
    // The weak form also accepts a path whose last parts do not exist yet, as before the first
    // message is ever logged.
    auto logs = std::filesystem::weakly_canonical(vyra::ContainerPaths::logsDirectory(), error);
    if (error)
        return -1;
    auto target = vyra::ContainerPaths::resolve(devicePath).lexically_normal();
    if (!target.has_filename())
        return -1;
    // Links are resolved in the parent folder only. The file name is left as it is, so that the
    // open call below can refuse a link there.
    auto folder = std::filesystem::weakly_canonical(target.parent_path(), error);
    if (error || !(folder == logs || isInside(folder, logs)))
        return -1;
    // Only the logs folder itself is created on demand; a subfolder named in the path must exist
    // already, or the open fails.
    if (folder == logs)
        vyra::ContainerPaths::ensureDirectory(logs);
    auto path = folder / target.filename();
    // Appending puts each write at the current end of the file, even when several processes share
    // it. The mode 0600 applies only when the file is created; an existing one keeps its
    // permissions.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat status { };
    // Asks the open descriptor, not the path, so the answer concerns the very file that will be
    // written.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Returns a pointer into the argument, valid as long as that is. A null path stays null and is
// printed as "(null)" later.
const char* lastPathComponent(const char* path)
{
    if (!path)
        return nullptr;
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}

std::string ZRFLogLineText(
    int kind, const char* function, const char* fileName, long line, const char* facility, const std::string& message)
{
    char thread[32];
    std::snprintf(thread, sizeof thread, "%p", reinterpret_cast<void*>(pthread_self()));
    return std::string(ZRFLogSettingsGetLevelName(kind)) + ": " + message + " <" + (facility ? facility : "") + ":"
        + (function ? function : "(null)") + ", " + (fileName ? fileName : "(null)") + ":" + std::to_string(line)
        + ", Thread:" + thread + ">";
}

// A format that cannot be applied is dropped silently here, since ZRFLogImpl ignores a missing
// message; ZRFLogNSWithArgs reports it instead.
void ZRFLogWithArgs(int kind, const char* function, const char* file, long line, const char* facility,
    const char* format, va_list arguments)
{
    if (!format)
        return;
    ZRFLogImpl(kind, function, file, line, facility, formatted(format, arguments));
}

void ZRFLog(int kind, const char* function, const char* file, long line, const char* facility, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ZRFLogWithArgs(kind, function, file, line, facility, format, arguments);
    va_end(arguments);
}

void ZRFLogC(int kind, const char* function, const char* file, long line, const char* facility, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ZRFLogWithArgs(kind, function, file, line, facility, format, arguments);
    va_end(arguments);
}

// The failure notice goes straight to the console whatever the destination setting, and the
// message itself is lost.
void ZRFLogNSWithArgs(int kind, const char* function, const char* file, long line, const char* facility,
    const std::string& format, va_list arguments)
{
    auto message = formatted(format.c_str(), arguments);
    if (!message) {
        vyra::SystemConsoleLog::logf(vyra::LogLevel::Error, "Tavrin",
            "Exception has been thrown in ZRFLogNSWithArgs function - %s", "malformed format");
        return;
    }
    ZRFLogImpl(kind, function, file, line, facility, message);
}

// A null format counts as an empty one, so a line without text is still written, where ZRFLog
// would write nothing.
void ZRFLogNS(
    int kind, const char* function, const char* file, long line, const char* facility, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ZRFLogNSWithArgs(kind, function, file, line, facility, format ? format : "", arguments);
    va_end(arguments);
}

// The common end of all entry points. A destination other than 0, 1 or 2 matches no case, so such
// a stored value turns the log off.
void ZRFLogImpl(int kind, const char* function, const char* file, long line, const char* facility,
    const std::optional<std::string>& message)
{
    if (!message)
        return;
    const char* fileName = lastPathComponent(file);
    const char* name = facility ? facility : kZRFLogUnknownFacility;
    switch (ZRFLogSettingsGetDestination()) {
    case 0:
        ZRFLogImplSysLog(kind, function, fileName, line, name, *message, false);
        break;
    case 1:
        ZRFLogImplStandard(kind, function, fileName, line, name, *message);
        break;
    case 2:
        ZRFLogImplSysLog(kind, function, fileName, line, name, *message, true);
        break;
    default:
        break;
    }
}

void ZRFLogImplSysLog(int kind, const char* function, const char* fileName, long line, const char* facility,
    const std::string& message, bool withFile)
{
    int fd = -1;
    if (withFile) {
        // The default stands in only for a missing path. An empty one is kept and then refused by
        // openLogFile, which leaves console output alone.
        auto path = ZRFLogSettingsGetFilePath().value_or(kZRFLogDefaultFilePath);
        std::optional<std::string> expanded = path;
        // Without access to the home folder a path starting with a tilde gives no file, but the
        // message still reaches the console.
        if (!path.empty() && path.front() == '~')
            expanded = ZRFGetHomedirAccess() ? ZRFStringCreateCopyExpandingTildeInPath(path) : std::nullopt;
        if (expanded)
            fd = openLogFile(*expanded);
    }
    int priority = kind >= 0 && kind <= kZRFLogProfile ? kKindPriorities[kind] : 5;
    auto text = ZRFLogLineText(kind, function, fileName, line, facility, message);
    // Written before the file is considered, so a file that cannot be opened never costs the
    // console its line.
    vyra::SystemConsoleLog::log(consoleLevel(priority), facility ? facility : "", text);
    if (fd < 0)
        return;
    text += "\n";
    const char* cursor = text.data();
    size_t left = text.size();
    // A write may take only part of the text: of 100 bytes, 60 written leave the cursor at 60 and
    // 40 to go. An interrupted call is repeated; another error gives up the rest of the line.
    while (left) {
        ssize_t written = ::write(fd, cursor, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        cursor += written;
        left -= size_t(written);
    }
    ::close(fd);
}

void ZRFLogImplStandard(
    int kind, const char* function, const char* fileName, long line, const char* facility, const std::string& message)
{
    auto text = ZRFLogLineText(kind, function, fileName, line, facility, message);
    std::fprintf(stderr, "%s\n", text.c_str());
}

// A stored level outside 0 to 5 is treated like a missing one. The default 2 has mask 0x03F, which
// lets kinds 0 to 5 through and stops info (bit 0x40).
uint32_t ZRFLogSettingsGetLevel()
{
    int cached = s_cachedLevel.load();
    if (cached >= 0 && cached <= 5)
        return uint32_t(cached);
    int64_t level = 0;
    if (ZRFPreferencesGetIntegerValue(kZRFLogPreferencesKeyLogLevel, kZRFLogPreferencesAppID,
            kZRFPreferencesCurrentUser, kZRFPreferencesAnyHost, nullptr, &level)
        && level >= 0 && level <= 5)
        return uint32_t(level);
    return 2;
}

// The getter returns 0 to 5 only, which keeps the index within the six masks. Level 3 gives 0x10F:
// kinds 0 to 3 and profile marks.
uint32_t ZRFLogSettingsGetLevelMask()
{
    return ZRFLogLevelsMasks[ZRFLogSettingsGetLevel()];
}

uint32_t ZRFLogLevelMask()
{
    return ZRFLogSettingsGetLevelMask();
}

const char* ZRFLogSettingsGetLevelName(int kind)
{
    if (kind < 0 || kind > kZRFLogProfile)
        return "";
    return kKindNames[kind];
}

uint32_t ZRFLogSettingsGetDestination()
{
    int cached = s_cachedDestination.load();
    if (cached >= 0 && cached <= 2)
        return uint32_t(cached);
    int64_t destination = 0;
    if (!ZRFPreferencesGetIntegerValue(kZRFLogPreferencesKeyLogDestination, kZRFLogPreferencesAppID,
            kZRFPreferencesCurrentUser, kZRFPreferencesAnyHost, nullptr, &destination))
        return 0;
    // Unlike the level, an unusable number is not replaced by the default. Both -1 and 5000000000
    // become UINT32_MAX and 7 stays 7; ZRFLogImpl writes nothing for either.
    return destination < 0 || destination > UINT32_MAX ? UINT32_MAX : uint32_t(destination);
}

// The inner block releases the lock before the preferences are read, so other threads do not wait
// for that.
std::optional<std::string> ZRFLogSettingsGetFilePath()
{
    {
        std::lock_guard lock(pathMutex());
        if (cachedPath())
            return cachedPath();
    }
    return ZRFPreferencesCopyString(kZRFLogPreferencesKeyLogFilePath, kZRFLogPreferencesAppID,
        kZRFPreferencesCurrentUser, kZRFPreferencesAnyHost, nullptr);
}

namespace {

// A domain without a store and a failed write are both ignored; the setters have no result to
// report them with.
void storeLogSetting(const char* key, const vyra::Value& value)
{
    if (auto store = vyra::PrefsDomainStore::forDomain(kZRFLogPreferencesAppID))
        (void)store->setObjectForKey(value, key);
}

}

// A level above 5 is ignored and the stored one stays.
void ZRFLogSettingsSetLevel(uint32_t level)
{
    if (level > 5)
        return;
    storeLogSetting(kZRFLogPreferencesKeyLogLevel, vyra::Value(int64_t(level)));
}

void ZRFLogSettingsSetDestination(uint32_t destination)
{
    if (destination > 2)
        return;
    storeLogSetting(kZRFLogPreferencesKeyLogDestination, vyra::Value(int64_t(destination)));
}

void ZRFLogSettingsSetFilePath(const std::optional<std::string>& path)
{
    storeLogSetting(kZRFLogPreferencesKeyLogFilePath, path ? vyra::Value(*path) : vyra::Value());
}

// On false the cached settings are as they were. An error text counts as failure even when a
// dictionary came back with it.
bool ZRFLogSettingsSynchronizeWithPreferences()
{
    if (!ZRFGetHomedirAccess())
        return false;
    auto path = ZRFPreferencesCopyPreferencesFilePath(
        kZRFLogPreferencesAppID, kZRFPreferencesCurrentUser, kZRFPreferencesAnyHost);
    std::string errorText;
    auto dictionary = ZRFPreferencesCopyDictionaryWithContentsOfFile(path, &errorText);
    if (!dictionary || !errorText.empty())
        return false;
    ZRFLogSettingsSynchronizeFromDictionary(&*dictionary);
    return true;
}

// Each key is taken on its own: one that is missing, of the wrong type or out of range leaves its
// cached value alone and does not stop the others.
void ZRFLogSettingsSynchronizeFromDictionary(const vyra::Dictionary* dictionary)
{
    if (!dictionary)
        return;
    int64_t value = 0;
    auto level = dictionary->find(kZRFLogPreferencesKeyLogLevel);
    if (level != dictionary->end() && ZRFConvertCFTypeToInteger(level->second, value) && value >= 0 && value <= 5)
        s_cachedLevel = int(value);
    auto destination = dictionary->find(kZRFLogPreferencesKeyLogDestination);
    if (destination != dictionary->end() && ZRFConvertCFTypeToInteger(destination->second, value) && value >= 0
        && value <= 2)
        s_cachedDestination = int(value);
    auto path = dictionary->find(kZRFLogPreferencesKeyLogFilePath);
    if (path != dictionary->end() && path->second.isString()) {
        std::lock_guard lock(pathMutex());
        cachedPath() = path->second.string();
    }
}

void ZRFLogSettingsResetForTesting()
{
    s_cachedLevel = kUnset;
    s_cachedDestination = kUnset;
    std::lock_guard lock(pathMutex());
    cachedPath().reset();
}

// Ticks times the factor give seconds. A timebase of 125/3 nanoseconds per tick turns 24000000
// ticks into 1 second.
double ZRFProfileCurrentTime()
{
    if (s_profileFactor.load() == 0) {
        std::unique_lock lock(profileMutex(), std::try_to_lock);
        // The factor is tested again under the lock, as another thread may have stored it since
        // the first test. A zero denominator leaves it at 0, so the next call tries again.
        if (lock.owns_lock() && s_profileFactor.load() == 0) {
            auto timebase = vyra::TickClock::timebase();
            if (timebase.denominator)
                s_profileFactor = double(timebase.numerator) / double(timebase.denominator) * 1e-9;
        }
    }
    return double(vyra::TickClock::now()) * s_profileFactor.load();
}

// The clock is read before the opening line is logged, so the time spent writing that line counts
// towards the measured duration.
double ZRFProfileStart(const char* function, const char* file, long line, const char* facility, const char* label)
{
    double start = ZRFProfileCurrentTime();
    if (label)
        ZRFLog(kZRFLogProfile, function, file, line, facility, "<%s> { ", label);
    else
        ZRFLog(kZRFLogProfile, function, file, line, facility, "{");
    return start;
}

// Expects the value that ZRFProfileStart returned. The clock is read first, so writing the closing
// line is not part of the duration.
void ZRFProfileEnd(
    const char* function, const char* file, long line, const char* facility, const char* label, double start)
{
    double elapsed = ZRFProfileCurrentTime() - start;
    if (label)
        ZRFLog(kZRFLogProfile, function, file, line, facility, "} <%s> duration: %g seconds", label, elapsed);
    else
        ZRFLog(kZRFLogProfile, function, file, line, facility, "} duration: %g seconds", elapsed);
}
