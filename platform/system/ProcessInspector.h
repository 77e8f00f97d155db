#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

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

    // A task is known by its pid here; a thread by its tid.
    static std::optional<pid_t> pidForTask(int task);
    static std::optional<int> taskForPid(pid_t pid);

    // Attaches as the process's debugger (PTRACE_SEIZE: the process keeps running); 0 or the errno.
    static int attachAsDebugger(pid_t pid);
    // True when the calling process already traces `pid`.
    static bool isTracedByCaller(pid_t pid);

    // The kernel's record of a process.
    struct ProcessRecord {
        pid_t parentPid = 0;
        uid_t effectiveUid = 0;
        bool is64Bit = false;
        int32_t startSeconds = 0;
        int32_t startMicroseconds = 0;
    };
    static std::optional<ProcessRecord> processRecord(pid_t pid);
    // The running executable's UUID (its build ID's first 16 bytes).
    static std::optional<std::array<uint8_t, 16>> executableUuid(pid_t pid);

    // A thread's registers in this machine's own flavor, as 32-bit words.
    static constexpr int kThreadStateFlavorNative = 0x5659;
    struct ThreadState {
        int flavor = kThreadStateFlavorNative;
        std::vector<uint32_t> words;
    };
    // Needs the thread stopped under the caller's trace; none (errno set) otherwise.
    static std::optional<ThreadState> threadState(pid_t tid);

    // A process's dirty-state flags and its code-signing status flags: this kernel keeps neither, so both
    // fail (ENOTSUP).
    static std::optional<uint32_t> dirtyFlags(pid_t pid);
    static std::optional<uint32_t> codeSigningStatus(pid_t pid);

    // The machine's hardware name (uname).
    static std::string hardwareMachineName();

    // Where the dynamic linker keeps its record of the loaded objects. Format 1 is the 64-bit record: its
    // version (uint32 at 0) is the linker's own, lower than any that carries an error message.
    struct LinkerInformation {
        uint64_t address = 0;
        uint64_t size = 0;
        int format = 1;
    };
    // Fails (errno) for a process without a dynamic linker.
    static std::optional<LinkerInformation> linkerInformation(pid_t pid);

    // The whole of an entry of the process's /proc folder ("maps", "task/<tid>/comm").
    static std::optional<std::string> readProcEntry(pid_t pid, const std::string& entry);

    // Reads another process's memory; the bytes read (fewer at an unmapped page).
    static size_t readMemory(pid_t pid, uint64_t address, void* buffer, size_t size);
};

}
