#pragma once

#include "platform/foundation/Result.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vyra {
class ServiceIpcSharedMemory;
}

namespace brindlowd {

constexpr const char* kStateFilePath = "/var/tmp/Brindlow.state";
constexpr const char* kStateFileBadPath = "/var/tmp/Brindlow.state.bad";
constexpr uint32_t kStateFileMagic = 0xF15E5A1E;
constexpr uint32_t kStateFileVersion = 1;
constexpr uint32_t kStateFileCapacity = 131;
constexpr size_t kStateFileSize = 16384;
constexpr int32_t INVALID_PID = -1;
constexpr size_t kProcessNameLength = 32;

enum WatchState : uint32_t { WATCH_IDLE = 0, WATCH_LAUNCHING = 1, WATCH_RUN_LOOP = 2 };

struct state_file_header {
    uint32_t magic;
    uint32_t version;
    uint32_t count;
    uint32_t capacity;
    uint8_t reserved[48];
};
static_assert(sizeof(state_file_header) == 64);

#pragma pack(push, 4)
struct watched_process_entry {
    uint64_t time_base;
    uint8_t reserved0[8];
    double launch_timeout_ms;
    uint32_t watch_state;
    uint32_t beacon;
    uint64_t last_listed_time;
    uint64_t beacon_activity_code;
    uint64_t beacon_activity_extra;
    uint64_t listed_count;
    uint8_t reserved1[24];
    int32_t pid;
    char process_name[kProcessNameLength];
};
#pragma pack(pop)
static_assert(sizeof(watched_process_entry) == 124);
static_assert(offsetof(watched_process_entry, launch_timeout_ms) == 16);
static_assert(offsetof(watched_process_entry, watch_state) == 24);
static_assert(offsetof(watched_process_entry, last_listed_time) == 32);
static_assert(offsetof(watched_process_entry, listed_count) == 56);
static_assert(offsetof(watched_process_entry, pid) == 88);
static_assert(offsetof(watched_process_entry, process_name) == 92);
static_assert(sizeof(state_file_header) + kStateFileCapacity * sizeof(watched_process_entry) <= kStateFileSize);

// The three words a watched app's main run loop writes into the region it hands over at check-in.
struct run_loop_beacon {
    uint64_t last_activity_time;
    uint64_t activity_code;
    uint64_t activity_extra;
};
static_assert(sizeof(run_loop_beacon) == 24);

// Word 1 of a run loop about to wait for events: never a hang.
constexpr uint64_t kBeaconActivityWaiting = 0x20;

// Word 0 with both 32-bit halves all ones: the process has begun to exit. The halves are read one by one, as
// another process writes them at any time.
bool beaconSaysExiting(const volatile run_loop_beacon* beacon);

struct watched_list_node {
    watched_list_node* next;
    uint32_t slot;
};

// The daemon's working table of watched app processes: a file of fixed size mapped shared, rebuilt empty at
// every start, and beside it the watched list naming the slots the hang detector scans.
//
// Slots are plain memory read and written by the main thread and the capture thread without a lock; only the
// list is guarded (by watched_list_lock, a spin lock never held across a blocking call). Each slot's beacon
// mapping belongs to the slot until the capture thread's sweep (releaseStaleBeacons) lets it go. A mapping
// replaced by a new check-in while a capture sequence reads beacons (between beginBeaconReads and
// endBeaconReads) waits for that sweep; otherwise nobody can be reading it and it goes at once, so an app that
// checks in again and again cannot pile mappings up.
class BrindlowStateFile {
public:
    // The log of the list operations depends on the daemon's log level.
    explicit BrindlowStateFile(const std::atomic<int>* logLevel = nullptr);
    ~BrindlowStateFile();
    BrindlowStateFile(const BrindlowStateFile&) = delete;
    BrindlowStateFile& operator=(const BrindlowStateFile&) = delete;

    // Builds the table in a new file beside the state path (created exclusively, no link followed, 0644),
    // maps it and renames it into place, so whatever the path named before is left untouched. Logs and answers
    // the failure the daemon ends on.
    vyra::Status open();

    state_file_header& header() { return *m_header; }
    watched_process_entry& slot(uint32_t index) { return m_entries[index]; }
    uint32_t count() const { return m_header->count; }
    uint32_t capacity() const { return m_header->capacity; }

    // Lookups over slots 0 to count − 1 in index order; the first match, or none.
    std::optional<uint32_t> slotForPid(pid_t pid) const;
    std::optional<uint32_t> slotForName(std::string_view name) const;
    std::optional<uint32_t> firstFreeSlot() const;
    // The slot at index count (zeroed), then count + 1; none once count has reached capacity.
    std::optional<uint32_t> appendSlot();
    static std::string slotName(const watched_process_entry& entry);
    static void setSlotName(watched_process_entry& entry, std::string_view name);

    // The watched list. Each takes the lock itself.
    void pushNode(uint32_t slot);
    bool hasNodeForSlot(uint32_t slot);
    // Pushes a node for the slot unless a node of the list names a slot with the slot's name; true when pushed.
    bool pushNodeUnlessNameListed(uint32_t slot);
    void stopWatchingPid(pid_t pid);
    void unwatchAll();
    size_t nodeCount();
    // The slots of the list, head first.
    std::vector<uint32_t> listedSlots();
    // The same into the caller's array, without allocating (the hang check runs every few hundred ms);
    // answers how many were copied.
    using ListedSlots = std::array<uint32_t, kStateFileCapacity>;
    size_t copyListedSlots(ListedSlots& slots);

    // The slot's beacon as the daemon mapped it; null when it has none.
    const volatile run_loop_beacon* beacon(uint32_t slot) const;
    // Gives the slot this mapping; one it held before goes now, or at the sweep while a sequence reads.
    void setBeacon(uint32_t slot, std::unique_ptr<vyra::ServiceIpcSharedMemory> mapping);
    // The capture thread brackets each sequence's reading of beacons with these; the end runs the sweep.
    void beginBeaconReads();
    void endBeaconReads();
    // Releases the mappings of free slots and every replaced mapping.
    void releaseStaleBeacons();
    // Mappings held, current and replaced (for tests).
    size_t mappingCount() const;

    // Renames the state file aside after an overflow (its mapping stays in use).
    void renameAside();

private:
    // Called with the lock held.
    void unwatchEntryLocked(watched_list_node* node, watched_list_node* previous);
    void lock();
    void unlock();

    const std::atomic<int>* m_logLevel;
    void* m_mapping = nullptr;
    state_file_header* m_header = nullptr;
    watched_process_entry* m_entries = nullptr;

    std::atomic_flag m_watchedListLock = ATOMIC_FLAG_INIT;
    watched_list_node* m_watchedList = nullptr;

    struct Beacons;
    std::unique_ptr<Beacons> m_beacons;
};

}
