#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace vyra {

// What the system tells about another process, read from /proc:
//
//   if (auto name = ProcessInspector::processName(pid)) ...   // "BrindlowTestApp"
//
// Answers reflect the moment of the call; a pid may be reused by another process right after.
class ProcessInspector {
public:
    // The longest name processName answers, in bytes.
    static constexpr size_t kMaxNameLength = 32;

    // The process's short command name (its "comm"), at most kMaxNameLength bytes; none when there is no
    // such process or its name cannot be read.
    static std::optional<std::string> processName(pid_t pid);
    // True while a process runs under this pid (one that has exited but is not yet reaped is not alive).
    static bool isAlive(pid_t pid);
};

}
