#pragma once

#include "brindlowd/BrindlowSnapshotSource.h"
#include "platform/system/KernelStackSnapshot.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace brindlowd::testing {

// Recorded kernel answers: the snapshot bytes, the priority list, or a failure.
class FakeSnapshotSource : public BrindlowSnapshotSource {
public:
    static constexpr int32_t kRecordedPid = 4242;
    // Memory statistics, then one process "App" with an image and one thread with two user frames.
    static std::string recordedSnapshot()
    {
        vyra::StackSnapshotWriter writer;
        writer.memory({});
        vyra::StackSnapshotWriter::Task task;
        task.pid = kRecordedPid;
        task.name = "App";
        task.images = { { 0x400000, { 0x5E, 0xED } } };
        writer.task(task);
        vyra::StackSnapshotWriter::Thread thread;
        thread.threadId = kRecordedPid;
        thread.userFrames = { { 0x401234, 0 }, { 0x405678, 0 } };
        writer.thread(thread);
        return writer.bytes();
    }

    std::string snapshot = recordedSnapshot();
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
