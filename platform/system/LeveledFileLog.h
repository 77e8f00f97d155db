#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace vyra {

// A program's own switchable log: lines of a level at most the console level go to the system console, lines
// of a level at most the file level go to "/var/user/Library/Logs/<name>/<name>.log" (under the root), which is
// kept to a size and rotated through at most `fileCount` files (<name>.log, <name>.1.log ...). Levels follow the
// system's: 0 emergency ... 3 error ... 7 debug; a level of -1 sends nothing there.
//
//   auto log = LeveledFileLog::named("veskphotos");
//   log->configure(3, -1, 7);
//   log->write(7, "album list rebuilt");
class LeveledFileLog {
public:
    static constexpr size_t kMaximumFileBytes = 256 * 1024;

    static std::shared_ptr<LeveledFileLog> named(const std::string& name);
    explicit LeveledFileLog(std::string name);

    void configure(int fileCount, int maximumConsoleLevel, int maximumFileLevel);
    void write(int level, const std::string& message);

    const std::string& name() const { return m_name; }
    std::filesystem::path directory() const;
    std::filesystem::path currentFile() const { return directory() / (stem() + ".log"); }

private:
    // The name as one folder and file name, never a path.
    std::string stem() const;
    void rotateIfNeeded();

    std::string m_name;
    std::mutex m_mutex;
    int m_fileCount = 1;
    int m_maximumConsoleLevel = -1;
    int m_maximumFileLevel = -1;
};

}
