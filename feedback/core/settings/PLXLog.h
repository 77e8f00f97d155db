#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

// The feedback app's levelled line log on standard output. "LogLevel" (a user default, 0 when unset) is the
// threshold: errors are written above 0, warnings above 1, information above 2, debug lines above 3. A line
// reads "<short date>, <short time> PLX: -[Class method] - <message>".
//
//   PLX_LOG_ERROR("Error creating persistent store: %s", error.c_str());
class PLXLog {
public:
    static void logDebug(const char* caller, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void logInfo(const char* caller, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void logWarn(const char* caller, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void logError(const char* caller, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static int64_t logLevel();
    // Writes one finished message for `caller` (a compiler function signature, or already "-[Class method]").
    static void log(std::string_view caller, std::string_view message);

    // "-[Class method]" from a signature such as "void PLXData::saveToStore(bool)"; "Unknown" when it names no
    // class member.
    static std::string methodName(std::string_view signature);
    // The line log() writes, without its date and time.
    static std::string lineBody(std::string_view caller, std::string_view message);

private:
    static void logv(int threshold, const char* caller, const char* format, va_list arguments);
};

#define PLX_LOG_DEBUG(...) PLXLog::logDebug(__PRETTY_FUNCTION__, __VA_ARGS__)
#define PLX_LOG_INFO(...) PLXLog::logInfo(__PRETTY_FUNCTION__, __VA_ARGS__)
#define PLX_LOG_WARN(...) PLXLog::logWarn(__PRETTY_FUNCTION__, __VA_ARGS__)
#define PLX_LOG_ERROR(...) PLXLog::logError(__PRETTY_FUNCTION__, __VA_ARGS__)
