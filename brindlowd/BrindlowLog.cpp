#include "brindlowd/BrindlowLog.h"

#include "platform/runtime/SystemConsoleLog.h"

#include <cstdarg>

namespace brindlowd {

void brindlowLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vyra::SystemConsoleLog::logv(vyra::LogLevel::Notice, kLogSubsystem, format, args);
    va_end(args);
}

void brindlowLogAt(const std::atomic<int>* logLevel, int level, const char* format, ...)
{
    if (!logLevel || logLevel->load(std::memory_order_relaxed) < level)
        return;
    va_list args;
    va_start(args, format);
    vyra::SystemConsoleLog::logv(vyra::LogLevel::Notice, kLogSubsystem, format, args);
    va_end(args);
}

}
