/*
 * Sends a log line to the system console and to a numbered set of text files, following the
 * settings registered under the log's name. A line passes the console check first and the file
 * check second; for the file, the current one is rotated away if the line would overfill it, and
 * then the line is appended. The settings and the file work share one mutex that is not recursive,
 * so log() takes its copy of the settings before it locks for writing.
 */
#include "platform/runtime/LeveledFileLog.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace vyra {

namespace {

std::mutex s_lock;

std::map<std::string, LeveledFileLog::Configuration>& configurations()
{
    // Allocated once and never destroyed, so code that still logs while the process exits finds
    // the map intact.
    static auto* registered = new std::map<std::string, LeveledFileLog::Configuration>;
    return *registered;
}

// Index 0 is the file being written and higher numbers are older: for "net", 0 gives net.log and 2
// gives net.2.log.
std::filesystem::path fileOf(const LeveledFileLog::Configuration& configuration, const std::string& name, int index)
{
    auto folder = ContainerPaths::resolve(configuration.directory);
    return folder / (index == 0 ? name + ".log" : name + "." + std::to_string(index) + ".log");
}

LogLevel consoleLevel(int level)
{
    if (level <= 3)
        return LogLevel::Error;
    if (level == 4)
        return LogLevel::Warning;
    if (level == 5)
        return LogLevel::Notice;
    return level == 6 ? LogLevel::Info : LogLevel::Debug;
}

}

void LeveledFileLog::registerCustomConfiguration(const std::string& name, const Configuration& configuration)
{
    std::lock_guard lock(s_lock);
    configurations()[name] = configuration;
}

std::optional<LeveledFileLog::Configuration> LeveledFileLog::configuration(const std::string& name)
{
    std::lock_guard lock(s_lock);
    auto it = configurations().find(name);
    if (it == configurations().end())
        return std::nullopt;
    return it->second;
}

void LeveledFileLog::log(const std::string& name, int level, const std::string& text)
{
    auto config = configuration(name);
    // An unregistered name passes at any level and keeps its real level. A registered one without
    // real levels shows as Notice, even for an error.
    if (!config || level <= config->maximumConsoleLevel)
        SystemConsoleLog::log(
            config && !config->consoleUsesRealLevels ? LogLevel::Notice : consoleLevel(level), name, text);
    if (!config || level > config->maximumFileLevel)
        return;
    std::lock_guard lock(s_lock);
    std::error_code error;
    auto current = fileOf(*config, name, 0);
    std::filesystem::create_directories(current.parent_path(), error);
    auto size = std::filesystem::exists(current, error)
        ? static_cast<int64_t>(std::filesystem::file_size(current, error))
        : 0;
    // The 1 counts the newline. With a maximum of 100, a 90-byte file still takes 9 bytes of text
    // (100) but is rotated for 10 (101). An empty file is not rotated, so a line longer than the
    // maximum starts no rotation there.
    if (size > 0 && size + static_cast<int64_t>(text.size()) + 1 > config->maximumFileSize) {
        // Oldest first out: name.(n-1).log is dropped, each other file moves one up.
        int keep = std::max(1, config->maximumFiles);
        std::filesystem::remove(fileOf(*config, name, keep - 1), error);
        // Works from the oldest down so that the target name has been vacated: with 3 files, .2 is
        // removed, .1 becomes .2 and the current file becomes .1. With 1 file the loop does not
        // run, because the removal above already took the current file.
        for (int index = keep - 2; index >= 0; --index)
            std::filesystem::rename(fileOf(*config, name, index), fileOf(*config, name, index + 1), error);
    }
    std::ofstream out(current, std::ios::app);
    out << text << '\n';
}

std::vector<std::string> LeveledFileLog::logFiles(const std::string& name)
{
    std::vector<std::string> files;
    auto config = configuration(name);
    if (!config)
        return files;
    std::error_code error;
    for (int index = 0; index < std::max(1, config->maximumFiles); ++index) {
        auto file = fileOf(*config, name, index);
        if (std::filesystem::exists(file, error))
            files.push_back(file.string());
    }
    return files;
}

void LeveledFileLog::resetForTesting()
{
    std::lock_guard lock(s_lock);
    configurations().clear();
}

}
