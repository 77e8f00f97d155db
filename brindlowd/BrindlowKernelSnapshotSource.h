#pragma once

#include "brindlowd/BrindlowSnapshotSource.h"

namespace brindlowd {

// The daemon's snapshot source: the system's kernel stack snapshot (user frames for the listed apps only, as
// unwinding every process would stop the system for too long) and its memory-status priority list.
class BrindlowKernelSnapshotSource : public BrindlowSnapshotSource {
public:
    vyra::Result<size_t> captureStackSnapshot(void* buffer, size_t size, uint32_t flags) override;
    void setUserFramePids(std::vector<int32_t> pids) override;
    size_t priorityListSize() override;
    size_t priorityList(void* buffer, size_t size) override;

private:
    std::vector<int32_t> m_userFramePids;
};

}
