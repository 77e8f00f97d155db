/*
 * Builds a binary snapshot of running processes from /proc and, for chosen processes, from a
 * ptrace stop and a libdwfl stack walk. capture gathers one process at a time into Task and Thread
 * values and gives them to StackSnapshotWriter, which lays each out as a fixed part followed by
 * its variable lists. A task record goes before its thread records, since a thread record holds no
 * process ID. The writer keeps its own bytes, and the caller's buffer is filled only when
 * everything fitted. memoryStatusControl works apart from this and reports memory pressure or a
 * priority list.
 */
#include "platform/system/KernelStackSnapshot.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/TickClock.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/system/AppStateService.h"
#include "platform/system/SymbolResolver.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vyra {

namespace {

constexpr const char* kLogSubsystem = "KernelStackSnapshot";
constexpr size_t kMaxUserFrames = 256;
constexpr int kBandsTop = 20;

// Writes into the fixed part of a record, in the machine's byte order. The value's type sets the
// field's width, hence the casts at the calls, and the whole field must lie within the record.
// memcpy is used because some offsets, such as 117 and 289, are not aligned.
template <typename T> void put(std::string& record, size_t offset, T value)
{
    std::memcpy(record.data() + offset, &value, sizeof value);
}

template <typename T> void push(std::string& record, T value)
{
    record.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A small /proc file whole (they are read in one go, as the kernel makes them at open).
bool readProcFile(const char* path, std::string& text)
{
    // If the open fails, text keeps what it held before, and after a read error it holds only a
    // part; callers that reuse one string must go by the result.
    FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    text.clear();
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text.append(buffer, static_cast<size_t>(n));
    }
}

// Lists process or thread IDs in rising order, as readdir promises none. Names that are not wholly
// a positive number are dropped, such as "self" or "12a", and a folder that cannot be opened gives
// an empty list.
std::vector<pid_t> numericEntries(const char* path)
{
    std::vector<pid_t> ids;
    DIR* dir = ::opendir(path);
    if (!dir)
        return ids;
    while (dirent* entry = ::readdir(dir)) {
        pid_t id = 0;
        const char* name = entry->d_name;
        auto [end, error] = std::from_chars(name, name + std::strlen(name), id);
        if (error == std::errc() && *end == '\0' && id > 0)
            ids.push_back(id);
    }
    ::closedir(dir);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The fields of a stat line after its name (the name may hold anything, so they follow its last ')').
struct StatFields {
    char state = '?';
    uint64_t minorFaults = 0;
    uint64_t majorFaults = 0;
    uint64_t userClock = 0;
    uint64_t systemClock = 0;
    int64_t priority = 0;
    int64_t nice = 0;
    int64_t residentPages = 0;
    std::string name;
};

bool parseStat(const std::string& text, StatFields& fields)
{
    // For "7 (a) b) S 1 ..." the first '(' and the last ')' give the name "a) b", and the words
    // start two characters after that ')', at S. The length test keeps this step inside the text.
    auto open = text.find('(');
    auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= text.size())
        return false;
    fields.name = text.substr(open + 1, close - open - 1);
    std::vector<std::string_view> words;
    std::string_view rest(text);
    rest.remove_prefix(close + 2);
    while (!rest.empty()) {
        auto space = rest.find(' ');
        words.push_back(rest.substr(0, space));
        if (space == std::string_view::npos)
            break;
        rest.remove_prefix(space + 1);
    }
    // Field 3 of stat is words[0].
    if (words.size() < 22 || words[0].empty())
        return false;
    auto number = [&](size_t field, auto& out) {
        auto word = words[field - 3];
        std::from_chars(word.data(), word.data() + word.size(), out);
    };
    fields.state = words[0][0];
    number(10, fields.minorFaults);
    number(12, fields.majorFaults);
    number(14, fields.userClock);
    number(15, fields.systemClock);
    number(18, fields.priority);
    number(19, fields.nice);
    number(24, fields.residentPages);
    return true;
}

uint64_t clockToTicks(uint64_t clock)
{
    // At 100 clocks per second each clock is 10,000,000 ns, so 250 clocks become the ticks of 2.5
    // s. The rate is asked for once; the floor of 1 keeps a failed sysconf from giving a zero or
    // negative divisor.
    static const long perSecond = std::max(1L, ::sysconf(_SC_CLK_TCK));
    return TickClock::nanosecondsToTicks(clock * (1'000'000'000ULL / static_cast<uint64_t>(perSecond)));
}

int32_t threadState(char state)
{
    using K = KernelStackSnapshot;
    switch (state) {
    case 'R':
        return K::kThreadRunning;
    case 'S':
        return K::kThreadWaiting;
    case 'D':
        return K::kThreadWaiting | K::kThreadUninterruptible;
    case 'T':
    case 't':
        return K::kThreadSuspended;
    case 'Z':
    case 'X':
        return K::kThreadTerminating;
    case 'I':
        return K::kThreadWaiting | K::kThreadIdle;
    default:
        return 0;
    }
}

// The QoS class a thread's nice value stands for: interactive above normal, background well below it.
int8_t qosForNice(int64_t nice)
{
    if (nice < 0)
        return 6;
    if (nice == 0)
        return 4;
    if (nice < 10)
        return 3;
    return nice < 19 ? 2 : 1;
}

// The same libraries are mapped by most processes: their UUIDs are kept by the device, inode and path the maps
// name, so a snapshot opens each object once rather than once per process.
std::optional<SymbolResolver::Uuid> cachedObjectUuid(const std::string& identity, const std::string& path)
{
    static std::mutex mutex;
    static std::map<std::string, std::optional<SymbolResolver::Uuid>> known;
    {
        // The lock is not held while the file is read, so two threads may read the same object at
        // once; both then store their result. A missing UUID is stored too, so later calls do not
        // try that file again.
        std::lock_guard guard(mutex);
        auto found = known.find(identity);
        if (found != known.end())
            return found->second;
    }
    auto uuid = SymbolResolver::objectUuid(path);
    std::lock_guard guard(mutex);
    known[identity] = uuid;
    return uuid;
}

// Each image's load address (where its mapping at file offset 0 starts) and UUID, in order of first mapping;
// only files with code mapped (ELF objects with an executable mapping) count.
std::vector<StackSnapshotWriter::Image> imagesOf(pid_t pid)
{
    std::vector<StackSnapshotWriter::Image> images;
    std::string text;
    std::string path = "/proc/" + std::to_string(pid) + "/maps";
    if (!readProcFile(path.c_str(), text))
        return images;
    // Gathered over all lines of one file, since the line with offset 0 and the executable one
    // often differ: an r--p line at offset 0 gives the load address, a later r-xp line sets
    // executable.
    struct Object {
        uint64_t loadAddress = 0;
        bool haveLoad = false;
        bool executable = false;
        size_t order = 0;
        // "<device> <inode> <path>", as the maps line tells them.
        std::string identity;
    };
    std::map<std::string, Object> objects;
    size_t order = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        auto slash = line.find('/');
        if (slash == std::string_view::npos)
            continue;
        std::string file(line.substr(slash));
        uint64_t low = 0;
        uint64_t offset = 0;
        auto dash = line.find('-');
        std::from_chars(line.data(), line.data() + dash, low, 16);
        auto perms = line.find(' ');
        if (perms == std::string_view::npos || perms + 5 >= line.size())
            continue;
        // After the first space come four permission letters, a space and the offset: in
        // "1000-2000 r-xp 00003000 08:01 42 /lib/a" the space is at 9, the x at 12 and the offset
        // at 15. The identity is what follows the offset, "08:01 42 /lib/a".
        bool executable = line[perms + 3] == 'x';
        auto offsetStart = perms + 6;
        auto parsed = std::from_chars(line.data() + offsetStart, line.data() + line.size(), offset, 16);
        auto [entry, inserted] = objects.try_emplace(file);
        if (inserted) {
            entry->second.order = order++;
            size_t identityStart = static_cast<size_t>(parsed.ptr - line.data()) + 1;
            if (identityStart < line.size())
                entry->second.identity = std::string(line.substr(identityStart));
        }
        if (offset == 0 && !entry->second.haveLoad) {
            entry->second.loadAddress = low;
            entry->second.haveLoad = true;
        }
        entry->second.executable = entry->second.executable || executable;
    }
    // The map is sorted by path, so the order of first mapping is restored here. The pointers to
    // its keys stay valid because nothing is added to the map after this; the lookup below finds
    // keys that exist.
    std::vector<std::pair<size_t, const std::string*>> ordered;
    for (const auto& [file, object] : objects) {
        if (object.executable && object.haveLoad)
            ordered.emplace_back(object.order, &file);
    }
    std::sort(ordered.begin(), ordered.end());
    for (const auto& [position, file] : ordered) {
        (void)position;
        // The kernel adds this to the path of a file unlinked since it was mapped; the path then
        // no longer leads to the mapped object.
        std::string suffix = " (deleted)";
        if (file->size() > suffix.size() && file->compare(file->size() - suffix.size(), suffix.size(), suffix) == 0)
            continue;
        const auto& object = objects[*file];
        auto uuid = cachedObjectUuid(object.identity, *file);
        if (!uuid)
            continue;
        images.push_back({ object.loadAddress, *uuid });
    }
    return images;
}

// Holds the threads of one process stopped under ptrace, and lets them go on with the object.
class StoppedThreads {
public:
    explicit StoppedThreads(pid_t pid)
    {
        std::string path = "/proc/" + std::to_string(pid) + "/task";
        for (pid_t tid : numericEntries(path.c_str())) {
            if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
                m_why = "seize " + std::to_string(tid) + ": " + std::strerror(errno);
                continue;
            }
            Held held { tid, 0 };
            if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) {
                m_why = "interrupt " + std::to_string(tid) + ": " + std::strerror(errno);
                m_held.push_back(held);
                continue;
            }
            // The interrupt only asks for the stop, so it has to be waited for before the stack
            // can be read. __WALL makes the wait cover threads, which do not report by SIGCHLD as
            // plain children do.
            int status = 0;
            pid_t waited;
            do {
                waited = ::waitpid(tid, &status, __WALL);
            } while (waited < 0 && errno == EINTR);
            // An interrupt stop carries PTRACE_EVENT_STOP from bit 16 up; a stop for a signal does
            // not, and WSTOPSIG then names that signal.
            if (waited == tid && WIFSTOPPED(status)) {
                // A signal that was on its way is handed back at detach, so the process still gets it.
                if ((status >> 16) != PTRACE_EVENT_STOP)
                    held.pendingSignal = WSTOPSIG(status);
                held.stopped = true;
            }
            m_held.push_back(held);
        }
    }
    // Must run on the thread that made the object, because ptrace takes requests for a stopped
    // thread only from the thread tracing it.
    ~StoppedThreads()
    {
        for (const auto& held : m_held)
            ::ptrace(
                PTRACE_DETACH, held.tid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(held.pendingSignal)));
    }
    StoppedThreads(const StoppedThreads&) = delete;
    StoppedThreads& operator=(const StoppedThreads&) = delete;

    bool allStopped() const
    {
        // An empty list counts as not stopped, as with a process that is gone; all_of alone would
        // say true.
        return !m_held.empty() && std::all_of(m_held.begin(), m_held.end(), [](const Held& h) { return h.stopped; });
    }
    const std::string& why() const { return m_why; }

