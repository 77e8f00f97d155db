/*
 * Turns a kernel stack snapshot, a run of back-to-back binary records, into the readable text of a
 * report. The magic number at the start of a record selects its layout: memory, task or thread.
 * Memory text goes straight to the output, but a task's text is held in PendingProcess while its
 * threads are read, because their times are added to totals printed above them. The walk also
 * fills the caller's slide dictionary from the task records. The frontmost test on priority list
 * entries serves both the task text and a separate list of frontmost pids.
 */
#include "brindlowd/BrindlowMarlwickDescription.h"

#include "brindlowd/BrindlowLog.h"
#include "platform/foundation/TickClock.h"
#include "platform/system/KernelStackSnapshot.h"
#include "platform/system/ProcessInspector.h"
#include "platform/system/SymbolResolver.h"

#include <cstring>
#include <unistd.h>

namespace brindlowd {

namespace {

using vyra::KernelStackSnapshot;

constexpr const char* kHomeScreenProcess = "Torvane";
constexpr uint32_t kFlagForegroundBand = 0x100;
constexpr int32_t kForegroundBand = 10;
constexpr size_t kProcessTextCapacity = 1024;
constexpr size_t kFlagTextCapacity = 128;

// Copies the bytes because fields sit at unaligned offsets such as 117 and 289, where a cast
// pointer could not be read properly. Nothing is checked here: the caller must know that offset
// plus the size of T lies inside the record.
template <typename T> T read(const uint8_t* bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// Multiplies before dividing to keep the remainder: with a timebase of 125/3, 25 ticks give 3125 /
// 3 = 1041 ns, while dividing first would give 1000. The timebase is fetched once and kept; a zero
// denominator is taken as 1.
uint64_t ticksToNanoseconds(uint64_t ticks)
{
    static const vyra::TickClock::Timebase timebase = vyra::TickClock::timebase();
    uint64_t denominator = timebase.denominator ? timebase.denominator : 1;
    return ticks * timebase.numerator / denominator;
}

double seconds(uint64_t nanoseconds)
{
    return static_cast<double>(nanoseconds) / 1'000'000'000.0;
}

// Joins the names of the set bits in table order, so 0x05 gives "TH_WAIT|TH_RUN". Bits not in the
// table, such as 0x40, are dropped silently, and a state of 0 gives an empty text.
std::string stateNames(int32_t state)
{
    static constexpr std::pair<int32_t, const char*> kNames[] = {
        { 0x01, "TH_WAIT" },
        { 0x02, "TH_SUSP" },
        { 0x04, "TH_RUN" },
        { 0x08, "TH_UNINT" },
        { 0x10, "TH_TERMINATE" },
        { 0x20, "TH_TERMINATE2" },
        { 0x80, "TH_IDLE" },
    };
    std::string text;
    text.reserve(kFlagTextCapacity);
    for (const auto& [bit, name] : kNames) {
        if (!(state & bit))
            continue;
        if (!text.empty())
            text += "|";
        text += name;
    }
    return text;
}

// The value is the index into the table, so the order of the names matters. Values outside it are
// printed as unsigned: 7 gives "QOS_CLASS_UNKNOWN (7)", and -1 gives 4294967295 in the brackets.
std::string qosName(int8_t qos)
{
    static constexpr const char* kNames[] = {
        "QOS_CLASS_UNSPECIFIED",
        "QOS_CLASS_MAINTENANCE",
        "QOS_CLASS_BACKGROUND",
        "QOS_CLASS_UTILITY",
        "QOS_CLASS_DEFAULT",
        "QOS_CLASS_USER_INITIATED",
        "QOS_CLASS_USER_INTERACTIVE",
    };
    if (qos >= 0 && static_cast<size_t>(qos) < std::size(kNames))
        return kNames[qos];
    return brindlowFormat("QOS_CLASS_UNKNOWN (%u)", static_cast<unsigned>(static_cast<int32_t>(qos)));
}

// Unlike stateNames, this keeps unknown bits: 0x801 gives
// "TH_SFLAG_FAIRSHARE_TRIPPED|TH_SFLAG_UNKNOWN_0x0800".
std::string schedulerFlagNames(uint32_t flags)
{
    static constexpr std::pair<uint32_t, const char*> kNames[] = {
        { 0x1, "TH_SFLAG_FAIRSHARE_TRIPPED" },
        { 0x2, "TH_SFLAG_FAILSAFE" },
        { 0x4, "TH_SFLAG_THROTTLED" },
        { 0x8, "TH_SFLAG_PROMOTED" },
        { 0x10, "TH_SFLAG_ABORT" },
        { 0x20, "TH_SFLAG_ABORTSAFELY" },
        { 0x40, "TH_SFLAG_DEPRESS" },
        { 0x80, "TH_SFLAG_POLLDEPRESS" },
        { 0x100, "TH_SFLAG_PRI_UPDATE" },
        { 0x200, "TH_SFLAG_EAGERPREEMPT" },
        { 0x400, "TH_SFLAG_RW_PROMOTED" },
        { 0x1000, "TH_SFLAG_PENDING_THROTTLE_DEMOTION" },
        { 0x2000, "TH_SFLAG_PENDING_THROTTLE_PROMOTION" },
    };
    if (flags == 0)
        return "    none";
    std::string text;
    text.reserve(kFlagTextCapacity);
    // Goes through the bits from lowest to highest and ends when the top bit is shifted out and
    // leaves 0, which relies on the unsigned type.
    for (uint32_t bit = 1; bit != 0; bit <<= 1) {
        if (!(flags & bit))
            continue;
        if (!text.empty())
            text += "|";
        const char* name = nullptr;
        for (const auto& [known, knownName] : kNames) {
            if (known == bit)
                name = knownName;
        }
        if (name)
            text += name;
        else
            brindlowAppendFormat(text, "TH_SFLAG_UNKNOWN_0x%04X", bit);
    }
    return text;
}

// Puts a space before the address, so callers can append a row of them without separators. The
// narrow form keeps the low 32 bits, which is all the callers read in that case.
void appendAddress(std::string& text, uint64_t address, bool wide)
{
    if (wide)
        brindlowAppendFormat(text, " %#llx", static_cast<unsigned long long>(address));
    else
        brindlowAppendFormat(text, " %#x", static_cast<unsigned>(address));
}

std::string uuidHex(const uint8_t* uuid)
{
    std::array<uint8_t, 16> bytes;
    std::memcpy(bytes.data(), uuid, bytes.size());
    return vyra::SymbolResolver::hexText(bytes);
}

// The process whose records are being read, flushed into the output when the next one begins.
struct PendingProcess {
    // Set by a task record and cleared by flush, so a second flush adds nothing.
    bool pending = false;
    std::string info;
    std::string images;
    std::string threads;
    // Starts with the task record's own time and grows with each of its threads: 1 s in the task
    // and threads of 0.5 s and 0.25 s print as 1.750000.
    uint64_t userNanoseconds = 0;
    uint64_t systemNanoseconds = 0;

    // The time lines can be written only now, when the threads have been added up, and still come
    // out above the images and threads.
    void flush(std::string& output)
    {
        if (!pending)
            return;
        output += info;
        brindlowAppendFormat(output, "\tuser   time in task: %18.6f seconds\n", seconds(userNanoseconds));
        brindlowAppendFormat(output, "\tsystem time in task: %18.6f seconds\n", seconds(systemNanoseconds));
        output += images;
        output += threads;
        pending = false;
    }
};

void appendMemory(std::string& output, const uint8_t* record)
{
    static constexpr const char* kLabels[] = {
        "Free Pages:        %9d\n",
        "Active Pages:      %9d\n",
        "Inactive Pages:    %9d\n",
        "Purgeable Pages:   %9d\n",
        "Wired Pages:       %9d\n",
        "Speculative Pages: %9d\n",
        "Throttled Pages:   %9d\n",
        "File-backed Pages: %9d\n",
        "Compressions:      %9d\n",
        "Decompressions:    %9d\n",
        "Compressor Size:   %9d\n",
        "Busy Buffer Count: %9d\n",
    };
    // Asked of the system while the text is made; the snapshot record does not supply it.
    auto reclaim = KernelStackSnapshot::memoryStatusControl(KernelStackSnapshot::kMemoryStatusReclaimLevel, nullptr, 0);
    brindlowAppendFormat(output, "Reclaim Level:      %9d\n", static_cast<int>(reclaim));
    size_t offset = 4;
    // The labels must stay in the order of the record's fields, as label i is read at offset 4 + 4
    // * i. "Wired Pages", the fifth, comes from offset 20, and the last one from 48.
    for (const char* label : kLabels) {
        brindlowAppendFormat(output, label, read<int32_t>(record, offset));
        offset += 4;
    }
    // The byte at 60 tells whether the two counts at 52 and 56 are to be used.
    if (record[60]) {
        brindlowAppendFormat(output, "Pages Wanted:      %9d\n", read<int32_t>(record, 52));
        brindlowAppendFormat(output, "Pages Reclaimed:   %9d\n", read<int32_t>(record, 56));
    } else {
        output += "Mem Pressure:    Unavailable";
    }
}

// The first entry with this pid decides; a pid missing from the list is not frontmost. The count
// is in entries, not bytes.
bool isFrontmostPid(int32_t pid, const uint8_t* priorityList, size_t priorityCount)
{
    for (size_t i = 0; i < priorityCount; ++i) {
        const uint8_t* entry = priorityList + i * KernelStackSnapshot::kPriorityEntrySize;
        if (read<int32_t>(entry, 0) == pid)
            return brindlowPriorityEntryIsFrontmost(entry);
    }
    return false;
}

}

// The foreground flag is enough by itself, while flag 0x100 counts only together with band 10.
// Otherwise the process name decides, so the home screen process is frontmost whatever its flags;
// a pid whose name cannot be found is not.
bool brindlowPriorityEntryIsFrontmost(const uint8_t* entry)
{
    int32_t pid = read<int32_t>(entry, 0);
    int32_t band = read<int32_t>(entry, 4);
    uint32_t flags = read<uint32_t>(entry, 8);
    if ((flags & KernelStackSnapshot::kPriorityFlagForeground)
        || ((flags & kFlagForegroundBand) && band == kForegroundBand))
        return true;
    auto name = vyra::ProcessInspector::processName(pid);
    return name && *name == kHomeScreenProcess;
}

// Writes a line for each frontmost entry, so the text can hold several lines or be empty.
std::string brindlowFrontmostLines(const uint8_t* priorityList, size_t priorityCount)
{
    std::string lines;
    for (size_t i = 0; i < priorityCount; ++i) {
        const uint8_t* entry = priorityList + i * KernelStackSnapshot::kPriorityEntrySize;
        if (brindlowPriorityEntryIsFrontmost(entry))
            brindlowAppendFormat(lines, "Frontmost process PID:    %d\n", read<int32_t>(entry, 0));
    }
    return lines;
}

// Appends to output and does not clear it. The snapshot must be readable for length bytes, and
// priorityList for priorityCount entries. A record cut short ends the walk without an error line,
// and what was gathered before it is still written.
void appendMarlwickDescription(std::string& output, const uint8_t* snapshot, size_t length, size_t priorityCount,
    const uint8_t* priorityList, BrindlowSlideDictionary& slides)
{
    static const long pageSize = ::sysconf(_SC_PAGESIZE);
    PendingProcess process;
    // Threads read while no process is pending go here, and nowhere.
    std::string orphanThreads;
    size_t cursor = 0;
    // Four bytes must be left for the magic number. Each branch then checks the fixed record size
    // before it reads fields, and the variable part before it follows the counts.
    while (cursor < length && length - cursor >= sizeof(uint32_t)) {
        const uint8_t* record = snapshot + cursor;
        size_t left = length - cursor;
        uint32_t magic = read<uint32_t>(record, 0);

        if (magic == KernelStackSnapshot::kMemoryRecordMagic) {
            if (left < KernelStackSnapshot::kMemoryRecordSize)
                break;
            // Written at once, so a memory record that comes after a task appears above that
            // task's text, which is still pending.
            appendMemory(output, record);
            cursor += KernelStackSnapshot::kMemoryRecordSize;
            continue;
        }

        if (magic == KernelStackSnapshot::kTaskRecordMagic) {
            if (left < KernelStackSnapshot::kTaskRecordSize)
                break;
            uint8_t flags = record[80];
            bool wide = flags & KernelStackSnapshot::kTaskFlag64BitAddresses;
            // One image entry is an address of 8 or 4 bytes followed by a 16-byte UUID, so 24 or
            // 20 bytes.
            size_t loadSize = (wide ? 8 : 4) + 16;
            // The counts are widened to 64 bits so the products below cannot wrap: 0x40000000
            // donors times 4 would be 0 in 32 bits and pass the check. A wide task with 3 images
            // and 2 donors needs 3 * 24 + 2 * 4 = 80 bytes after the fixed part.
            uint64_t loads = read<uint32_t>(record, 56);
            uint64_t donors = read<uint32_t>(record, 289);
            uint64_t variable = loads * loadSize + donors * 4;
            if (variable > left - KernelStackSnapshot::kTaskRecordSize)
                break;

            // Must come before the reset, which would otherwise throw away the previous process's
            // text.
            process.flush(output);
            process = {};
            process.pending = true;
            process.info.reserve(kProcessTextCapacity);
            process.images.reserve(kProcessTextCapacity);
            process.threads.reserve(kProcessTextCapacity);
            int32_t pid = read<int32_t>(record, 4);
            std::array<uint8_t, 16> cache;
            std::memcpy(cache.data(), record + 32, cache.size());
            // Tasks with the same 16 bytes at offset 32 share one entry, and the last one read
            // sets its value.
            slides[cache] = read<int64_t>(record, 48);
            process.userNanoseconds = ticksToNanoseconds(read<uint64_t>(record, 16));
            process.systemNanoseconds = ticksToNanoseconds(read<uint64_t>(record, 24));

            std::string& info = process.info;
            brindlowAppendFormat(info, "\nProcess %d info:\n", pid);
            if (isFrontmostPid(pid, priorityList, priorityCount))
                info += "\tFrontmost\n";
            if (int32_t suspended = read<int32_t>(record, 60))
                brindlowAppendFormat(info, "\tSuspended with suspend count: %d\n", suspended);
            if (flags & KernelStackSnapshot::kTaskFlagFrozen)
                info += "\tfrozen:                    true\n";
            // The count is in pages and is widened before multiplying: 300000 pages of 16384 bytes
            // are 4,915,200,000, too many for 32 bits.
            if (int32_t resident = read<int32_t>(record, 64))
                brindlowAppendFormat(
                    info, "\tresident memory bytes:  %lld\n", static_cast<long long>(resident) * pageSize);
            brindlowAppendFormat(info, "\tpage faults:          %10d\n", read<int32_t>(record, 68));
            brindlowAppendFormat(info, "\tpage-ins:             %10d\n", read<int32_t>(record, 72));
            brindlowAppendFormat(info, "\tcopy-on-write faults: %10d\n", read<int32_t>(record, 76));
            brindlowAppendFormat(info, "\ttimes throttled:      %10u\n", read<uint32_t>(record, 117));
            brindlowAppendFormat(info, "\ttimes did throttle:   %10u\n", read<uint32_t>(record, 121));

            // Runs through the variable part, images first and donor pids after them, and ends as
            // the length of the whole record. Both loops must advance it even if their text were
            // not wanted, or the next record would be looked for in the wrong place.
            size_t at = KernelStackSnapshot::kTaskRecordSize;
            if (loads > 0)
                brindlowAppendFormat(process.images, "\nProcess %d binary images:\n", pid);
            for (uint64_t i = 0; i < loads; ++i, at += loadSize) {
                uint64_t address = wide ? read<uint64_t>(record, at) : read<uint32_t>(record, at);
                appendAddress(process.images, address, wide);
                process.images += " <" + uuidHex(record + at + (wide ? 8 : 4)) + ">\n";
            }
            std::string donating;
            for (uint64_t i = 0; i < donors; ++i, at += 4)
                brindlowAppendFormat(donating, "%s%d", i ? ", " : "", read<int32_t>(record, at));
            info += "\tdonating PIDs: " + donating + "\n";

            // The extra zero byte ends a name that fills its whole field.
            char name[KernelStackSnapshot::kTaskNameSize + 1] = {};
            std::memcpy(name, record + 100, KernelStackSnapshot::kTaskNameSize);
            brindlowAppendFormat(process.threads, "\nProcess %d %s threads:\n", pid, name);
            cursor += at;
            continue;
        }

        if (magic == KernelStackSnapshot::kThreadRecordMagic) {
            if (left < KernelStackSnapshot::kThreadRecordSize)
                break;
            uint8_t flags = record[68];
            bool userWide = flags & KernelStackSnapshot::kThreadFlag64BitUserFrames;
            bool kernelWide = flags & KernelStackSnapshot::kThreadFlag64BitKernelFrames;
            uint64_t kernelFrames = read<uint32_t>(record, 4);
            uint64_t userFrames = read<uint32_t>(record, 8);
            // A frame takes 16 bytes when wide and 8 when narrow, though only its first 8 or 4 are
            // read as the address. Ten wide kernel frames and five narrow user frames need 160 +
            // 40 = 200 bytes.
            uint64_t variable = kernelFrames * (kernelWide ? 16 : 8) + userFrames * (userWide ? 16 : 8);
            if (variable > left - KernelStackSnapshot::kThreadRecordSize)
                break;

            std::string& threads = process.pending ? process.threads : orphanThreads;
            brindlowAppendFormat(threads, "thread %#llx %s %#llx\n",
                static_cast<unsigned long long>(read<uint64_t>(record, 28)),
                stateNames(read<int32_t>(record, 52)).c_str(),
                static_cast<unsigned long long>(read<uint64_t>(record, 12)));
            brindlowAppendFormat(threads, "\tthread priority:      %11d\n", read<int32_t>(record, 60));
            brindlowAppendFormat(threads, "\tBase thread priority: %11d\n", read<int32_t>(record, 56));
            brindlowAppendFormat(
                threads, "\trequested qos:           %s\n", qosName(static_cast<int8_t>(record[70])).c_str());
            brindlowAppendFormat(
                threads, "\trequested qos overrride: %s\n", qosName(static_cast<int8_t>(record[71])).c_str());
            brindlowAppendFormat(
                threads, "\teffective qos:           %s\n", qosName(static_cast<int8_t>(record[69])).c_str());
            brindlowAppendFormat(
                threads, "\tthread sched flags: %s\n", schedulerFlagNames(read<uint32_t>(record, 64)).c_str());
            if (uint64_t continuation = read<uint64_t>(record, 20))
                brindlowAppendFormat(threads, "\tkernel cont: %#llx\n", static_cast<unsigned long long>(continuation));

            size_t at = KernelStackSnapshot::kThreadRecordSize;
            // Shares the read position between its calls, so the kernel frames must be taken
            // first, as they lie before the user frames. A count of zero leaves out the label too.
            auto frames = [&](const char* label, uint64_t count, bool wide) {
                if (count == 0)
                    return;
                threads += label;
                for (uint64_t i = 0; i < count; ++i, at += wide ? 16 : 8)
                    appendAddress(threads, wide ? read<uint64_t>(record, at) : read<uint32_t>(record, at), wide);
                threads += "\n";
            };
            frames("\tkernel:", kernelFrames, kernelWide);
            frames("\tuser:", userFrames, userWide);
            uint64_t user = ticksToNanoseconds(read<uint64_t>(record, 36));
            uint64_t system = ticksToNanoseconds(read<uint64_t>(record, 44));
            brindlowAppendFormat(threads, "\tuser   time in thread: %12.6f seconds\n", seconds(user));
            brindlowAppendFormat(threads, "\tsystem time in thread: %12.6f seconds\n", seconds(system));
            if (process.pending) {
                process.userNanoseconds += user;
                process.systemNanoseconds += system;
            } else {
                // An orphan thread still has to be parsed to find the next record; its text is
                // emptied so that it does not pile up.
                orphanThreads.clear();
            }
            cursor += at;
            continue;
        }

        // An unknown record has no known length, so the next one cannot be found and the walk
        // stops. Flushing first puts the error line after the process read before it.
        process.flush(output);
        brindlowAppendFormat(output, "Error: unrecognized magic value %#x\n", magic);
        break;
    }
    // The last process has no later task record to flush it. After an unknown magic number this
    // adds nothing, as pending is already clear.
    process.flush(output);
    output += "\n";
}

}
