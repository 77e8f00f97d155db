#include "platform/runtime/SystemConsoleLog.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace vyra {

namespace {

constexpr size_t kRecentCapacity = 1000;

struct LogState {
    std::mutex mutex;
    bool echo = false;
    LogLevel minimum = LogLevel::Debug;
    std::deque<std::string> recent;
    std::string processName;
};

LogState& logState()
{
    static LogState* state = [] {
        auto* s = new LogState;
        const char* echo = std::getenv("VYRA_LOG_ECHO");
        s->echo = echo && *echo && std::string_view(echo) != "0";
        s->processName = program_invocation_short_name ? program_invocation_short_name : "process";
        return s;
    }();
    return *state;
}

void writeAll(int fd, const std::string& text)
{
    size_t offset = 0;
    while (offset < text.size()) {
        ssize_t n = ::write(fd, text.data() + offset, text.size() - offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        offset += static_cast<size_t>(n);
    }
}

}

const char* SystemConsoleLog::levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return "Debug";
    case LogLevel::Info:
        return "Info";
    case LogLevel::Notice:
        return "Notice";
    case LogLevel::Warning:
        return "Warning";
    case LogLevel::Error:
        return "Error";
    case LogLevel::Fault:
        return "Fault";
    }
    return "Unknown";
}

void SystemConsoleLog::log(LogLevel level, std::string_view subsystem, std::string_view message)
{
    auto& state = logState();
    std::string line;
    line.reserve(message.size() + subsystem.size() + 16);
    line += levelName(level);
    line += ' ';
    line += subsystem;
    line += ": ";
    line += message;
    if (!line.empty() && line.back() == '\n')
        line.pop_back();

    std::string fileLine = Clock::currentDate().iso8601() + " " + state.processName + "[" + std::to_string(::getpid())
        + "] " + line + "\n";
    auto path = logFilePath();

    std::lock_guard lock(state.mutex);
    if (level < state.minimum)
        return;
    state.recent.push_back(line);
    if (state.recent.size() > kRecentCapacity)
        state.recent.pop_front();
    if (state.echo)
        writeAll(STDERR_FILENO, line + "\n");
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // O_APPEND keeps lines of several processes whole.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    writeAll(fd, fileLine);
    ::close(fd);
}

void SystemConsoleLog::logf(LogLevel level, std::string_view subsystem, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logv(level, subsystem, format, args);
    va_end(args);
}

std::optional<std::string> SystemConsoleLog::formatv(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size < 0)
        return std::nullopt;
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(size));
    return text;
}

void SystemConsoleLog::logv(LogLevel level, std::string_view subsystem, const char* format, va_list args)
{
    if (level < minimumLevel())
        return;
    if (auto text = formatv(format, args))
        log(level, subsystem, *text);
}

void SystemConsoleLog::setEchoToStandardError(bool echo)
{
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    state.echo = echo;
}

void SystemConsoleLog::setMinimumLevel(LogLevel level)
{
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    state.minimum = level;
}

LogLevel SystemConsoleLog::minimumLevel()
{
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    return state.minimum;
}

std::filesystem::path SystemConsoleLog::logFilePath()
{
    return ContainerPaths::resolve("/var/log/system.log");
}

std::vector<std::string> SystemConsoleLog::recentLines(size_t max)
{
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    size_t count = std::min(max, state.recent.size());
    return std::vector<std::string>(state.recent.end() - static_cast<std::ptrdiff_t>(count), state.recent.end());
}

void SystemConsoleLog::clearRecentLines()
{
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    state.recent.clear();
}

}