private:
    struct Held {
        pid_t tid;
        int pendingSignal;
        bool stopped = false;
    };
    std::vector<Held> m_held;
    std::string m_why;
};

using FramesByThread = std::map<pid_t, std::vector<StackSnapshotWriter::Frame>>;

// libdwfl calls this for each frame, from the innermost outwards. Aborting ends that thread's walk
// but keeps what is already in the list. The frame address is stored as 0, since only the program
// counter is asked for.
int collectFrame(Dwfl_Frame* state, void* argument)
{
    auto* frames = static_cast<std::vector<StackSnapshotWriter::Frame>*>(argument);
    Dwarf_Addr pc = 0;
    bool activation = false;
    if (!dwfl_frame_pc(state, &pc, &activation))
        return DWARF_CB_ABORT;
    frames->push_back({ pc, 0 });
    return frames->size() >= kMaxUserFrames ? DWARF_CB_ABORT : DWARF_CB_OK;
}

// The user frames of every thread of `pid`, or none (logged) when it cannot be traced.
FramesByThread userFramesOf(pid_t pid)
{
    FramesByThread frames;
    // Declared before the Dwfl work so that the threads stay stopped until after dwfl_end and go
    // on when the function returns.
    StoppedThreads stopped(pid);
    if (!stopped.allStopped()) {
        SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem, "no user frames for %d: %s", static_cast<int>(pid),
            stopped.why().empty() ? "not stopped" : stopped.why().c_str());
        return frames;
    }
    // Static because the Dwfl keeps a pointer to the callbacks, and they keep one to this path.
    static char* debuginfoPath = nullptr;
    static const Dwfl_Callbacks callbacks = {
        dwfl_linux_proc_find_elf,
        dwfl_standard_find_debuginfo,
        nullptr,
        &debuginfoPath,
    };
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (!dwfl)
        return frames;
    int reported = dwfl_linux_proc_report(dwfl, pid);
    dwfl_report_end(dwfl, nullptr, nullptr);
    // The true tells libdwfl that the threads are already stopped under ptrace, so it does not
    // attach to them itself.
    if (reported != 0 || dwfl_linux_proc_attach(dwfl, pid, true) != 0) {
        SystemConsoleLog::logf(
            LogLevel::Warning, kLogSubsystem, "no user frames for %d: %s", static_cast<int>(pid), dwfl_errmsg(-1));
        dwfl_end(dwfl);
        return frames;
    }
    std::string path = "/proc/" + std::to_string(pid) + "/task";
    for (pid_t tid : numericEntries(path.c_str())) {
        auto& list = frames[tid];
        // A stack that ends in a frame without unwind information still keeps the frames found above it.
        (void)dwfl_getthread_frames(dwfl, tid, collectFrame, &list);
    }
    dwfl_end(dwfl);
    return frames;
}

