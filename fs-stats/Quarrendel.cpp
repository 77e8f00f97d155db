/*
 * Gathers figures about one volume in two parts and hands them on as scalars. The calling thread
 * measures the main figures first, then starts a worker for the histogram stages and joins it, so
 * the dictionary is used by one thread at a time. Requests share one global record, which has to
 * be read before the next request clears it. A lock-state notice stops the worker in two ways: the
 * run flag ends the loop between stages, and SIGUSR1 sets the flag that ends a request under way.
 */
#include "fs-stats/Quarrendel.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/system/AggregateCounters.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using vyra::Dictionary;
using vyra::Value;
using vyra::VolumeStatsQuery;

namespace quarrendel {

namespace {

constexpr const char* kSubsystem = "Quarrendel";

// Sends each request to the volume of kVolumePath and passes the result codes through unchanged.
class VolumeSource : public FileSystemInfoSource {
public:
    int volumeAttributes(uint32_t attributes, VolumeStatsQuery::AttributeReply& reply) override
    {
        return VolumeStatsQuery::volumeAttributes(kVolumePath, attributes, reply);
    }
    int volumeStatistics(VolumeStatsQuery::Statistics& statistics) override
    {
        return VolumeStatsQuery::volumeStatistics(kVolumePath, statistics);
    }
    int fileSystemInfo(VolumeStatsQuery::FileSystemInfoRecord& record, const std::atomic<bool>& interrupted) override
    {
        return VolumeStatsQuery::fileSystemInfo(kVolumePath, record, &interrupted);
    }
};

// Guards the pointer gSource, not the calls made on the source.
std::mutex gSourceLock;
std::shared_ptr<FileSystemInfoSource> gSource;

// Creates the volume's source on first use, or again after setSource() was given null. The caller
// gets its own shared pointer, so a source replaced during a request lives until that request
// returns.
std::shared_ptr<FileSystemInfoSource> source()
{
    std::lock_guard guard(gSourceLock);
    if (!gSource)
        gSource = volumeSource();
    return gSource;
}

// Process-wide, reused by every request.
VolumeStatsQuery::FileSystemInfoRecord gRecord;
// Needs at least as many slots as the largest family has keys, which is 15 now.
std::array<uint32_t, 20> gAccumulator;
// Overwritten for each numbered key; set() copies the text into its own string before the next one
// is formatted.
char gKeyBuffer[255];

// The watch state. The notification side only clears the run flag and sets stop-requested; the worker reads
// the run flag between stages.
std::atomic<int> gRunFlag { 0 };
std::atomic<bool> gStopRequested { false };
// Set by the SIGUSR1 handler; a request checks it at every step.
std::atomic<bool> gInterrupted { false };
// The thread the handler ran on, logged by the worker afterwards (no logging is safe inside a handler).
std::atomic<uint32_t> gSignalledThread { 0 };
// 0 means that no registration is held.
std::atomic<int> gNotificationToken { 0 };
// Index into kLockStateNotifications, kept so that the notice handler reads the state of the same
// name that was registered.
std::atomic<int> gWatchedName { 0 };

// The worker's identity, under a lock so a signal never goes to a thread that has ended.
std::mutex gWorkerLock;
// Tells whether gWorker means anything, as pthread_t has no portable "no thread" value.
bool gWorkerKnown = false;
pthread_t gWorker;

void setWorker(bool known, pthread_t thread = {})
{
    std::lock_guard guard(gWorkerLock);
    gWorkerKnown = known;
    gWorker = thread;
}

// Runs in signal context, so it does no more than store two atomics and make one raw system call.
void onUserSignal(int)
{
    gInterrupted.store(true);
    gSignalledThread.store(static_cast<uint32_t>(::syscall(SYS_gettid)));
}

void logSignalIfReceived()
{
    // Taking the value and leaving 0 makes one signal give one line; 0 can mean "none" because no
    // thread has that number.
    if (uint32_t thread = gSignalledThread.exchange(0))
        vyra::SystemConsoleLog::logf(vyra::LogLevel::Notice, kSubsystem, "SIGUSR1 received by TID(%u)\n", thread);
}

// Callers pass the bare name; "FilesCount" is stored as "com.quelm.FileSystemInfo.FilesCount".
void set(Dictionary& dictionary, const char* name, uint64_t value)
{
    // Figures are 32-bit signed numbers.
    dictionary[std::string(kKeyPrefix) + name] = Value(static_cast<int64_t>(static_cast<int32_t>(value)));
}

// A numbered family: bucket i of the record goes into slot fold(i); key k ("<family>k") gets slot k - 1.
struct Family {
    uint32_t type;
    const char* format;
    int keys;
    uint32_t buckets;
    std::function<int(uint32_t bucket)> fold;
};

// The last entry whose first bucket is not above the given one wins, so the list must be in
// ascending order. With the ExtentsSize list, bucket 19 passes 0, 13, 15 and 18 but not 21, which
// gives slot 3 and so the key ExtentsSize4.
int foldByRanges(uint32_t bucket, std::initializer_list<std::pair<uint32_t, int>> firstBucketOfSlot)
{
    int slot = 0;
    for (const auto& [first, index] : firstBucketOfSlot) {
        if (bucket >= first)
            slot = index;
    }
    return slot;
}

const std::vector<Family>& families()
{
    static const std::vector<Family> table {
        { VolumeStatsQuery::kTypeExtentCounts, "ExtentsCount%d", 6, 42,
            [](uint32_t i) { return i < 5 ? static_cast<int>(i) : 5; } },
        { VolumeStatsQuery::kTypeNameSizes, "NameSize%d", 6, 51,
            [](uint32_t i) { return i < 10 ? static_cast<int>(i / 2) : 5; } },
        { VolumeStatsQuery::kTypeExtendedAttributeSizes, "XattrSize%d", 9, 42,
            [](uint32_t i) { return i < 8 ? static_cast<int>(i) : 8; } },
        { VolumeStatsQuery::kTypeSymbolicLinkSizes, "SymLinkSize%d", 5, 42,
            [](uint32_t i) {
                return foldByRanges(i, { { 0, 0 }, { 4, 1 }, { 5, 2 }, { 6, 3 }, { 7, 4 } });
            } },
        { VolumeStatsQuery::kTypeValences, "Valence%d", 10, 42,
            [](uint32_t i) { return i < 9 ? static_cast<int>(i) : 9; } },
        { VolumeStatsQuery::kTypeExtentSizes, "ExtentsSize%d", 6, 42,
            [](uint32_t i) {
                return foldByRanges(i, { { 0, 0 }, { 13, 1 }, { 15, 2 }, { 18, 3 }, { 21, 4 }, { 29, 5 } });
            } },
        { VolumeStatsQuery::kTypeFileSizes, "FileSize%d", 15, 42,
            [](uint32_t i) {
                // Buckets 3 and 4 share slot 3, so buckets 5 to 12 sit one slot lower than their
                // number: 5 goes to 4 and 12 to 11. The ranges then carry on with slot 12 at
                // bucket 13, leaving no gap.
                if (i < 3)
                    return static_cast<int>(i);
                if (i < 5)
                    return 3;
                if (i < 13)
                    return static_cast<int>(i) - 1;
                return foldByRanges(i, { { 13, 12 }, { 16, 13 }, { 18, 14 } });
            } },
        { VolumeStatsQuery::kTypeFreeExtentSizes, "FreeExtentSize%d", 15, 42,
            [](uint32_t i) {
                if (i < 7)
                    return static_cast<int>(i);
                return foldByRanges(
                    i, { { 7, 7 }, { 9, 8 }, { 11, 9 }, { 12, 10 }, { 14, 11 }, { 16, 12 }, { 17, 13 }, { 19, 14 } });
            } },
    };
    return table;
}

void reportFamily(Dictionary& dictionary, const Family& family)
{
    // The slots are shared by all families, so the sums of the one before must go first.
    gAccumulator.fill(0);
    for (uint32_t i = 0; i < family.buckets; ++i) {
        int slot = family.fold(i);
        gAccumulator[static_cast<size_t>(slot)] += gRecord.values[i];
    }
    // Keys count from 1 and slots from 0. For NameSize, buckets 10 to 50 add up in slot 5 and come
    // out as NameSize6.
    for (int k = 1; k <= family.keys; ++k) {
        std::snprintf(gKeyBuffer, sizeof gKeyBuffer, family.format, k);
        set(dictionary, gKeyBuffer, gAccumulator[static_cast<size_t>(k - 1)]);
    }
}

// The stages in their order; each returns after setting its keys, or sets none when its request fails.
std::vector<std::function<void(Dictionary&)>> stages()
{
    std::vector<std::function<void(Dictionary&)>> list;
    list.push_back([](Dictionary& dictionary) {
        if (requestFileSystemInfo(VolumeStatsQuery::kTypeMetadataExtents) != 0)
            return;
        // The order matters: name i belongs to value i of the record.
        const char* names[] = { "dataExtents", "catalogExtents", "allocationExtents", "attributeExtents" };
        for (int i = 0; i < 4; ++i)
            set(dictionary, names[i], roundToSignificantDigits(gRecord.values[i], 2));
    });
    // Uses values 0, 1 and 3 of the record; value 2 gets no key.
    list.push_back([](Dictionary& dictionary) {
        if (requestFileSystemInfo(VolumeStatsQuery::kTypeMetadataFreeSpace) != 0)
            return;
        set(dictionary, "PercentFreeExtents", gRecord.values[0]);
        set(dictionary, "PercentFreeCatalog", gRecord.values[1]);
        set(dictionary, "PercentFreeAttributes", gRecord.values[3]);
    });
    list.push_back([](Dictionary& dictionary) {
        if (requestFileSystemInfo(VolumeStatsQuery::kTypeProtectionClasses) != 0)
            return;
        for (int k = 1; k <= 6; ++k) {
            std::snprintf(gKeyBuffer, sizeof gKeyBuffer, "FilesClass%d", k);
            set(dictionary, gKeyBuffer, roundToSignificantDigits(gRecord.values[k - 1], 2));
        }
    });
    for (const auto& family : families()) {
        // Capturing by reference is sound because the table in families() is static and outlives
        // the list.
        list.push_back([&family](Dictionary& dictionary) {
            if (requestFileSystemInfo(family.type) == 0)
                reportFamily(dictionary, family);
        });
    }
    return list;
}

}

std::shared_ptr<FileSystemInfoSource> volumeSource()
{
    return std::make_shared<VolumeSource>();
}

void setSource(std::shared_ptr<FileSystemInfoSource> replacement)
{
    std::lock_guard guard(gSourceLock);
    gSource = std::move(replacement);
}

uint64_t roundToSignificantDigits(uint64_t x, unsigned n)
{
    static constexpr uint64_t powers[10]
        = { 1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000 };
    if (x == 0)
        return 0;
    unsigned digits = 0;
    for (uint64_t rest = x; rest; rest /= 10)
        ++digits;
    // A number with fewer than n digits is already exact. One with exactly n digits goes on with a
    // divisor of 1 and comes out unchanged.
    if (digits < n)
        return x;
    unsigned drop = digits - n;
    // The table ends at index 9, so a number that would lose ten or more digits gives 0.
    if (drop > 9)
        return 0;
    uint64_t p = powers[drop];
    uint64_t q = x / p;
    uint64_t r = x % p;
    // Without the test on p, a divisor of 1 would round up each time, since a remainder of 0 is
    // not below 1 / 2. For 1999 with 2 digits, p is 100, q is 19 and r is 99, so q becomes 20 and
    // the result 2000.
    if (p >= 2 && r >= p / 2)
        ++q;
    return q * p;
}

int requestFileSystemInfo(uint32_t type)
{
    gRecord = {};
    gRecord.type = type;
    gRecord.version = 1;
    int result = source()->fileSystemInfo(gRecord, gInterrupted);
    // Logged here, back in ordinary code, after the request that a signal may have ended.
    logSignalIfReceived();
    return result;
}

const VolumeStatsQuery::FileSystemInfoRecord& lastRecord()
{
    return gRecord;
}

bool runFlag()
{
    return gRunFlag.load() == 1;
}

Dictionary collectFileSystemStatistics()
{
    Dictionary dictionary;
    auto volume = source();
    VolumeStatsQuery::AttributeReply reply;
    if (volume->volumeAttributes(kAttributeBits, reply) == 0) {
        uint64_t files = roundToSignificantDigits(reply.fileCount, 3);
        uint64_t directories = roundToSignificantDigits(reply.directoryCount, 3);
        VolumeStatsQuery::Statistics statistics;
        bool sized = false;
        uint64_t metadata = 0;
        uint64_t total = 0;
        uint64_t free = 0;
        // The statistics come first because their block size turns the record's block counts into
        // bytes; if either request fails, the three size figures are left out together.
        if (volume->volumeStatistics(statistics) == 0 && requestFileSystemInfo(VolumeStatsQuery::kTypeMetadata) == 0) {
            uint32_t blocks = 0;
            for (int i = 0; i < 5; ++i)
                blocks += gRecord.values[i];
            // Widened to 64 bits before multiplying, since the byte count can pass 32 bits. 300000
            // blocks of 4096 bytes are 1171 after the shift, which rounds to 1200.
            metadata = roundToSignificantDigits((uint64_t { blocks } * statistics.blockSize) >> 20, 2);
            total = (statistics.totalBlocks * statistics.blockSize) >> 20;
            free = (statistics.freeBlocks * statistics.blockSize) >> 20;
            sized = true;
        }
        // Figures that could not be measured are left out rather than reported as 0.
        set(dictionary, "FilesCount", files);
        set(dictionary, "DirectoriesCount", directories);
        if (sized) {
            set(dictionary, "MetadataMB", metadata);
            set(dictionary, "TotalFreeSize", free);
            set(dictionary, "TotalSize", total);
        }
    }

    // Cleared before the worker starts, or a stop from the previous run would end this run's first
    // histogram request and make the next notice be ignored.
    gStopRequested.store(false);
    gInterrupted.store(false);
    setWorker(false);
    // std::thread throws when no thread can be started; the main figures are already in the
    // dictionary and are still returned.
    try {
        std::thread worker(statisticsThreadMain, &dictionary);
        // The worker writes to a local dictionary, so it has to end before this function returns.
        worker.join();
    } catch (const std::system_error& error) {
        vyra::SystemConsoleLog::logf(
            vyra::LogLevel::Error, kSubsystem, "Unable to start the statistics thread: %s", error.what());
    }
    setWorker(false);
    return dictionary;
}

void statisticsThreadMain(Dictionary* dictionary)
{
    if (!dictionary)
        return;
    setWorker(true, ::pthread_self());
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    // The handler must be in place before watchLockState() registers, because the default action
    // of SIGUSR1 ends the whole process. The flags stay 0, so without SA_RESTART a blocking call
    // can return EINTR.
    action.sa_handler = onUserSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, nullptr);
    // The handler is process-wide but the signal mask belongs to a thread, and a new thread
    // inherits its creator's mask; this unblocks the signal for the worker.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGUSR1);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);

