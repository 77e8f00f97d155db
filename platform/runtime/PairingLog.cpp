/*
 * Formats printf-style pairing messages and passes them to the system console log with the
 * caller's function and line in front. The three public functions differ only in level and tag;
 * each opens its argument list, hands it to emit() and closes it afterwards.
 */
#include "platform/runtime/PairingLog.h"

#include "platform/runtime/SystemConsoleLog.h"

#include <cstdarg>
#include <string>

namespace vyra::PairingLog {

namespace {

constexpr const char* kSubsystem = "pairing";

void emit(LogLevel level, const char* tag, const char* function, int line, const char* format, va_list args)
{
    // Formatting comes first, so a message that yields no text logs nothing at all, not even a
    // bare prefix.
    auto text = SystemConsoleLog::formatv(format, args);
    if (!text)
        return;

    std::string message;
    if (tag) {
        message += tag;
        message += ' ';
    }
    message += '(';
    message += function ? function : "?";
    message += ':';
    message += std::to_string(line);
    message += ") ";
    message += *text;
    SystemConsoleLog::log(level, kSubsystem, message);
}

}

void warning(const char* function, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    emit(LogLevel::Warning, nullptr, function, line, format, args);
    va_end(args);
}

void error(const char* function, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    emit(LogLevel::Error, nullptr, function, line, format, args);
    va_end(args);
}

void setupWarning(const char* function, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    emit(LogLevel::Warning, "[setup]", function, line, format, args);
    va_end(args);
}

}
