/*
 * Shares one memory-mapped file of trace events between processes. The entry points that touch it
 * hold s_lock and reach it through current(), which maps the file on first use and lets go of it
 * when the root changes or the buffer has been retired. Writers register their thread, then claim
 * a ring slot by advancing writeCount; readEvents follows behind with readCount. Enabling retires
 * the old buffer and renames a fully prepared file into place, while disabling retires it and
 * unlinks the file.
 */
#include "platform/system/KernelTraceBuffer.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/TickClock.h"
#include "platform/system/KernelTrace.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vyra {

namespace {

constexpr uint32_t kMagic = 0x5654424b;
// 32 MiB of events at most.
constexpr int kMaxBuffers = 1 << 20;

// The shared file: this header, the thread map, then the ring. Its atomics are shared between processes.
struct SharedHeader {
    // The magic, count and ID are filled in before the file gets its final name and stay fixed
    // afterwards, so they need no atomics.
    uint32_t magic;
    uint32_t bufferCount;
    uint32_t bufferId;
    std::atomic<uint32_t> flags;
    std::atomic<uint32_t> enabled;
    std::atomic<uint32_t> threadCount;
    // Both counters run on without wrapping; the slot is the count modulo bufferCount. With 4
    // buffers, event 6 lands in slot 2.
    std::atomic<uint64_t> writeCount;
    std::atomic<uint64_t> readCount;
    // Pads the 40 bytes above to 64. The ring then starts at 64 + 1024 * 28 = 28736, a multiple of
    // 32, which keeps the events aligned.
    uint8_t reserved[24];
};
static_assert(sizeof(SharedHeader) == 64);
// An atomic that fell back on a lock would keep that lock in one process's memory and could not
// protect a shared file.
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free);

size_t fileSize(uint32_t buffers)
{
    return sizeof(SharedHeader) + KernelTrace::kThreadMapCapacity * sizeof(KernelTrace::ThreadMapEntry)
        + size_t { buffers } * sizeof(KernelTrace::Event);
}

// A plain handle without a destructor: copies share the same address, and the mapping lasts until
// unmap() is called on one of them.
struct Mapping {
    void* base = nullptr;
    size_t length = 0;
    SharedHeader* header() const { return static_cast<SharedHeader*>(base); }
    KernelTrace::ThreadMapEntry* map() const
    {
        return reinterpret_cast<KernelTrace::ThreadMapEntry*>(static_cast<char*>(base) + sizeof(SharedHeader));
    }
    KernelTrace::Event* ring() const
    {
        return reinterpret_cast<KernelTrace::Event*>(
            reinterpret_cast<char*>(map()) + KernelTrace::kThreadMapCapacity * sizeof(KernelTrace::ThreadMapEntry));
    }
    void unmap()
    {
        if (base)
            ::munmap(base, length);
        base = nullptr;
        length = 0;
    }
};

// Guards s_mapping and s_mappedPath among this process's threads only; other processes are
// coordinated through the header's atomics.
std::mutex s_lock;
Mapping s_mapping;
std::filesystem::path s_mappedPath;
// The buffer and thread this thread registered as (a forked child's thread inherits its parent's values).
thread_local uint32_t t_registeredBuffer = 0;
thread_local uint32_t t_registeredThread = 0;

std::filesystem::path bufferPath()
{
    return ContainerPaths::resolve(KernelTrace::kBufferPath);
}

Mapping mapFile(const std::filesystem::path& path)
{
    Mapping mapping;
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return mapping;
    struct stat status;
    // The size is checked before mapping so that the header fields read below lie inside the file.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
        && static_cast<size_t>(status.st_size) >= sizeof(SharedHeader)) {
        size_t length = static_cast<size_t>(status.st_size);
        void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (base != MAP_FAILED) {
            mapping.base = base;
            mapping.length = length;
            auto* header = mapping.header();
            // The exact length match keeps every index modulo bufferCount inside the mapping, and
            // refusing a zero count avoids a division by zero there.
            if (header->magic != kMagic || header->bufferCount == 0 || fileSize(header->bufferCount) != length)
                mapping.unmap();
        }
    }
    ::close(fd);
    return mapping;
}

