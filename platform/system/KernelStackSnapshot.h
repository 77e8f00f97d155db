#pragma once

#include "platform/foundation/Result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vyra {

// The kernel's stack snapshot of the system: packed records in native byte order, each opening with a u32
// magic, written in exactly the layout the hang reports read:
//
//   auto used = KernelStackSnapshot::capture(-1, buffer, size, kFlagImageLoadInfo | kFlagGlobalMemoryStats,
//       { hungPid });   // user frames for hungPid's threads only
//
// On this machine the records come from /proc: a memory record, then per process a task record (with its
// images from maps when asked) and one thread record per thread. User frames are taken only for the pids the
// caller names, each of its threads seized and interrupted by ptrace and unwound; a process that cannot be
// attached (no right to trace it) is listed without frames, and why goes to the log. No kernel frames: the
// kernel does not hand out its own addresses here. A snapshot that does not fit answers kErrorNoSpace.
class KernelStackSnapshot {
public:
    static constexpr const char* kErrorDomain = "KernelStackSnapshot";
    static constexpr int64_t kErrorNoSpace = 28;
    static constexpr int64_t kErrorInvalid = 22;

    // Capture flags.
    static constexpr uint32_t kFlagImageLoadInfo = 2;
    static constexpr uint32_t kFlagGlobalMemoryStats = 4;
    // Compact samples of processes past their resource limits: none here, the call fails.
    static constexpr uint32_t kFlagMicroSamples = 16;
    static constexpr uint32_t kFlagImportanceDonors = 0x2000;

    // Record magics and the sizes of their fixed parts.
    static constexpr uint32_t kMemoryRecordMagic = 0xBFCABCDE;
    static constexpr uint32_t kTaskRecordMagic = 0xDECAFBAD;
    static constexpr uint32_t kThreadRecordMagic = 0xFEEDFACE;
    static constexpr size_t kMemoryRecordSize = 61;
    static constexpr size_t kTaskRecordSize = 293;
    static constexpr size_t kThreadRecordSize = 316;
    static constexpr size_t kTaskNameSize = 17;

    // Task flags; thread flags.
    static constexpr uint8_t kTaskFlag64BitAddresses = 0x01;
    static constexpr uint8_t kTaskFlagFrozen = 0x20;
    static constexpr uint8_t kThreadFlag64BitUserFrames = 0x01;
    static constexpr uint8_t kThreadFlag64BitKernelFrames = 0x02;
    // Thread state bits.
    static constexpr int32_t kThreadWaiting = 0x01;
    static constexpr int32_t kThreadSuspended = 0x02;
    static constexpr int32_t kThreadRunning = 0x04;
    static constexpr int32_t kThreadUninterruptible = 0x08;
    static constexpr int32_t kThreadTerminating = 0x10;
    static constexpr int32_t kThreadIdle = 0x80;

    // The memory-status control call: command 1 fills the priority list (no buffer: its size), command 4
    // answers the reclaim level.
    static constexpr int kMemoryStatusPriorityList = 1;
    static constexpr int kMemoryStatusReclaimLevel = 4;
    // A priority-list entry: i32 pid, i32 priority band, u64 user data whose low u32 is the flag word, i32
    // limit, u32 state.
    static constexpr size_t kPriorityEntrySize = 24;
    static constexpr uint32_t kPriorityFlagForeground = 0x1;

    // A snapshot of `pid` (−1: every process) into `buffer`; the bytes used.
    static Result<size_t> capture(
        pid_t pid, void* buffer, size_t size, uint32_t flags, const std::vector<pid_t>& userFramePids = {});

    // Command 1: with no buffer the bytes the list takes now, else the bytes written (whole entries). Command
    // 4: the reclaim level (0 when memory is not short). −1 for any other command.
    static int64_t memoryStatusControl(int command, void* buffer, size_t size);
};

// Appends snapshot records to a byte string, up to a limit (the snapshot's buffer); the real capture and the
// tests' recorded snapshots both write through it.
class StackSnapshotWriter {
public:
    using Uuid = std::array<uint8_t, 16>;

    struct Memory {
        // Free, active, inactive, purgeable, wired, speculative, throttled, file-backed pages; compressions;
        // decompressions; compressor size; busy buffers; pages wanted; pages reclaimed.
        std::array<uint32_t, 14> values {};
        bool pagesWantedValid = false;
    };
    struct Image {
        uint64_t loadAddress = 0;
        Uuid uuid {};
    };
    struct Task {
        int32_t pid = 0;
        uint64_t terminatedUserTicks = 0;
        uint64_t terminatedSystemTicks = 0;
        Uuid sharedCacheUuid {};
        uint64_t sharedCacheSlide = 0;
        int32_t suspendCount = 0;
        int32_t residentPages = 0;
        int32_t pageFaults = 0;
        int32_t pageIns = 0;
        int32_t copyOnWriteFaults = 0;
        uint8_t flags = KernelStackSnapshot::kTaskFlag64BitAddresses;
        std::string name;
        uint32_t timesThrottled = 0;
        uint32_t timesDidThrottle = 0;
        std::vector<Image> images;
        std::vector<int32_t> donatingPids;
    };
    struct Frame {
        uint64_t returnAddress = 0;
        uint64_t frameAddress = 0;
    };
    struct Thread {
        uint64_t waitEvent = 0;
        uint64_t continuation = 0;
        uint64_t threadId = 0;
        uint64_t userTicks = 0;
        uint64_t systemTicks = 0;
        int32_t state = 0;
        int32_t basePriority = 0;
        int32_t scheduledPriority = 0;
        uint32_t schedulerFlags = 0;
        uint8_t flags
            = KernelStackSnapshot::kThreadFlag64BitUserFrames | KernelStackSnapshot::kThreadFlag64BitKernelFrames;
        int8_t effectiveQos = 0;
        int8_t requestedQos = 0;
        int8_t requestedQosOverride = 0;
        std::vector<Frame> kernelFrames;
        std::vector<Frame> userFrames;
    };

    explicit StackSnapshotWriter(size_t limit = SIZE_MAX);

    // Each answers false, writing nothing, once the record would pass the limit (and stays overflowed).
    bool memory(const Memory& memory);
    bool task(const Task& task);
    bool thread(const Thread& thread);

    const std::string& bytes() const { return m_bytes; }
    bool overflowed() const { return m_overflowed; }

private:
    bool append(const std::string& record);

    size_t m_limit;
    std::string m_bytes;
    bool m_overflowed = false;
};

}
