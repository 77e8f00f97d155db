/*
 * Writes log lines to a file shared by several processes, to a bounded list in memory and, if
 * asked, to standard error; it also reads the file back as messages. One LogState per process,
 * guarded by its mutex, holds the settings and the recent lines. log() and parseLine() must agree
 * on the layout of a line: if only one changes, messagesForPid() takes new lines for continuations
 * of earlier ones or skips them.
 */
#include "platform/runtime/SystemConsoleLog.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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
        // Never freed, so code that logs while static objects are being destroyed still finds it.
        auto* s = new LogState;
        const char* echo = std::getenv("VYRA_LOG_ECHO");
        // Unset, empty and "0" leave the echo off; any other text turns it on, even "false".
        s->echo = echo && *echo && std::string_view(echo) != "0";
        s->processName = program_invocation_short_name ? program_invocation_short_name : "process";
        return s;
    }();
    return *state;
}

void writeAll(int fd, const std::string& text)
{
    // write() may take only part of the text: if 60 of 100 bytes go out, the next call starts at
    // offset 60.
    size_t offset = 0;
    while (offset < text.size()) {
        ssize_t n = ::write(fd, text.data() + offset, text.size() - offset);
        if (n < 0 && errno == EINTR)
            continue;
        // Any error but EINTR gives up the rest of the text, and the caller is not told.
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
    // Reached only for a value that is none of the enumerators, such as a cast integer.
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
    // One trailing newline is dropped because each output adds its own. Newlines inside the
    // message stay, and messagesForPid() joins those lines again.
    if (!line.empty() && line.back() == '\n')
        line.pop_back();

    // parseLine() ends the date at the first space and the sender at the first bracket after it,
    // so these separators are part of the format.
    std::string fileLine = Clock::currentDate().iso8601() + " " + state.processName + "[" + std::to_string(::getpid())
        + "] " + line + "\n";
    auto path = logFilePath();

    // Held until the file is written, so threads of this process leave their lines in the same
    // order in memory, on standard error and in the file.
    std::lock_guard lock(state.mutex);
    // A message below the minimum reaches none of the three outputs.
    if (level < state.minimum)
        return;
    state.recent.push_back(line);
    if (state.recent.size() > kRecentCapacity)
        state.recent.pop_front();
    if (state.echo)
        writeAll(STDERR_FILENO, line + "\n");
    std::error_code ec;
    // The error code keeps this call from throwing on a file system error; if the directory is
    // missing, the open below fails and only the file line is lost.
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
    // A va_list cannot be read twice, so the measuring pass uses up a copy and the real pass takes
    // the original.
    va_list copy;
    va_copy(copy, args);
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size < 0)
        return std::nullopt;
    // The extra character is room for the terminating null that vsnprintf writes: "abc" measures
    // 3, needs 4, and is cut back to 3 below.
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(size));
    return text;
}

void SystemConsoleLog::logv(LogLevel level, std::string_view subsystem, const char* format, va_list args)
{
    // Checked before formatting, so a suppressed message costs no formatting. log() checks again
    // under its own lock, as the level may change in between.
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
    // Asking for 50 lines when 20 are kept gives those 20, oldest first. The clamp keeps the start
    // of the range inside the deque.
    size_t count = std::min(max, state.recent.size());
    return std::vector<std::string>(state.recent.end() - static_cast<std::ptrdiff_t>(count), state.recent.end());
}

