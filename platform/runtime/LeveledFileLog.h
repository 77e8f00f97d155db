#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// Named logs written to files of their own folder under the root, each kept to a maximum size and number of
// files, with separate most-verbose levels for the console and the file (0 emergency ... 7 debug). A program
// registers a custom configuration per log name before it logs; lines of an unregistered name go to the
// console only.
class LeveledFileLog {
public:
    struct Configuration {
        std::string directory; // a device path
        bool consoleUsesRealLevels = false;
        int64_t maximumFileSize = 1048576;
        int maximumFiles = 5;
        int maximumConsoleLevel = 3;
        int maximumFileLevel = 3;
        // Where the user's own level choice is kept.
        std::string levelDefaultsDomain;
        std::string levelDefaultsKey;
    };

    static void registerCustomConfiguration(const std::string& name, const Configuration& configuration);
    static std::optional<Configuration> configuration(const std::string& name);
    // Writes the line when its level is within the configuration's file level; the current file is renamed
    // away ("<name>.1.log" ...) once it would pass the maximum size, keeping at most the maximum files.
    static void log(const std::string& name, int level, const std::string& text);
    // The files of a registered log, newest first (host paths).
    static std::vector<std::string> logFiles(const std::string& name);
    static void resetForTesting();
};

}
