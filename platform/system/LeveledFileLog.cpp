/*
 * Keeps per-name logs that can send one message to the system console, to a rotated file, or to
 * both. Messages pass through write(), which tests the level against two separate limits, then
 * makes the folder, rotates and appends. Both limits start at -1, so nothing is sent until
 * configure() raises them. The object's mutex covers the settings and the rotate-then-append
 * sequence; callers of named() with the same name share one object and hence that mutex.
 */
#include "platform/system/LeveledFileLog.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <algorithm>
#include <fstream>
#include <map>

namespace vyra {

namespace fs = std::filesystem;

std::shared_ptr<LeveledFileLog> LeveledFileLog::named(const std::string& name)
{
    // The map holds a strong reference, so a log and its configuration outlive the callers that
    // asked for it.
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<LeveledFileLog>> logs;
    std::lock_guard lock(mutex);
    auto& log = logs[name];
    if (!log)
        log = std::make_shared<LeveledFileLog>(name);
    return log;
}

LeveledFileLog::LeveledFileLog(std::string name)
    : m_name(std::move(name))
{
}

void LeveledFileLog::configure(int fileCount, int maximumConsoleLevel, int maximumFileLevel)
{
    std::lock_guard lock(m_mutex);
    // At least one file is kept, so a count of 0 or -2 acts as 1.
    m_fileCount = std::max(1, fileCount);
    m_maximumConsoleLevel = maximumConsoleLevel;
    m_maximumFileLevel = maximumFileLevel;
}

std::string LeveledFileLog::stem() const
{
    // A slash would add folder levels and ".." would climb out of the log folder; such names share
    // the stem "log".
    bool unsafe = m_name.empty() || m_name == "." || m_name == ".." || m_name.find('/') != std::string::npos
        || m_name.find('\0') != std::string::npos;
    return unsafe ? "log" : m_name;
}

fs::path LeveledFileLog::directory() const
{
    return ContainerPaths::resolve("/var/user/Library/Logs/" + stem());
}

void LeveledFileLog::rotateIfNeeded()
{
    std::error_code ec;
    auto size = fs::file_size(currentFile(), ec);
    // A missing file sets ec, so the first write skips rotation. The test comes before the append,
    // so a file can pass the limit by its last message.
    if (ec || size < kMaximumFileBytes)
        return;
    auto numbered = [this](int i) { return directory() / (stem() + "." + std::to_string(i) + ".log"); };
    // With three files, .2.log is dropped, .1.log becomes .2.log and the current file becomes
    // .1.log. Renaming from the highest number down keeps a file from overwriting one not yet
    // moved. Errors are ignored because the older files may not exist yet.
    fs::remove(numbered(m_fileCount - 1), ec);
    for (int i = m_fileCount - 2; i >= 1; --i)
        fs::rename(numbered(i), numbered(i + 1), ec);
    if (m_fileCount > 1)
        fs::rename(currentFile(), numbered(1), ec);
    else
        fs::remove(currentFile(), ec);
}

void LeveledFileLog::write(int level, const std::string& message)
{
    std::lock_guard lock(m_mutex);
    // Levels 0 to 3 go out as Error, 4 and 5 as Notice, 6 and up as Debug. The console test does
    // not return, so the file test below still runs.
    if (level >= 0 && level <= m_maximumConsoleLevel)
        SystemConsoleLog::log(level <= 3 ? LogLevel::Error
                : level <= 5             ? LogLevel::Notice
                                         : LogLevel::Debug,
            m_name, message);
    if (level < 0 || level > m_maximumFileLevel)
        return;
    std::error_code ec;
    fs::create_directories(directory(), ec);
    rotateIfNeeded();
    // The stream closes on return, which flushes the line so that the next size check counts it.
    std::ofstream out(currentFile(), std::ios::app);
    out << "<" << level << "> " << message << "\n";
}

}