// The processes of the apps the app-state service has in the foreground, told by the bundle identifier in
// their environment (read only while some app is in the foreground).
std::set<pid_t> foregroundPids(const std::vector<pid_t>& pids)
{
    std::set<pid_t> found;
    auto identifiers = AppStateService::shared().bundleIdentifiersInState(AppStateService::State::ForegroundRunning);
    if (identifiers.empty())
        return found;
    // Whole entries of the form NAME=identifier are compared, so an identifier that merely begins
    // with another does not match.
    std::set<std::string> marks;
    for (const auto& identifier : identifiers)
        marks.insert(std::string(AppStateService::kAppBundleIdentifierVariable) + "=" + identifier);
    std::string text;
    for (pid_t process : pids) {
        std::string path = "/proc/" + std::to_string(process) + "/environ";
        if (!readProcFile(path.c_str(), text))
            continue;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\0', start);
            if (end == std::string::npos)
                end = text.size();
            if (marks.count(text.substr(start, end - start))) {
                found.insert(process);
                break;
            }
            start = end + 1;
        }
    }
    return found;
}

// Turns the kernel's out-of-memory adjustment around: 1000, killed first, gives 0; 0 gives 10;
// -1000 gives 20. The division drops the remainder, so 950 also gives 0.
int32_t bandForAdjustment(int64_t adjustment)
{
    return static_cast<int32_t>(std::clamp<int64_t>((1000 - adjustment) / 100, 0, kBandsTop));
}

