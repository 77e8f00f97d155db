#pragma once

#include "platform/runtime/SystemConsoleLog.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace brindlowd::testing {

// How many lines of the daemon's log since the last clearRecentLines() read `text` exactly.
inline size_t loggedCount(std::string_view text)
{
    std::string suffix = std::string("brindlowd: ") + std::string(text);
    auto lines = vyra::SystemConsoleLog::recentLines(2000);
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
    }));
}

inline bool logged(std::string_view text)
{
    return loggedCount(text) > 0;
}

// A line of the daemon's log that holds `prefix` (for lines that end in an address).
inline bool loggedStartingWith(std::string_view prefix)
{
    std::string marker = std::string("brindlowd: ") + std::string(prefix);
    auto lines = vyra::SystemConsoleLog::recentLines(2000);
    return std::any_of(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(marker) != std::string::npos; });
}

}