    auto queue = vyra::TaskQueues::createSerial(kWorkQueueLabel);
    if (!queue) {
        setWorker(false);
        return;
    }
    // Set before the watch begins, as watchLockState() may clear it at once and a later store
    // would undo that.
    gRunFlag.store(1);
    watchLockState(queue);
    for (const auto& stage : stages()) {
        // An interrupted stage sets no keys, and this test then ends the loop; keys from earlier
        // stages stay.
        if (gRunFlag.load() != 1)
            break;
        stage(*dictionary);
    }
    if (int token = gNotificationToken.exchange(0))
        vyra::CrossProcessNotify::cancel(token);
    queue.reset();
    // Last: from here on nobody signals this thread.
    setWorker(false);
}

// A run cut short is still reported, with the keys that were set before it stopped.
void runStatisticsActivity(vyra::ServiceIpcActivity& activity)
{
    if (activity.state() != vyra::ServiceIpcActivity::State::Run)
        return;
    Dictionary statistics = collectFileSystemStatistics();
    std::vector<std::pair<std::string, int64_t>> scalars;
    for (const auto& [key, value] : statistics) {
        if (value.isNumber())
            scalars.emplace_back(key, value.toInteger());
    }
    if (auto status = vyra::AggregateCounters::setValuesForScalarKeys(scalars); !status.ok())
        vyra::SystemConsoleLog::log(vyra::LogLevel::Error, kSubsystem, status.error().description());
}