StackSnapshotWriter::Memory memoryFacts()
{
    StackSnapshotWriter::Memory memory;
    std::string text;
    if (!readProcFile("/proc/vmstat", text))
        return memory;
    // The keys point into text, which must stay unchanged while the map is used.
    std::map<std::string_view, uint64_t> values;
    std::string_view rest(text);
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        auto space = line.find(' ');
        if (space != std::string_view::npos) {
            uint64_t value = 0;
            std::from_chars(line.data() + space + 1, line.data() + line.size(), value);
            values[line.substr(0, space)] = value;
        }
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    // A name this kernel does not report reads as 0, because the map's [] adds it with that value.
    auto at = [&](std::string_view key) { return static_cast<uint32_t>(values[key]); };
    // The place in the list is the place in the record, so the zeros are needed to keep the later
    // figures where they belong.
    memory.values = {
        at("nr_free_pages"),
        at("nr_active_anon") + at("nr_active_file"),
        at("nr_inactive_anon") + at("nr_inactive_file"),
        0,
        at("nr_unevictable") + at("nr_mlock"),
        0,
        0,
        at("nr_file_pages"),
        at("pswpout"),
        at("pswpin"),
        0,
        at("nr_writeback"),
        0,
        0,
    };
    return memory;
}

}

StackSnapshotWriter::StackSnapshotWriter(size_t limit)
    : m_limit(limit)
{
}

