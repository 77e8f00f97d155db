/*
 * Sends each health line to the system console log and keeps the newest 200 in memory, under one
 * lock shared by writing, reading and clearing.
 */
#include "platform/store/HealthLog.h"

#include "platform/runtime/SystemConsoleLog.h"

#include <deque>
#include <mutex>

namespace vyra {

namespace {
std::mutex s_lock;
std::deque<std::string> s_lines;
constexpr size_t kKeptLines = 200;

// Numbers outside 0 to 2, negative ones included, count as errors.
LogLevel levelFor(int level)
{
    switch (level) {
    case 0:
        return LogLevel::Debug;
    case 1:
        return LogLevel::Info;
    case 2:
        return LogLevel::Warning;
    default:
        return LogLevel::Error;
    }
}
}

void HealthLog::log(int level, const std::string& text)
{
    SystemConsoleLog::log(levelFor(level), "health", text);
    std::lock_guard lock(s_lock);
    s_lines.push_back(text);
    // Trimmed under the same lock, so readers don't see 201 lines.
    if (s_lines.size() > kKeptLines)
        s_lines.pop_front();
}

std::vector<std::string> HealthLog::recentLines()
{
    std::lock_guard lock(s_lock);
    return { s_lines.begin(), s_lines.end() };
}

void HealthLog::clearRecentLines()
{
    std::lock_guard lock(s_lock);
    s_lines.clear();
}

}
