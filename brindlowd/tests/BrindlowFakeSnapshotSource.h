#pragma once

#include "brindlowd/BrindlowSnapshotSource.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace brindlowd::testing {

// Recorded kernel answers: the snapshot bytes, the priority list, or a failure.
class FakeSnapshotSource : public BrindlowSnapshotSource {
public:
    std::string snapshot = "snapshot-records";
    std::string priorities = std::string(48, '\x01');
    bool fails = false;
    uint32_t lastFlags = 0;
    size_t lastSize = 0;
    int captures = 0;
    // Runs inside each capture, as the world moves on while the kernel takes it.
    std::function<void()> onCapture;

    vyra::Result<size_t> captureStackSnapshot(void* buffer, size_t size, uint32_t flags) override
    {
        lastFlags = flags;
        lastSize = size;
        if (fails || snapshot.size() > size)
            return vyra::Error::withDescription("KernelStackSnapshot", kErrorNoSpace, "No space left on device");
        ++captures;
        if (onCapture)
            onCapture();
        std::memcpy(buffer, snapshot.data(), snapshot.size());
        return snapshot.size();
    }
    size_t priorityListSize() override { return priorities.size(); }
    size_t priorityList(void* buffer, size_t size) override
    {
        size_t n = std::min(size, priorities.size());
        std::memcpy(buffer, priorities.data(), n);
        return n;
    }
};

}