bool StackSnapshotWriter::append(const std::string& record)
{
    // The free room is worked out first, with min keeping the subtraction from wrapping: with a
    // limit of 100 and 90 bytes held, 10 more fit and 11 do not. Once a record is refused all
    // later ones are too, even smaller ones, so the stream never has a gap.
    if (m_overflowed || record.size() > m_limit - std::min(m_limit, m_bytes.size())) {
        m_overflowed = true;
        return false;
    }
    m_bytes += record;
    return true;
}

bool StackSnapshotWriter::memory(const Memory& memory)
{
    std::string record(KernelStackSnapshot::kMemoryRecordSize, '\0');
    put(record, 0, KernelStackSnapshot::kMemoryRecordMagic);
    // Value i goes to byte 4 + 4 * i, so the fourteen values memoryFacts lists take bytes 4 to 59
    // and the flag follows at 60.
    for (size_t i = 0; i < memory.values.size(); ++i)
        put(record, 4 + 4 * i, memory.values[i]);
    put(record, 60, static_cast<uint8_t>(memory.pagesWantedValid ? 1 : 0));
    return append(record);
}

bool StackSnapshotWriter::task(const Task& task)
{
    std::string record(KernelStackSnapshot::kTaskRecordSize, '\0');
    put(record, 0, KernelStackSnapshot::kTaskRecordMagic);
    put(record, 4, task.pid);
    put(record, 16, task.terminatedUserTicks);
    put(record, 24, task.terminatedSystemTicks);
    std::memcpy(record.data() + 32, task.sharedCacheUuid.data(), task.sharedCacheUuid.size());
    put(record, 48, task.sharedCacheSlide);
    // This count and the one at 289 tell a reader how long the two lists after the fixed part are.
    put(record, 56, static_cast<uint32_t>(task.images.size()));
    put(record, 60, task.suspendCount);
    put(record, 64, task.residentPages);
    put(record, 68, task.pageFaults);
    put(record, 72, task.pageIns);
    put(record, 76, task.copyOnWriteFaults);
    put(record, 80, task.flags);
    // Cuts a long name so that one byte of the zero fill remains after it.
    std::memcpy(
        record.data() + 100, task.name.data(), std::min(task.name.size(), KernelStackSnapshot::kTaskNameSize - 1));
    put(record, 117, task.timesThrottled);
    put(record, 121, task.timesDidThrottle);
    put(record, 289, static_cast<uint32_t>(task.donatingPids.size()));
    // The same flag is in the record and tells a reader the width, so the addresses must follow
    // it: 8 bytes when set, otherwise the low 4.
    bool wide = task.flags & KernelStackSnapshot::kTaskFlag64BitAddresses;
    for (const auto& image : task.images) {
        if (wide)
            push(record, image.loadAddress);
        else
            push(record, static_cast<uint32_t>(image.loadAddress));
        record.append(reinterpret_cast<const char*>(image.uuid.data()), image.uuid.size());
    }
    for (int32_t donor : task.donatingPids)
        push(record, donor);
    return append(record);
}

