#pragma once

#include "platform/foundation/Result.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brindlowd {

// The kernel calls a capture makes: a stack snapshot of the system and the memory-status priority list. An
// interface so that the capture file and the capture sequence can be tested on recorded bytes.
class BrindlowSnapshotSource {
public:
    // Snapshot flags.
    static constexpr uint32_t kFlagImageLoadInfo = 2;
    static constexpr uint32_t kFlagGlobalMemoryStats = 4;
    // The error code of a snapshot that does not fit the buffer.
    static constexpr int64_t kErrorNoSpace = 28;

    virtual ~BrindlowSnapshotSource() = default;
    // Writes a snapshot of every process into `buffer`; the bytes used.
    virtual vyra::Result<size_t> captureStackSnapshot(void* buffer, size_t size, uint32_t flags) = 0;
    // The processes whose threads' user frames the next snapshots take (the sequence's listed apps).
    virtual void setUserFramePids(std::vector<int32_t> pids) { (void)pids; }
    // Bytes the priority list takes now (0: none).
    virtual size_t priorityListSize() = 0;
    // Fills up to `size` bytes with the list; the bytes written.
    virtual size_t priorityList(void* buffer, size_t size) = 0;
};

}