namespace {

std::optional<LogLevel> levelNamed(std::string_view name)
{
    // Names are compared with what levelName() writes, so reading and writing stay in step; a new
    // level must also be added to this list, or its lines will not parse.
    for (LogLevel level :
        { LogLevel::Debug, LogLevel::Info, LogLevel::Notice, LogLevel::Warning, LogLevel::Error, LogLevel::Fault }) {
        if (name == SystemConsoleLog::levelName(level))
            return level;
    }
    return std::nullopt;
}

// "<date> <sender>[<pid>] <Level> <text>"; none for a line of another shape.
std::optional<SystemConsoleLog::Message> parseLine(std::string_view line)
{
    // Each search starts where the one before it ended. In "D app[42] Error net: down" they find
    // 1, 5 and 8, which gives the sender "app", the pid "42" and a rest that starts at 10 with
    // "Error".
    size_t dateEnd = line.find(' ');
    size_t bracket = line.find('[', dateEnd == std::string_view::npos ? 0 : dateEnd);
    size_t close = line.find("] ", bracket == std::string_view::npos ? 0 : bracket);
    if (dateEnd == std::string_view::npos || bracket == std::string_view::npos || close == std::string_view::npos)
        return std::nullopt;
    SystemConsoleLog::Message message;
    if (!Date::parseIso8601(line.substr(0, dateEnd), message.time))
        return std::nullopt;
    message.sender = std::string(line.substr(dateEnd + 1, bracket - dateEnd - 1));
    std::string pid(line.substr(bracket + 1, close - bracket - 1));
    // Nine digits at most, since 999999999 fits an int and std::stoi would throw on a number that
    // does not.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9)
        return std::nullopt;
    message.pid = std::stoi(pid);
    std::string_view rest = line.substr(close + 2);
    size_t levelEnd = rest.find(' ');
    auto level = levelNamed(rest.substr(0, levelEnd));
    if (!level)
        return std::nullopt;
    message.level = *level;
    // With no space after the level, the whole rest was taken as the level name and the text is
    // empty.
    message.text = levelEnd == std::string_view::npos ? std::string() : std::string(rest.substr(levelEnd + 1));
    return message;
}

}

std::vector<SystemConsoleLog::Message> SystemConsoleLog::messagesForPid(int pid, size_t limit)
{
    std::vector<Message> messages;
    FILE* file = std::fopen(logFilePath().c_str(), "re");
    if (!file)
        return messages;
    std::deque<Message> newest;
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t length;
    // Tells whether the latest line that parsed was kept, so that continuation lines of another
    // process's message are skipped with it.
    bool lastMatched = false;
    while ((length = ::getline(&buffer, &capacity, file)) >= 0) {
        std::string_view line(buffer, static_cast<size_t>(length));
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        // The view points into the buffer that the next getline overwrites; parseLine() copies
        // what it keeps into strings.
        auto message = parseLine(line);
        if (!message) {
            // A message of several lines goes on.
            if (lastMatched && !newest.empty())
                newest.back().text.append("\n").append(line);
            continue;
        }
        // A pid of 0 selects the messages of every process.
        lastMatched = pid == 0 || message->pid == pid;
        if (!lastMatched)
            continue;
        newest.push_back(std::move(*message));
        // Only the last ones are held while reading: with a limit of 2, matches A, B and C leave B
        // and C. A limit of 0 empties the deque at once, which is why the append above checks for
        // that.
        if (newest.size() > limit)
            newest.pop_front();
    }
    // getline allocates this buffer and enlarges it as needed, so it is freed once, after the
    // loop.
    std::free(buffer);
    std::fclose(file);
    messages.assign(std::make_move_iterator(newest.begin()), std::make_move_iterator(newest.end()));
    return messages;
}

std::string SystemConsoleLog::formatMessage(const Message& message)
{
    time_t seconds = static_cast<time_t>(message.time.unixTime());
    // The cast to whole seconds cuts toward zero: 12.25 gives 12 and 250. A time of -0.5 gives 0
    // and -500, which is printed as 000.
    int milliseconds = static_cast<int>((message.time.unixTime() - static_cast<double>(seconds)) * 1000);
    struct tm local { };
    localtime_r(&seconds, &local);
    char time[64];
    std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &local);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%s.%03d", time, milliseconds < 0 ? 0 : milliseconds % 1000);
    return std::string(stamp) + " " + message.sender + "[" + std::to_string(message.pid) + "]: <"
        + levelName(message.level) + "> " + message.text + "\n";
}

void SystemConsoleLog::clearRecentLines()
{
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    // Empties only the list in memory; the log file keeps its lines, so messagesForPid() still
    // finds them.
    state.recent.clear();
}

}
