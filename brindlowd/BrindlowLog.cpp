/*
 * Formats printf-style text into strings and sends the daemon's lines to the system console log,
 * either unconditionally or by level.
 */
#include "brindlowd/BrindlowLog.h"

#include "platform/runtime/SystemConsoleLog.h"

#include <cstdarg>
#include <cstdio>

namespace brindlowd {

namespace {

// A first pass into 256 bytes also measures the text: 255 characters fit there with their NUL,
// while 256 need a second pass straight into the resized string. On a formatting error nothing is
// appended.
void appendFormatted(std::string& text, const char* format, va_list args)
{
    // The first vsnprintf uses up the list it is given, so it gets a copy and args stays whole for
    // the second.
    va_list measure;
    va_copy(measure, args);
    char small[256];
    int needed = std::vsnprintf(small, sizeof small, format, measure);
    va_end(measure);
    if (needed < 0)
        return;
    if (static_cast<size_t>(needed) < sizeof small) {
        text.append(small, static_cast<size_t>(needed));
        return;
    }
    size_t start = text.size();
    // The extra byte takes the closing NUL and is cut off again below.
    text.resize(start + static_cast<size_t>(needed) + 1);
    std::vsnprintf(text.data() + start, static_cast<size_t>(needed) + 1, format, args);
    text.resize(start + static_cast<size_t>(needed));
}

}

std::string brindlowFormat(const char* format, ...)
{
    std::string text;
    va_list args;
    va_start(args, format);
    appendFormatted(text, format, args);
    va_end(args);
    return text;
}

void brindlowAppendFormat(std::string& text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    appendFormatted(text, format, args);
    va_end(args);
}

void brindlowLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vyra::SystemConsoleLog::logv(vyra::LogLevel::Notice, kLogSubsystem, format, args);
    va_end(args);
}

void brindlowLogAt(const std::atomic<int>* logLevel, int level, const char* format, ...)
{
    // A null logLevel silences the line.
    if (!logLevel || logLevel->load(std::memory_order_relaxed) < level)
        return;
    va_list args;
    va_start(args, format);
    vyra::SystemConsoleLog::logv(vyra::LogLevel::Notice, kLogSubsystem, format, args);
    va_end(args);
}

}