// The buffer of the current root, mapped (s_lock held); null when there is none.
SharedHeader* current()
{
    auto path = bufferPath();
    // A mapping outlives the rename or unlink of its file, so the cleared flag is how this process
    // learns that its buffer was replaced or removed.
    if (s_mapping.base
        && (s_mappedPath != path || !(s_mapping.header()->flags.load() & KernelTrace::kBufferInitialised)))
        s_mapping.unmap();
    if (!s_mapping.base) {
        s_mapping = mapFile(path);
        s_mappedPath = path;
        if (s_mapping.base && !(s_mapping.header()->flags.load() & KernelTrace::kBufferInitialised))
            s_mapping.unmap();
    }
    return s_mapping.base ? s_mapping.header() : nullptr;
}

// Marks the buffer of the current root as gone, so every process lets go of its mapping.
void retireCurrent()
{
    // Maps the file afresh because s_mapping may be empty or belong to another root.
    Mapping old = mapFile(bufferPath());
    if (old.base) {
        old.header()->enabled.store(0);
        old.header()->flags.store(0);
        old.unmap();
    }
    s_mapping.unmap();
}

void registerThread(const Mapping& mapping, uint32_t thread)
{
    auto* header = mapping.header();
    // Buffer IDs are odd, so the initial 0 never matches. After a fork the buffer still matches
    // but the thread ID differs, and the child registers itself.
    if (t_registeredBuffer == header->bufferId && t_registeredThread == thread)
        return;
    // Remembered even if the map turns out to be full, so the thread does not retry on every
    // event.
    t_registeredBuffer = header->bufferId;
    t_registeredThread = thread;
    // The atomic increment gives each registering thread its own entry, across processes too.
    uint32_t index = header->threadCount.fetch_add(1);
    if (index >= KernelTrace::kThreadMapCapacity) {
        header->threadCount.store(KernelTrace::kThreadMapCapacity);
        return;
    }
    KernelTrace::ThreadMapEntry& entry = mapping.map()[index];
    entry.thread = thread;
    std::ifstream comm("/proc/self/task/" + std::to_string(thread) + "/comm");
    std::string command;
    std::getline(comm, command);
    std::memset(entry.command, 0, sizeof entry.command);
    // Copies at most 19 bytes, leaving the last one as the terminator; an unreadable comm file
    // gives an empty name.
    std::memcpy(entry.command, command.data(), std::min(command.size(), sizeof entry.command - 1));
    // Set last, with release order, so the thread and name are written before the entry counts as
    // filled; readThreadMap skips entries still at 0.
    __atomic_store_n(&entry.valid, 1u, __ATOMIC_RELEASE);
}

}

void recordInSystemBuffer(uint32_t code, uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4)
{
    std::lock_guard guard(s_lock);
    SharedHeader* header = current();
    if (!header || !header->enabled.load())
        return;
    auto thread = static_cast<uint32_t>(::syscall(SYS_gettid));
    registerThread(s_mapping, thread);
    uint64_t index = header->writeCount.fetch_add(1);
    // With 1000 buffers, indexes 0 to 999 fill the ring; index 1000 reuses slot 0 and marks the
    // buffer as wrapped.
    if (index >= header->bufferCount)
        header->flags.fetch_or(KernelTrace::kBufferWrapped);
    KernelTrace::Event& event = s_mapping.ring()[index % header->bufferCount];
    int cpu = ::sched_getcpu();
    // The tick count loses its top 8 bits to make room for the CPU: CPU 3 adds 3 << 56. If the CPU
    // cannot be told, 0 is stored.
    event.timestamp = (TickClock::now() & ((uint64_t { 1 } << 56) - 1)) | (uint64_t(cpu < 0 ? 0 : cpu & 0xff) << 56);
    event.arguments[0] = static_cast<uint32_t>(a1);
    event.arguments[1] = static_cast<uint32_t>(a2);
    event.arguments[2] = static_cast<uint32_t>(a3);
    event.arguments[3] = static_cast<uint32_t>(a4);
    event.thread = thread;
    event.debugId = code;
}

int KernelTrace::bufferInfo(BufferInfo& info)
{
    std::lock_guard guard(s_lock);
    // Having no buffer is not an error here: the caller gets the defaults, with loggingOff at 1,
    // and the answer 0.
    info = {};
    SharedHeader* header = current();
    if (!header)
        return 0;
    info.bufferCount = static_cast<int32_t>(header->bufferCount);
    info.loggingOff = header->enabled.load() ? 0 : 1;
    info.flags = static_cast<int32_t>(header->flags.load());
    // The count can briefly exceed the map while a thread finds it full, hence the clamp.
    info.threadCount = static_cast<int32_t>(std::min(header->threadCount.load(), kThreadMapCapacity));
    info.bufferId = static_cast<int32_t>(header->bufferId);
    return 0;
}