bool StackSnapshotWriter::thread(const Thread& thread)
{
    std::string record(KernelStackSnapshot::kThreadRecordSize, '\0');
    put(record, 0, KernelStackSnapshot::kThreadRecordMagic);
    put(record, 4, static_cast<uint32_t>(thread.kernelFrames.size()));
    put(record, 8, static_cast<uint32_t>(thread.userFrames.size()));
    put(record, 12, thread.waitEvent);
    put(record, 20, thread.continuation);
    put(record, 28, thread.threadId);
    put(record, 36, thread.userTicks);
    put(record, 44, thread.systemTicks);
    put(record, 52, thread.state);
    put(record, 56, thread.basePriority);
    put(record, 60, thread.scheduledPriority);
    put(record, 64, thread.schedulerFlags);
    put(record, 68, thread.flags);
    put(record, 69, thread.effectiveQos);
    put(record, 70, thread.requestedQos);
    put(record, 71, thread.requestedQosOverride);
    // Each frame takes 16 bytes when wide and 8 when not. Kernel frames come first and each list
    // goes by its own flag, so a reader needs the kernel count and flag to find the user frames.
    auto frames = [&](const std::vector<Frame>& list, bool wide) {
        for (const auto& frame : list) {
            if (wide) {
                push(record, frame.returnAddress);
                push(record, frame.frameAddress);
            } else {
                push(record, static_cast<uint32_t>(frame.returnAddress));
                push(record, static_cast<uint32_t>(frame.frameAddress));
            }
        }
    };
    frames(thread.kernelFrames, thread.flags & KernelStackSnapshot::kThreadFlag64BitKernelFrames);
    frames(thread.userFrames, thread.flags & KernelStackSnapshot::kThreadFlag64BitUserFrames);
    return append(record);
}

Result<size_t> KernelStackSnapshot::capture(
    pid_t pid, void* buffer, size_t size, uint32_t flags, const std::vector<pid_t>& userFramePids)
{
    if (!buffer && size > 0)
        return Error::withDescription(kErrorDomain, kErrorInvalid, "no buffer");
    // The kernel here keeps no compact samples of processes past their resource limits.
    if (flags & kFlagMicroSamples)
        return Error::withDescription(kErrorDomain, ENOTSUP, std::strerror(ENOTSUP));
    StackSnapshotWriter writer(size);
    if (flags & kFlagGlobalMemoryStats)
        writer.memory(memoryFacts());

    std::vector<pid_t> pids = pid == -1 ? numericEntries("/proc") : std::vector<pid_t> { pid };
    std::set<pid_t> framed(userFramePids.begin(), userFramePids.end());
    pid_t self = ::getpid();
    std::string text;
    for (pid_t process : pids) {
        if (writer.overflowed())
            break;
        std::string base = "/proc/" + std::to_string(process);
        StatFields stat;
        // A process may end between the listing and this read and is then left out; a single pid
        // that is gone thus gives success without a task record, not an error.
        if (!readProcFile((base + "/stat").c_str(), text) || !parseStat(text, stat))
            continue;
        StackSnapshotWriter::Task task;
        task.pid = process;
        task.name = stat.name;
        task.residentPages = static_cast<int32_t>(stat.residentPages);
        task.pageFaults = static_cast<int32_t>(stat.minorFaults + stat.majorFaults);
        task.pageIns = static_cast<int32_t>(stat.majorFaults);
        task.suspendCount = stat.state == 'T' ? 1 : 0;
        if (flags & kFlagImageLoadInfo)
            task.images = imagesOf(process);

        FramesByThread frames;
        // A process cannot trace its own threads, so the caller's own frames are left out even if
        // asked for.
        if (framed.count(process) && process != self)
            frames = userFramesOf(process);

        // The threads are gathered before anything is written: the task record needs their CPU
        // time, yet must come before them.
        std::vector<StackSnapshotWriter::Thread> threads;
        uint64_t liveUser = 0;
        uint64_t liveSystem = 0;
        for (pid_t tid : numericEntries((base + "/task").c_str())) {
            StatFields threadStat;
            if (!readProcFile((base + "/task/" + std::to_string(tid) + "/stat").c_str(), text)
                || !parseStat(text, threadStat))
                continue;
            StackSnapshotWriter::Thread thread;
            thread.threadId = static_cast<uint64_t>(tid);
            thread.userTicks = clockToTicks(threadStat.userClock);
            thread.systemTicks = clockToTicks(threadStat.systemClock);
            thread.state = threadState(threadStat.state);
            // Nice runs against priority: nice -20 gives 40, 0 gives 20 and 19 gives 1.
            thread.basePriority = static_cast<int32_t>(20 - threadStat.nice);
            thread.scheduledPriority = static_cast<int32_t>(threadStat.priority);
            thread.effectiveQos = thread.requestedQos = qosForNice(threadStat.nice);
            // The threads run again by now, so one may have started since the stack walk; it gets
            // a record without frames.
            auto found = frames.find(tid);
            if (found != frames.end())
                thread.userFrames = std::move(found->second);
            liveUser += threadStat.userClock;
            liveSystem += threadStat.systemClock;
            threads.push_back(std::move(thread));
        }
        // The process's time covers ended threads too, so what the live ones do not account for is
        // theirs: 500 clocks less 200 and 250 leaves 50. The threads are read later and may add up
        // to more, and the test keeps the unsigned difference from wrapping.
        task.terminatedUserTicks = clockToTicks(stat.userClock > liveUser ? stat.userClock - liveUser : 0);
        task.terminatedSystemTicks = clockToTicks(stat.systemClock > liveSystem ? stat.systemClock - liveSystem : 0);
        if (!writer.task(task))
            break;
        for (const auto& thread : threads) {
            if (!writer.thread(thread))
                break;
        }
    }
    // Nothing has been copied yet, so the buffer is untouched and the call can be repeated with a
    // larger one.
    if (writer.overflowed())
        return Error::withDescription(kErrorDomain, kErrorNoSpace, std::strerror(ENOSPC));
    std::memcpy(buffer, writer.bytes().data(), writer.bytes().size());
    return writer.bytes().size();
}

