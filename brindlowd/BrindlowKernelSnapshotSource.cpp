/*
 * Hands the calls on to KernelStackSnapshot. The pids given to setUserFramePids stay in force for
 * later captures until they are replaced.
 */
#include "brindlowd/BrindlowKernelSnapshotSource.h"

#include "platform/system/KernelStackSnapshot.h"

namespace brindlowd {

using vyra::KernelStackSnapshot;

vyra::Result<size_t> BrindlowKernelSnapshotSource::captureStackSnapshot(void* buffer, size_t size, uint32_t flags)
{
    return KernelStackSnapshot::capture(-1, buffer, size, flags, { m_userFramePids.begin(), m_userFramePids.end() });
}

void BrindlowKernelSnapshotSource::setUserFramePids(std::vector<int32_t> pids)
{
    m_userFramePids = std::move(pids);
}

size_t BrindlowKernelSnapshotSource::priorityListSize()
{
    // A null buffer asks for the size alone. Zero and negative answers become 0, since a negative
    // value cast to size_t would be huge.
    int64_t size = KernelStackSnapshot::memoryStatusControl(KernelStackSnapshot::kMemoryStatusPriorityList, nullptr, 0);
    return size > 0 ? static_cast<size_t>(size) : 0;
}

size_t BrindlowKernelSnapshotSource::priorityList(void* buffer, size_t size)
{
    int64_t written
        = KernelStackSnapshot::memoryStatusControl(KernelStackSnapshot::kMemoryStatusPriorityList, buffer, size);
    return written > 0 ? static_cast<size_t>(written) : 0;
}

}