int KernelTrace::readThreadMap(void* buffer, size_t& bytes)
{
    std::lock_guard guard(s_lock);
    SharedHeader* header = current();
    if (!header) {
        bytes = 0;
        return EINVAL;
    }
    uint32_t count = std::min(header->threadCount.load(), kThreadMapCapacity);
    size_t copied = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    // Only whole entries are copied: room for 60 bytes takes two entries, and `bytes` becomes 56.
    for (uint32_t i = 0; i < count && copied + sizeof(ThreadMapEntry) <= bytes; ++i) {
        ThreadMapEntry entry = s_mapping.map()[i];
        if (!__atomic_load_n(&s_mapping.map()[i].valid, __ATOMIC_ACQUIRE))
            continue;
        std::memcpy(out + copied, &entry, sizeof entry);
        copied += sizeof entry;
    }
    bytes = copied;
    return 0;
}

int KernelTrace::setTracingEnabled(bool enabled)
{
    std::lock_guard guard(s_lock);
    SharedHeader* header = current();
    if (!header)
        return EINVAL;
    header->enabled.store(enabled ? 1 : 0);
    return 0;
}

int KernelTrace::readEvents(void* buffer, size_t room, size_t& count)
{
    std::lock_guard guard(s_lock);
    count = 0;
    SharedHeader* header = current();
    if (!header)
        return EINVAL;
    uint64_t written = header->writeCount.load();
    uint64_t read = header->readCount.load();
    // Skips events the ring has already overwritten. With 1000 buffers, 2500 written and 1200
    // read, 1300 are outstanding, so reading resumes at 1500.
    if (written - read > header->bufferCount)
        read = written - header->bufferCount;
    uint64_t available = written - read;
    size_t fits = room / sizeof(Event);
    size_t n = static_cast<size_t>(std::min<uint64_t>(available, fits));
    auto* out = static_cast<Event*>(buffer);
    for (size_t i = 0; i < n; ++i)
        std::memcpy(&out[i], &s_mapping.ring()[(read + i) % header->bufferCount], sizeof(Event));
    // Consumes what was copied along with any skipped events; those that did not fit in `room`
    // stay for the next call.
    header->readCount.store(read + n);
    count = n;
    return 0;
}

int KernelTrace::enableBackgroundTracing(int buffers)
{
    if (buffers <= 0 || buffers > kMaxBuffers)
        return EINVAL;
    std::lock_guard guard(s_lock);
    auto path = bufferPath();
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // Done before the replacement exists, so processes holding the old mapping drop it. If a later
    // step fails, the old buffer stays retired.
    retireCurrent();
    auto temporary = path;
    temporary += ".new-" + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    size_t length = fileSize(static_cast<uint32_t>(buffers));
    // Extending the file fills it with zeros, which is the starting state of the counters and the
    // map's valid flags.
    int result = ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno;
    void* base = result == 0 ? ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (base == MAP_FAILED) {
        result = result ? result : errno;
        ::unlink(temporary.c_str());
        return result;
    }
    auto* header = static_cast<SharedHeader*>(base);
    header->magic = kMagic;
    header->bufferCount = static_cast<uint32_t>(buffers);
    // The low bit keeps the ID from being 0, the value that means a thread has not registered.
    header->bufferId = static_cast<uint32_t>(TickClock::now() ^ (uint64_t(::getpid()) << 16)) | 1u;
    header->enabled.store(1);
    header->flags.store(kBufferInitialised);
    ::munmap(base, length);
    // The rename is atomic, so a process opening the path never meets a half-prepared header. This
    // process maps the new file on its next current() call.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        result = errno;
        ::unlink(temporary.c_str());
        return result;
    }
    return 0;
}

int KernelTrace::disableBackgroundTracing()
{
    std::lock_guard guard(s_lock);
    retireCurrent();
    // A file that is already gone counts as success, so disabling twice answers 0.
    if (::unlink(bufferPath().c_str()) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

}
