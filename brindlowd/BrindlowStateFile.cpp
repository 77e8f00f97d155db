/*
 * Keeps the table of watched processes in a shared file mapping, with a linked list of slots and a
 * set of beacon mappings beside it in private memory. open() must succeed before any slot is used,
 * as the header and entry pointers are null until then. A slot is appended or reused, given a name
 * and pid, then listed. Unwatching frees the slot but leaves its beacon, which a later sweep
 * unmaps. The spin lock guards the list, and a separate mutex guards the beacon mappings.
 */
#include "brindlowd/BrindlowStateFile.h"

#include "brindlowd/BrindlowLog.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/runtime/ServiceIpcSharedMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brindlowd {

using vyra::ContainerPaths;
using vyra::Error;
using vyra::ServiceIpcSharedMemory;
using vyra::Status;

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

Error stateFileError(std::string description)
{
    return Error::withDescription("brindlowd", 1, std::move(description));
}

}

bool beaconSaysExiting(const volatile run_loop_beacon* beacon)
{
    const volatile uint32_t* halves = reinterpret_cast<const volatile uint32_t*>(&beacon->last_activity_time);
    uint32_t low = halves[0];
    uint32_t high = halves[1];
    // Both halves must be all ones: a low half of ones with a high half of 0 gives
    // 0x00000000FFFFFFFF and does not match.
    return ((static_cast<uint64_t>(high) << 32) | low) == ((static_cast<uint64_t>(kAllOnes) << 32) | kAllOnes);
}

// The mutex covers all three members below it. Mappings in `replaced` no longer belong to a slot
// but may still be read by a running capture sequence.
struct BrindlowStateFile::Beacons {
    std::mutex mutex;
    std::array<std::unique_ptr<ServiceIpcSharedMemory>, kStateFileCapacity> current;
    std::vector<std::unique_ptr<ServiceIpcSharedMemory>> replaced;
    int readers = 0;
};

BrindlowStateFile::BrindlowStateFile(const std::atomic<int>* logLevel)
    : m_logLevel(logLevel)
    , m_beacons(std::make_unique<Beacons>())
{
}

BrindlowStateFile::~BrindlowStateFile()
{
    // Nodes are freed without resetting their entries, since the table itself is unmapped just
    // below.
    lock();
    while (m_watchedList) {
        auto* next = m_watchedList->next;
        delete m_watchedList;
        m_watchedList = next;
    }
    unlock();
    m_beacons.reset();
    if (m_mapping)
        ::munmap(m_mapping, kStateFileSize);
}

