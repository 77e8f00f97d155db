#pragma once

#include "platform/foundation/Value.h"

#include <cstdarg>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

enum class LogLevel { Debug, Info, Notice, Warning, Error, Fault };

// The system log: lines to standard error (when echo is on; off unless $VYRA_LOG_ECHO is set) and to a
// log file under the root ("/var/log/system.log"). A line reads "<level> <subsystem>: <message>", the file
// prefixing it with the date and the process.
class SystemConsoleLog {
public:
    static void log(LogLevel level, std::string_view subsystem, std::string_view message);
    static void logf(LogLevel level, std::string_view subsystem, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static void logv(LogLevel level, std::string_view subsystem, const char* format, va_list args);
    // The text a printf-style format makes of its arguments; none when the format is broken.
    static std::optional<std::string> formatv(const char* format, va_list args);

    static void setEchoToStandardError(bool echo);
    static void setMinimumLevel(LogLevel level);
    static LogLevel minimumLevel();
    static const char* levelName(LogLevel level);
    static std::filesystem::path logFilePath();

    // A line of the log file, as any process of the root wrote it.
    struct Message {
        Date time;
        std::string sender;
        int pid = 0;
        LogLevel level = LogLevel::Notice;
        // "subsystem: text", as logged.
        std::string text;
    };
    // The newest `limit` messages of process `pid` (every process's for 0), oldest first.
    static std::vector<Message> messagesForPid(int pid, size_t limit = 256);
    // "<local time with milliseconds> <sender>[<pid>]: <<level>> <text>" and a line feed.
    static std::string formatMessage(const Message& message);

    // The last lines logged by this process, oldest first (for tests).
    static std::vector<std::string> recentLines(size_t max = 200);
    static void clearRecentLines();
};

}
