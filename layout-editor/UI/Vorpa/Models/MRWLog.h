#pragma once

#include "platform/runtime/SystemConsoleLog.h"

#include <string_view>

// The editor's lines in the system log ("ERROR: ..." and the like), under its bundle's name.
inline void MRWLogError(std::string_view line)
{
    vyra::SystemConsoleLog::log(vyra::LogLevel::Error, "MerrowLayoutSettings", line);
}