Status BrindlowStateFile::open()
{
    std::string statePath = ContainerPaths::resolve(kStateFilePath).string();
    auto folder = ContainerPaths::resolve(kStateFilePath).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A new file of our own: O_EXCL refuses whatever already sits at the name, a link included.
    std::string temporary = statePath + ".XXXXXX";
    // mkostemp writes the chosen name into `temporary`, which the later unlink and rename calls
    // rely on. It creates the file with mode 0600, hence the fchmod.
    vyra::FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0 || ::fchmod(fd.get(), 0644) < 0) {
        // Saved at once, because the calls that follow may change errno.
        int err = errno;
        brindlowLog("Error creating file %s - %s", statePath.c_str(), std::strerror(err));
        if (fd.get() >= 0)
            ::unlink(temporary.c_str());
        return stateFileError("cannot create the state file");
    }
    static const char zeros[kStateFileSize] = {};
    size_t written = 0;
    // The file must reach its full size before it is used through the mapping, as touching a
    // mapped page beyond the end of a file raises SIGBUS. A short write continues where it
    // stopped: after 4096 bytes, 12288 remain.
    while (written < kStateFileSize) {
        ssize_t n = ::pwrite(fd.get(), zeros + written, kStateFileSize - written, static_cast<off_t>(written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so it is reported as a full disk.
            int err = n < 0 ? errno : ENOSPC;
            brindlowLog("Error creating file %s - %s", statePath.c_str(), std::strerror(err));
            ::unlink(temporary.c_str());
            return stateFileError("cannot write the state file");
        }
        written += static_cast<size_t>(n);
    }
    // The mapping belongs to the file, not to its descriptor or name, so it outlives both the
    // close on return and the rename.
    void* mapping = ::mmap(nullptr, kStateFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (mapping == MAP_FAILED) {
        brindlowLog("Error mmaping file: %s", std::strerror(errno));
        ::unlink(temporary.c_str());
        return stateFileError("cannot map the state file");
    }
    // The rename replaces a link at the name, never what it points to.
    if (::rename(temporary.c_str(), statePath.c_str()) < 0) {
        brindlowLog("Error creating file %s - %s", statePath.c_str(), std::strerror(errno));
        ::munmap(mapping, kStateFileSize);
        ::unlink(temporary.c_str());
        return stateFileError("cannot put the state file in place");
    }
    // The members are set only after the last step that can fail, so a failed open leaves nothing
    // for the destructor to unmap.
    m_mapping = mapping;
    m_header = static_cast<state_file_header*>(mapping);
    m_entries = reinterpret_cast<watched_process_entry*>(static_cast<char*>(mapping) + sizeof(state_file_header));

    // The zeros written above do not match the magic, so a new file gets its header here.
    if (m_header->magic != kStateFileMagic || m_header->version != kStateFileVersion) {
        brindlowLog("Re-initialize state file contents.");
        std::memset(mapping, 0, kStateFileSize);
        m_header->magic = kStateFileMagic;
        m_header->version = kStateFileVersion;
        m_header->count = 0;
        m_header->capacity = kStateFileCapacity;
    }
    // Zeroed entries hold pid 0; a free slot is recognised by INVALID_PID, so each one is marked.
    for (uint32_t i = 0; i < m_header->capacity; ++i)
        m_entries[i].pid = INVALID_PID;
    brindlowLog("State file set up complete.");
    return Status::success();
}

std::optional<uint32_t> BrindlowStateFile::slotForPid(pid_t pid) const
{
    for (uint32_t i = 0; i < m_header->count; ++i) {
        if (m_entries[i].pid == pid)
            return i;
    }
    return std::nullopt;
}

std::optional<uint32_t> BrindlowStateFile::slotForName(std::string_view name) const
{
    // Cut and padded as setSlotName does it, so a name longer than 32 bytes still finds its stored
    // prefix. An unwatched slot keeps its name and is found too.
    char padded[kProcessNameLength] = {};
    std::memcpy(padded, name.data(), std::min(name.size(), kProcessNameLength));
    for (uint32_t i = 0; i < m_header->count; ++i) {
        if (std::strncmp(m_entries[i].process_name, padded, kProcessNameLength) == 0)
            return i;
    }
    return std::nullopt;
}

std::optional<uint32_t> BrindlowStateFile::firstFreeSlot() const
{
    // Finds only freed slots below count. When there is none, a new one has to come from
    // appendSlot.
    return slotForPid(INVALID_PID);
}

std::optional<uint32_t> BrindlowStateFile::appendSlot()
{
    // The second test holds whatever the mapped header says, and keeps each index within the
    // beacon array, whose last is 130.
    if (m_header->count >= m_header->capacity || m_header->count >= kStateFileCapacity)
        return std::nullopt;
    uint32_t index = m_header->count;
    std::memset(&m_entries[index], 0, sizeof(watched_process_entry));
    // The slot is marked free before count takes it in, so a lookup never sees it with pid 0.
    m_entries[index].pid = INVALID_PID;
    m_header->count = index + 1;
    return index;
}

std::string BrindlowStateFile::slotName(const watched_process_entry& entry)
{
    // A name of exactly 32 bytes has no terminator, so its length is bounded.
    return std::string(entry.process_name, strnlen(entry.process_name, kProcessNameLength));
}

void BrindlowStateFile::setSlotName(watched_process_entry& entry, std::string_view name)
{
    std::memset(entry.process_name, 0, kProcessNameLength);
    std::memcpy(entry.process_name, name.data(), std::min(name.size(), kProcessNameLength));
}

void BrindlowStateFile::lock()
{
    // The acquire here pairs with the release in unlock(), so each holder sees the list as the
    // previous one left it.
    while (m_watchedListLock.test_and_set(std::memory_order_acquire)) { }
}

void BrindlowStateFile::unlock()
{
    m_watchedListLock.clear(std::memory_order_release);
}

void BrindlowStateFile::pushNode(uint32_t slot)
{
    // Adds a node even if the slot is already listed; pushNodeUnlessNameListed is the one that
    // checks.
    auto* node = new watched_list_node { nullptr, slot };
    lock();
    node->next = m_watchedList;
    m_watchedList = node;
    unlock();
}

bool BrindlowStateFile::hasNodeForSlot(uint32_t slot)
{
    lock();
    bool found = false;
    for (auto* node = m_watchedList; node && !found; node = node->next)
        found = node->slot == slot;
    unlock();
    return found;
}

bool BrindlowStateFile::pushNodeUnlessNameListed(uint32_t slot)
{
    const char* name = m_entries[slot].process_name;
    // Allocated before the lock is taken, so the lock never waits on the allocator.
    auto* node = new watched_list_node { nullptr, slot };
    lock();
    bool listed = false;
    // Names are compared, not slot numbers, so two slots of one name cannot both be listed this
    // way. Search and push share one hold of the lock, so no other push comes between.
    for (auto* other = m_watchedList; other && !listed; other = other->next)
        listed = std::strncmp(m_entries[other->slot].process_name, name, kProcessNameLength) == 0;
    if (!listed) {
        node->next = m_watchedList;
        m_watchedList = node;
    }
    unlock();
    if (listed)
        delete node;
    return !listed;
}

void BrindlowStateFile::unwatchEntryLocked(watched_list_node* node, watched_list_node* previous)
{
    auto& entry = m_entries[node->slot];
    // Logged before the pid is cleared, so that the line shows the process that was watched.
    brindlowLogAt(m_logLevel, 1, "No longer watching process %s(%d)", slotName(entry).c_str(), entry.pid);
    // Frees the slot for firstFreeSlot. The beacon token is left set, because releaseStaleBeacons
    // looks for a free slot with a token to find mappings to drop.
    entry.pid = INVALID_PID;
    entry.watch_state = WATCH_IDLE;
    // A null `previous` means the node is the head, so the head pointer itself moves on.
    if (previous)
        previous->next = node->next;
    else
        m_watchedList = node->next;
    delete node;
}

void BrindlowStateFile::stopWatchingPid(pid_t pid)
{
    lock();
    watched_list_node* previous = nullptr;
    for (auto* node = m_watchedList; node; previous = node, node = node->next) {
        if (m_entries[node->slot].pid == pid) {
            unwatchEntryLocked(node, previous);
            // The node has been deleted, so the loop must not step on through it.
            break;
        }
    }
    unlock();
}

void BrindlowStateFile::unwatchAll()
{
    lock();
    while (m_watchedList)
        unwatchEntryLocked(m_watchedList, nullptr);
    unlock();
}

size_t BrindlowStateFile::nodeCount()
{
    return listedSlots().size();
}

std::vector<uint32_t> BrindlowStateFile::listedSlots()
{
    ListedSlots copy;
    size_t count = copyListedSlots(copy);
    return std::vector<uint32_t>(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(count));
}

size_t BrindlowStateFile::copyListedSlots(ListedSlots& slots)
{
    size_t count = 0;
    lock();
    // The size bound keeps the copy inside the array even if the list holds more nodes than there
    // are slots.
    for (auto* node = m_watchedList; node && count < slots.size(); node = node->next)
        slots[count++] = node->slot;
    unlock();
    return count;
}

const volatile run_loop_beacon* BrindlowStateFile::beacon(uint32_t slot) const
{
    // The mutex covers the lookup only. The pointer should be read between beginBeaconReads and
    // endBeaconReads, since outside them setBeacon may release the mapping at once.
    std::lock_guard guard(m_beacons->mutex);
    const auto& mapping = m_beacons->current[slot];
    return mapping ? static_cast<const volatile run_loop_beacon*>(mapping->address()) : nullptr;
}

void BrindlowStateFile::setBeacon(uint32_t slot, std::unique_ptr<ServiceIpcSharedMemory> mapping)
{
    auto address = reinterpret_cast<uintptr_t>(mapping->address());
    // Declared outside the locked block, so the old mapping is destroyed after the mutex is
    // released.
    std::unique_ptr<ServiceIpcSharedMemory> old;
    {
        std::lock_guard guard(m_beacons->mutex);
        auto& current = m_beacons->current[slot];
        // While the capture thread reads beacons the old one goes at its sweep, whole.
        if (current && m_beacons->readers > 0)
            m_beacons->replaced.push_back(std::move(current));
        else
            old = std::move(current);
        current = std::move(mapping);
        uint32_t token = static_cast<uint32_t>(address);
        // The token is the low half of the address, and nonzero means the slot has a beacon. An
        // address such as 0x7F0100000000 has a low half of 0 and is stored as 1.
        m_entries[slot].beacon = token ? token : 1;
    }
}

void BrindlowStateFile::beginBeaconReads()
{
    std::lock_guard guard(m_beacons->mutex);
    ++m_beacons->readers;
}

void BrindlowStateFile::endBeaconReads()
{
    {
        std::lock_guard guard(m_beacons->mutex);
        if (m_beacons->readers > 0)
            --m_beacons->readers;
    }
    // Called after the guard's block has ended, because the sweep takes the same mutex, which is
    // not recursive.
    releaseStaleBeacons();
}

void BrindlowStateFile::releaseStaleBeacons()
{
    // Collects the mappings under the mutex and destroys them on return, after the guard is gone.
    std::vector<std::unique_ptr<ServiceIpcSharedMemory>> released;
    {
        std::lock_guard guard(m_beacons->mutex);
        released = std::move(m_beacons->replaced);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly.
        m_beacons->replaced.clear();
        for (uint32_t i = 0; i < m_header->count; ++i) {
            // Passes over slots still in use and free slots without a token.
            if (m_entries[i].pid != INVALID_PID || !m_entries[i].beacon)
                continue;
            released.push_back(std::move(m_beacons->current[i]));
            m_entries[i].beacon = 0;
        }
    }
}

size_t BrindlowStateFile::mappingCount() const
{
    std::lock_guard guard(m_beacons->mutex);
    size_t count = m_beacons->replaced.size();
    for (const auto& mapping : m_beacons->current)
        count += mapping ? 1 : 0;
    return count;
}

void BrindlowStateFile::renameAside()
{
    // The rename replaces an earlier set-aside file, so at most one is kept.
    auto statePath = ContainerPaths::resolve(kStateFilePath);
    auto badPath = ContainerPaths::resolve(kStateFileBadPath);
    ::rename(statePath.c_str(), badPath.c_str());
}

}
