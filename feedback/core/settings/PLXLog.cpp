/*
 * Turns a caller signature and a printf-style message into one dated line on standard output. The
 * four level functions pass their variable arguments to logv(), which compares the stored level
 * with the function's threshold and formats only when the line will be written. log() then adds
 * the date and the shortened caller name; it makes no level check itself. Reading the level goes
 * through PLXSharedConstants::initialize(), which takes that class's mutex, so code holding that
 * mutex must not log here.
 */
#include "feedback/core/settings/PLXLog.h"

#include "feedback/core/settings/PLXSharedConstants.h"
#include "platform/foundation/Clock.h"
#include "platform/prefs/PrefsDomainStore.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// The short date and short time styles of the en_US locale: "12/26/26, 9:45 PM".
std::string shortDateAndTime()
{
    std::time_t seconds = static_cast<std::time_t>(vyra::Clock::currentDate().unixTime());
    std::tm local {};
    localtime_r(&seconds, &local);
    // Hour 0 becomes 12 AM, 12 stays 12 PM and 21 becomes 9 PM; a tm_year of 126 gives 26.
    int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[48];
    std::snprintf(text, sizeof text, "%d/%d/%02d, %d:%02d %s", local.tm_mon + 1, local.tm_mday, local.tm_year % 100,
        hour, local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
    return text;
}

std::string format(const char* format, va_list arguments)
{
    // Measuring uses up a va_list, so it runs on a copy and leaves the arguments for the real
    // formatting.
    va_list copy;
    va_copy(copy, arguments);
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size < 0)
        return {};
    // The extra byte takes the terminating null that vsnprintf writes; the resize drops it again.
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<size_t>(size));
    return text;
}

}

std::string PLXLog::methodName(std::string_view signature)
{
    if (signature.starts_with("-[") || signature.starts_with("+["))
        return std::string(signature.substr(0, signature.find(']') + 1));
    // For "void PLXData::saveToStore(bool)", cutting at the bracket and then at the last space
    // leaves "PLXData::saveToStore", which becomes "-[PLXData saveToStore]".
    auto open = signature.find('(');
    auto name = signature.substr(0, open);
    auto space = name.rfind(' ');
    if (space != std::string_view::npos)
        name = name.substr(space + 1);
    auto separator = name.rfind("::");
    if (separator == std::string_view::npos || separator == 0)
        return "Unknown";
    // Keeps just the innermost class: "vyra::ObjectStore::open" gives "-[ObjectStore open]".
    auto className = name.substr(0, separator);
    if (auto outer = className.rfind("::"); outer != std::string_view::npos)
        className = className.substr(outer + 2);
    return "-[" + std::string(className) + " " + std::string(name.substr(separator + 2)) + "]";
}

std::string PLXLog::lineBody(std::string_view caller, std::string_view message)
{
    return "PLX: " + methodName(caller) + " - " + std::string(message);
}

int64_t PLXLog::logLevel()
{
    PLXSharedConstants::initialize();
    return vyra::PrefsDomainStore::standard()->integerForKey(PLXLogLevelKey);
}

void PLXLog::log(std::string_view caller, std::string_view message)
{
    std::string line = shortDateAndTime() + " " + lineBody(caller, message) + "\n";
    // One write, so lines of several threads never interleave.
    (void)!::write(STDOUT_FILENO, line.data(), line.size());
}

void PLXLog::logv(int threshold, const char* caller, const char* format_, va_list arguments)
{
    // A level of 2 lets warnings (1) and errors (0) through and stops information (2).
    if (logLevel() <= threshold)
        return;
    log(caller, format(format_, arguments));
}

#define PLX_LEVEL(name, threshold)                                                                                     \
    void PLXLog::name(const char* caller, const char* format_, ...)                                                    \
    {                                                                                                                  \
        va_list arguments;                                                                                             \
        va_start(arguments, format_);                                                                                  \
        logv(threshold, caller, format_, arguments);                                                                   \
        va_end(arguments);                                                                                             \
    }
PLX_LEVEL(logDebug, 3)
PLX_LEVEL(logInfo, 2)
PLX_LEVEL(logWarn, 1)
PLX_LEVEL(logError, 0)