int64_t KernelStackSnapshot::memoryStatusControl(int command, void* buffer, size_t size)
{
    if (command == kMemoryStatusReclaimLevel) {
        // Memory pressure from the kernel's stall information: the share of the last 10 s that some task
        // waited for memory, in whole percent.
        std::string text;
        if (!readProcFile("/proc/pressure/memory", text))
            return 0;
        // The first match is on the "some" line, which the kernel puts before "full"; avg10=3.72
        // gives 3, and a missing field gives 0.
        auto at = text.find("avg10=");
        double share = 0;
        if (at != std::string::npos)
            share = std::strtod(text.c_str() + at + 6, nullptr);
        return static_cast<int64_t>(share);
    }
    if (command != kMemoryStatusPriorityList)
        return -1;

    std::vector<pid_t> pids = numericEntries("/proc");
    // Without a buffer the answer is the size wanted now. More processes may start before the next
    // call, so the list can then still be cut short.
    if (!buffer)
        return static_cast<int64_t>(pids.size() * kPriorityEntrySize);
    std::set<pid_t> foreground = foregroundPids(pids);
    size_t written = 0;
    std::string text;
    for (pid_t process : pids) {
        // written never passes size, so the difference cannot wrap; entries that do not fit whole
        // are left off without an error.
        if (size - written < kPriorityEntrySize)
            break;
        std::string path = "/proc/" + std::to_string(process) + "/oom_score_adj";
        if (!readProcFile(path.c_str(), text))
            continue;
        int64_t adjustment = std::strtoll(text.c_str(), nullptr, 10);
        // The process ID goes at 0, the band at 4 and the flags at 8; any bytes from 16 on stay
        // zero.
        uint8_t entry[kPriorityEntrySize] = {};
        int32_t band = bandForAdjustment(adjustment);
        uint64_t userData = foreground.count(process) ? kPriorityFlagForeground : 0;
        std::memcpy(entry, &process, 4);
        std::memcpy(entry + 4, &band, 4);
        std::memcpy(entry + 8, &userData, 8);
        std::memcpy(static_cast<uint8_t*>(buffer) + written, entry, sizeof entry);
        written += sizeof entry;
    }
    return static_cast<int64_t>(written);
}

}
