#pragma once

#include "platform/foundation/Value.h"
#include "platform/runtime/ServiceIpcActivity.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/DeviceLockState.h"
#include "platform/system/VolumeStatsQuery.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Quarrendel: measures the volume that holds "/private/var" whenever its background activity runs and
// reports each figure as an aggregate-counter scalar. The histogram requests run on a worker thread only
// while the device stays locked; an unlock interrupts the request under way with SIGUSR1.
namespace quarrendel {

constexpr const char* kActivityIdentifier = "com.quelm.quarrendel";
constexpr const char* kKeyPrefix = "com.quelm.FileSystemInfo.";
constexpr const char* kVolumePath = "/private/var";
constexpr const char* kWorkQueueLabel = "com.quelm.FSInfo";
// The lock-state notification, by device class (index 1 for "Dromlet").
constexpr const char* kLockStateNotifications[2]
    = { vyra::DeviceLockState::kLockStateNotification, vyra::DeviceLockState::kBackgroundStateNotification };
constexpr const char* kDromletDeviceClass = "Dromlet";
constexpr uint32_t kAttributeBits = 0x80000600;
// The statistics dictionary of one run is made with room for this many entries (it grows past them).
constexpr size_t kStatisticsCapacity = 80;

// Where the requests go: the volume in the daemon, a fake in tests.
class FileSystemInfoSource {
public:
    virtual ~FileSystemInfoSource() = default;
    virtual int volumeAttributes(uint32_t attributes, vyra::VolumeStatsQuery::AttributeReply& reply) = 0;
    virtual int volumeStatistics(vyra::VolumeStatsQuery::Statistics& statistics) = 0;
    // A long request ends early with EINTR once `interrupted` is set.
    virtual int fileSystemInfo(
        vyra::VolumeStatsQuery::FileSystemInfoRecord& record, const std::atomic<bool>& interrupted)
        = 0;
};
// The volume of kVolumePath on the device's root.
std::shared_ptr<FileSystemInfoSource> volumeSource();
// Replaces the source (null: the volume's again).
void setSource(std::shared_ptr<FileSystemInfoSource> source);

// x rounded to n significant decimal digits, ties up (12345 with 3 gives 12300, 12350 gives 12400).
uint64_t roundToSignificantDigits(uint64_t x, unsigned n);

// Zeroes the process-wide record, sets its type and asks the source: 0 or an error number.
int requestFileSystemInfo(uint32_t type);
// The record the last request filled.
const vyra::VolumeStatsQuery::FileSystemInfoRecord& lastRecord();

// One run's figures: the main five, then the histograms while the device stays locked.
vyra::Dictionary collectFileSystemStatistics();
// The worker: the histogram stages into `dictionary` (none given: it ends at once).
void statisticsThreadMain(vyra::Dictionary* dictionary);
// The activity's handler: in the run state, collects and sets every figure as a scalar; else nothing.
void runStatisticsActivity(vyra::ServiceIpcActivity& activity);

// The lock-state watch: registers for the device class's notification on `queue`, and stops the stages at
// once when the device is not locked now.
void watchLockState(vyra::TaskQueuePtr queue);
void onLockStateNotice(int token);

// Whether the worker may go on to its next stage (tests).
bool runFlag();

}