void watchLockState(vyra::TaskQueuePtr queue)
{
    int index = vyra::DeviceInfo::deviceClass() == kDromletDeviceClass ? 1 : 0;
    // Stored before registering, since a notice may arrive as soon as the registration exists.
    gWatchedName.store(index);
    const char* name = kLockStateNotifications[index];
    auto token = vyra::CrossProcessNotify::registerDispatch(name, std::move(queue), onLockStateNotice);
    if (token.ok())
        gNotificationToken.store(*token);
    // Read after registering: an unlock before this point shows up here, and a later one arrives
    // as a notice.
    if (vyra::CrossProcessNotify::state(name) == 0)
        gRunFlag.store(0);
}

void onLockStateNotice(int)
{
    uint64_t state = vyra::CrossProcessNotify::state(kLockStateNotifications[gWatchedName.load()]);
    // The exchange lets just the first unlock notice of a run go on to signal the worker.
    if (state != 0 || gStopRequested.exchange(true))
        return;
    // Cleared before the signal, so the worker finds it at 0 once the interrupted request returns.
    gRunFlag.store(0);
    // Held across the kill: the worker must take the same lock to withdraw its identity, so it
    // cannot end in between.
    std::lock_guard guard(gWorkerLock);
    if (gWorkerKnown)
        ::pthread_kill(gWorker, SIGUSR1);
}

}
