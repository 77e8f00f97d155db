/*
 * Captures the kernel's trace buffer as one base64 string and later turns such a string into a
 * readable table of events. A capture stops tracing, packs a small header, the thread map and the
 * raw events into one block, encodes it and starts background tracing again. Formatting decodes
 * the block, loads a file of event names and walks the events in order, pairing starts with ends
 * and following which thread carries which command. Both sides share process-wide tables behind
 * one lock, which the public methods take and the local helpers expect to be held already. Names
 * learnt in a capture are what formatting shows, so the tables outlive any single object.
 */
#include "brindlowd/reports/KTraceUtil.h"

#include "brindlowd/BrindlowLog.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/TickClock.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/system/CrashLogSupport.h"
#include "platform/system/KernelTrace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

using vyra::KernelTrace;
using vyra::LogLevel;
using vyra::SystemConsoleLog;

namespace brindlowd {

namespace {

constexpr const char* kSubsystem = "KTraceUtil";
// Where verbose mode leaves its raw files: the daemon's own folder, never a shared one.
constexpr const char* kDebugFolder = "/var/db/brindlowd";

// Event ids are written here with their two lowest bits clear, because an event's debug id carries
// the start and end flags in those bits.
constexpr uint32_t kPathLookup = 0x03010090;
constexpr uint32_t kMadeRunnable = 0x01400018;
constexpr uint32_t kContextSwitch = 0x01400000;
constexpr uint32_t kStackHandoff = 0x01400008;
constexpr uint32_t kProcessExit = 0x040C0004;
constexpr uint32_t kThreadTerminate = 0x040C05A4;
constexpr uint32_t kNewThreadData = 0x07000004;
constexpr uint32_t kNewThreadName = 0x07010004;
constexpr uint32_t kExecutableName = 0x07010008;
constexpr uint32_t kFlagStart = 1;
constexpr uint32_t kFlagEnd = 2;
// A path arrives as 12 bytes in its start event and 16 in each later one, so five continuations
// fill it: 12 + 5 * 16 = 92.
constexpr size_t kMaxPath = 92;

// The command has 16 characters and a closing zero. A terminated thread keeps its entry until its
// stack handoff, so events it logs in between still show a command.
struct ThreadName {
    bool terminated = false;
    char command[17] = {};
};

// A lookup being gathered from several events of one thread. The path may hold zero bytes after
// its text, so it is read as a C string when printed.
struct PathLookup {
    uint32_t argument = 0;
    std::string path;
};

// Links the event that announces a new thread to the later one that names it; both are logged by
// the creator, not by the new thread.
struct PendingThread {
    uint32_t newThread;
    uint32_t creator;
};

// The process-wide tables: thread names (captures fill them, formatting keeps them), the trace codes, and the
// formatting's open path lookups, intervals and threads about to be named.
struct Tables {
    // Not recursive: a method that holds it must not call another that takes it, such as
    // threadCommand.
    std::mutex lock;
    std::unordered_map<uint32_t, ThreadName> threads;
    // Sorted by id, which the binary search in codeName depends on.
    std::vector<std::pair<uint32_t, std::string>> codes;
    // Keyed by the thread that logs the lookup, so each thread has at most one open.
    std::unordered_map<uint32_t, PathLookup> paths;
    // The key is the thread in the upper 32 bits and the event id in the lower 32; the value is
    // the start time in ticks. Thread 0x1234 with id 0x01400018 gives 0x0000123401400018.
    std::unordered_map<uint64_t, uint64_t> intervals;
    std::list<PendingThread> pending;
};

Tables& tables()
{
    // Allocated once and not deleted, so the tables stay usable while other static objects are
    // being destroyed at exit.
    static auto* shared = new Tables;
    return *shared;
}

// Replaces the whole entry, which also clears the terminated mark when a thread id is used again.
// The source needs no closing zero: at most 16 characters are copied into a zeroed array of 17.
void nameThread(uint32_t thread, const char* name, size_t length)
{
    ThreadName entry;
    std::memcpy(entry.command, name, std::min<size_t>(::strnlen(name, length), 16));
    tables().threads[thread] = entry;
}

void nameFromArguments(uint32_t thread, const uint32_t arguments[4])
{
    // The four 32-bit arguments are the 16 bytes of the name, taken in memory order; a name that
    // fills all of them has no closing zero.
    char name[16];
    std::memcpy(name, arguments, sizeof name);
    nameThread(thread, name, sizeof name);
}

std::string commandOf(uint32_t thread)
{
    auto found = tables().threads.find(thread);
    return found == tables().threads.end() ? std::string() : std::string(found->second.command);
}

// The thread's command into `command` (17 characters), empty without an entry.
void copyCommand(uint32_t thread, char* command)
{
    auto found = tables().threads.find(thread);
    if (found == tables().threads.end())
        command[0] = 0;
    else
        std::memcpy(command, found->second.command, sizeof found->second.command);
}

// A raw file of verbose mode: a name of its own, 0600, never through a link.
void writeDebugFile(const char* stem, const void* bytes, size_t size)
{
    auto folder = vyra::ContainerPaths::resolve(kDebugFolder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::string pattern = (folder / (std::string(stem) + "-XXXXXX.raw")).string();
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back(0);
    // The 4 is the length of ".raw", which must stay behind the replaced X characters. mkstemps
    // writes the chosen name back into the buffer, so the log line shows the real one. A folder
    // that could not be made shows up here as a failed open.
    int fd = ::mkstemps(path.data(), 4);
    bool written = fd >= 0 && ::write(fd, bytes, size) == static_cast<ssize_t>(size);
    if (fd >= 0)
        ::close(fd);
    if (!written) {
        SystemConsoleLog::log(LogLevel::Error, kSubsystem, "couldn't write debug raw trace");
        return;
    }
    SystemConsoleLog::logf(LogLevel::Notice, kSubsystem, "raw trace written to %s", path.data());
}

// The caller must have sized the vector to at least at + width bytes; nothing grows here.
void putLittleEndian(std::vector<uint8_t>& out, size_t at, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t readLittle32(const uint8_t* at)
{
    // Copied rather than cast, since the bytes come from a plain buffer and need not be aligned
    // for a 32-bit read.
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The base64 alphabet's values by character; 64 for every other character.
constexpr std::array<uint8_t, 256> kBase64Values = [] {
    std::array<uint8_t, 256> values {};
    // Real values run from 0 to 63, so bit 6 is set only for characters outside the alphabet. The
    // decoder relies on this to check four characters with one OR.
    values.fill(64);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (uint8_t i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(alphabet[i])] = i;
    return values;
}();

int base64Value(unsigned char c)
{
    return kBase64Values[c] < 64 ? kBase64Values[c] : -1;
}

// "%W.1f" of `value` (W = `width`), as printf writes it, ended by a zero; `text` holds kNumberRoom characters.
constexpr size_t kNumberRoom = 384;
void formatTenths(char* text, double value, int width)
{
    auto written = std::to_chars(text, text + kNumberRoom - 16, value, std::chars_format::fixed, 1);
    if (written.ec != std::errc()) {
        std::snprintf(text, kNumberRoom, "%*.1f", width, value);
        return;
    }
    size_t length = static_cast<size_t>(written.ptr - text);
    size_t wanted = static_cast<size_t>(width);
    if (length < wanted) {
        // Right-aligns by shifting the digits within the same buffer, hence memmove for the
        // overlap. At width 13 the text "12.5" moves 9 places and blanks fill the gap; a width of
        // 0 does not shift.
        std::memmove(text + (wanted - length), text, length);
        std::memset(text, ' ', wanted - length);
        length = wanted;
    }
    text[length] = 0;
}

// The duration column: "(%-10.1f)" with the closing parenthesis moved to follow the last digit; `text` holds
// kNumberRoom characters.
void formatDuration(char* text, double microseconds)
{
    formatTenths(text + 1, microseconds, 0);
    size_t length = std::strlen(text + 1);
    text[0] = '(';
    text[length + 1] = ')';
    // The column is at least 12 characters wide. For 3.2 the text is "(3.2)" followed by 7 blanks;
    // a number longer than 10 characters widens the column and gets no blanks.
    size_t end = std::max<size_t>(length, 10) + 2;
    std::memset(text + length + 2, ' ', end - length - 2);
    text[end] = 0;
}

// Where a line goes: a whole line of the table is formatted in one call, straight into the text's room.
void appendLine(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendLine(std::string& out, const char* format, ...)
{
    constexpr size_t kLineRoom = 512;
    size_t start = out.size();
    out.resize(start + kLineRoom);
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(out.data() + start, kLineRoom, format, args);
    va_end(args);
    // vsnprintf reports the full length even when it had to cut the line. The line is then
    // formatted again with enough room, and the argument list is restarted because the first pass
    // used it up.
    if (length >= 0 && static_cast<size_t>(length) >= kLineRoom) {
        out.resize(start + static_cast<size_t>(length) + 1);
        va_start(args, format);
        std::vsnprintf(out.data() + start, static_cast<size_t>(length) + 1, format, args);
        va_end(args);
    }
    // Cuts off the unused room and the closing zero. A formatting error gives a negative length,
    // which leaves the string as it was before the call.
    out.resize(start + static_cast<size_t>(std::max(length, 0)));
}

// Reads lines of a hexadecimal id, blanks and a name. The new table is built aside and put in
// place only at the end, so a file that cannot be read leaves the earlier codes in use.
bool loadCodes(const std::filesystem::path& path, bool verbose)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::printf("Failed to open code description file %s\n", path.c_str());
        return false;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        std::printf("Error: Can't fstat file: %s\n", path.c_str());
        ::close(fd);
        return false;
    }
    if (status.st_size == 0) {
        std::printf("Error: Zero sized file: %s\n", path.c_str());
        ::close(fd);
        return false;
    }
    size_t size = static_cast<size_t>(status.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) {
        std::printf("Error: Can't map file: %s\n", path.c_str());
        return false;
    }
    std::string_view text(static_cast<const char*>(mapped), size);
    // Counting starts at the second byte, so a file without a line break after its first byte is
    // refused. The count only sizes the reservation, with one more for a last line that has no
    // break.
    size_t lines = std::count(text.begin() + 1, text.end(), '\n');
    if (lines == 0) {
        std::printf("Error: No codes in %s\n", path.c_str());
        ::munmap(mapped, size);
        return false;
    }
    std::vector<std::pair<uint32_t, std::string>> codes;
    codes.reserve(lines + 1);
    size_t lineNumber = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            continue;
        line.remove_prefix(start);
        size_t idEnd = line.find_first_of(" \t");
        // Copied into a string because strtoul needs a closing zero, which a piece of the mapped
        // file does not have.
        std::string idText(line.substr(0, idEnd));
        char* parsed = nullptr;
        unsigned long id = std::strtoul(idText.c_str(), &parsed, 16);
        // strtoul takes the id with or without a leading 0x. An id of 0 is skipped just like text
        // that is no number.
        if (id == 0 || parsed == idText.c_str()) {
            if (verbose)
                std::printf("Error: while parsing line %zu, skip\n", lineNumber);
            continue;
        }
        size_t nameStart
            = idEnd == std::string_view::npos ? std::string_view::npos : line.find_first_not_of(" \t", idEnd);
        if (nameStart == std::string_view::npos) {
            if (verbose)
                std::printf("Error: while parsing line %zu, (0x%x) skip\n", lineNumber, static_cast<unsigned>(id));
            continue;
        }
        // The name is the rest of the line, inner blanks included; a carriage return left by a
        // two-character line end is dropped.
        std::string name(line.substr(nameStart));
        if (!name.empty() && name.back() == '\r')
            name.pop_back();
        codes.emplace_back(static_cast<uint32_t>(id), std::move(name));
    }
    ::munmap(mapped, size);
    if (verbose && !codes.empty()) {
        std::printf("Parsed %d codes in %s\n", static_cast<int>(codes.size()), path.c_str());
        std::printf("[%6d] 0x%8x  %s\n", 0, codes.front().first, codes.front().second.c_str());
        std::printf(
            "[%6d] 0x%8x %s\n\n", static_cast<int>(codes.size() - 1), codes.back().first, codes.back().second.c_str());
    }
    // Stable, so entries with the same id keep the file's order; the lookup takes the first of
    // them, and the earliest line wins.
    std::stable_sort(codes.begin(), codes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (verbose && !codes.empty()) {
        std::printf("Sorted %d codes in %s\n", static_cast<int>(codes.size()), path.c_str());
        std::printf("lowbound  [%6d]: 0x%8x %s\n", 0, codes.front().first, codes.front().second.c_str());
        std::printf("highbound [%6d]: 0x%8x %s\n\n", static_cast<int>(codes.size() - 1), codes.back().first,
            codes.back().second.c_str());
    }
    tables().codes = std::move(codes);
    return true;
}

// The pointer leads into the shared table and holds only until the codes are next loaded or
// cleared, so use it under the lock.
const std::string* codeName(uint32_t id)
{
    const auto& codes = tables().codes;
    auto found = std::lower_bound(
        codes.begin(), codes.end(), id, [](const auto& entry, uint32_t value) { return entry.first < value; });
    return found != codes.end() && found->first == id ? &found->second : nullptr;
}

}

// The divisor is ticks per microsecond. A frequency of 24000000 gives 24, so 2400 ticks print as
// 100.0. A frequency of 0 means the machine's own timebase is used.
KTraceUtil::KTraceUtil(double frequency)
{
    if (frequency != 0) {
        m_divisor = frequency / 1000000.0;
    } else {
        // Denominator over numerator is ticks per nanosecond, hence the factor of 1000: a timebase
        // of 125/3 gives 3 / 125 * 1000 = 24. A zero numerator falls back to 1, which shows plain
        // ticks.
        auto timebase = vyra::TickClock::timebase();
        m_divisor = timebase.numerator ? double(timebase.denominator) / double(timebase.numerator) * 1000.0 : 1.0;
    }
    m_base64String.reserve(100000);
}

size_t KTraceUtil::paddedHeaderSize(uint32_t threads)
{
    // Goes to the next page boundary beyond the map: 4095 bytes give 4096, while exactly 4096 give
    // 8192. Capture and formatting must both use this sum, or the events would be looked for in
    // the wrong place.
    size_t size = kRawHeaderSize + kRawMapEntrySize * size_t { threads };
    return (size / 4096 + 1) * 4096;
}

// Skips characters outside the alphabet, such as line breaks, and accepts padding only at the end.
// On failure, length still counts the bytes decoded so far, and callers use it.
int KTraceUtil::decodeBase64(std::string_view text, uint8_t* out, size_t capacity, size_t& length)
{
    length = 0;
    uint32_t bits = 0;
    int inGroup = 0;
    int pads = 0;
    bool padded = false;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t x = 0; x < text.size(); ++x) {
        // Whole groups of four alphabet characters, the bulk of any trace, go at once.
        while (inGroup == 0 && !padded && x + 4 <= text.size() && length + 3 <= capacity) {
            uint32_t a = kBase64Values[in[x]], b = kBase64Values[in[x + 1]], c = kBase64Values[in[x + 2]],
                     d = kBase64Values[in[x + 3]];
            // A character outside the alphabet sends the group to the slower path below, which
            // takes one character at a time. That path also handles padding and the last bytes of
            // a nearly full buffer.
            if ((a | b | c | d) & 64)
                break;
            // Four values of six bits make three bytes: "TWFu" is 19, 22, 5, 46, which joins to
            // 0x4D616E.
            uint32_t group = a << 18 | b << 12 | c << 6 | d;
            out[length] = static_cast<uint8_t>(group >> 16);
            out[length + 1] = static_cast<uint8_t>(group >> 8);
            out[length + 2] = static_cast<uint8_t>(group);
            length += 3;
            x += 4;
        }
        if (x >= text.size())
            break;
        unsigned char c = in[x];
        if (c == '=') {
            // Padding fills only the last two places of a group.
            if (inGroup < 2) {
                SystemConsoleLog::logf(LogLevel::Error, kSubsystem, "g<0, x=%zu", x);
                return kDecodeInvalid;
            }
            ++pads;
            ++inGroup;
            // Stays set for the rest of the text, so an alphabet character after padding is
            // refused even once the padded group is complete.
            padded = true;
        } else {
            int value = base64Value(c);
            if (value < 0)
                continue;
            if (padded) {
                SystemConsoleLog::logf(LogLevel::Error, kSubsystem,
                    "only allow = to be at the end, g=%d x=%zu, in[x]=%c c=%c, inlen=%zu", 3 - pads, x, c, c,
                    text.size());
                return kDecodeInvalid;
            }
            bits = (bits << 6) | static_cast<uint32_t>(value);
            ++inGroup;
        }
        if (inGroup == 4) {
            int bytes = 3 - pads;
            if (length + static_cast<size_t>(bytes) > capacity)
                return kDecodeBufferTooSmall;
            // Moves the bits up to where a full group would have them. "TQ==" collects 0x4D0,
            // shifts by 12 to 0x4D0000 and yields the single byte 0x4D.
            bits <<= 6 * pads;
            for (int i = 0; i < bytes; ++i)
                out[length++] = static_cast<uint8_t>(bits >> (16 - 8 * i));
            bits = 0;
            inGroup = 0;
            pads = 0;
        }
    }
    // The text ended inside a group. The complete groups before it are already in the output and
    // counted in length.
    if (inGroup != 0) {
        SystemConsoleLog::logf(
            LogLevel::Error, kSubsystem, "y=%zu, g=%d, z=%d outlen=%zu", text.size(), inGroup, pads, length);
        return kDecodeInvalid;
    }
    return kDecodeOK;
}

void KTraceUtil::captureBase64Trace()
{
    // Held for the whole capture, because the thread names go into the shared table.
    std::lock_guard guard(tables().lock);
    m_base64String.clear();
    KernelTrace::BufferInfo info;
    if (int error = requests().bufferInfo(info))
        SystemConsoleLog::logf(
            LogLevel::Error, kSubsystem, "trace facility failure, KERN_KDGETBUF (errno %d)\n", error);
    // With no buffer there is nothing to read and the string stays empty. Where hang tracing is
    // enabled, background tracing is started so that a later capture can find events.
    if (!(static_cast<uint32_t>(info.flags) & KernelTrace::kBufferInitialised)) {
        if (vyra::CrashLogSupport::isHangTracingEnabled()) {
            if (m_verbose)
                SystemConsoleLog::log(
                    LogLevel::Notice, kSubsystem, "Kernel buffer not initialized, enabling BG tracing");
            requests().enableBackgroundTracing(kBackgroundBuffers);
        }
        return;
    }

    std::vector<uint8_t> map(1000 * kRawMapEntrySize);
    // Goes in as the room for 1000 entries and is taken afterwards as the bytes filled. If the
    // read fails it becomes 0, and the trace is made without a thread map.
    size_t mapBytes = map.size();
    uint32_t threads = 0;
    if (requests().readThreadMap(map.data(), mapBytes) != 0) {
        if (m_verbose)
            SystemConsoleLog::log(LogLevel::Notice, kSubsystem, "Can't read the thread map -- this is not fatal\n");
        mapBytes = 0;
    }
    threads = static_cast<uint32_t>(mapBytes / kRawMapEntrySize);
    if (m_verbose)
        SystemConsoleLog::logf(LogLevel::Notice, kSubsystem,
            "Buffer has %swrapped. Size of map table is %zu, thus %u entries\n",
            (static_cast<uint32_t>(info.flags) & KernelTrace::kBufferWrapped) ? "" : "not ", mapBytes, threads);
    for (uint32_t i = 0; i < threads; ++i) {
        const uint8_t* entry = map.data() + i * kRawMapEntrySize;
        // An entry holds the thread id at its start and the command from byte 8. Names from
        // earlier captures remain unless the same thread id appears again.
        nameThread(readLittle32(entry), reinterpret_cast<const char*>(entry + 8), 16);
    }
    if (m_verbose) {
        writeDebugFile("threadmap", map.data(), mapBytes);
        std::printf("Thread    Command\n");
        for (uint32_t i = 0; i < threads; ++i) {
            const uint8_t* entry = map.data() + i * kRawMapEntrySize;
            std::printf("0x%#x    %.20s\n", readLittle32(entry), reinterpret_cast<const char*>(entry + 8));
        }
        SystemConsoleLog::logf(LogLevel::Notice, kSubsystem,
            "Num kd_bufs = %d, sizeof(kd_buf)=%zu, sizeof(kd_threadmap)=%zu rawHdr size=%zu, mapPtrSize=0x%zx",
            info.bufferCount, kEventSize, kRawMapEntrySize, kRawHeaderSize, mapBytes);
    }

    // Stopped before the events are copied out, so the buffer is not being filled during the read;
    // a failure is logged and the capture goes on.
    if (int error = requests().setTracingEnabled(false))
        SystemConsoleLog::logf(
            LogLevel::Error, kSubsystem, "trace facility failure, KERN_KDENABLE (errno %d)\n", error);

    size_t header = paddedHeaderSize(threads);
    // A negative count becomes 0, which also keeps the read loop below from running.
    size_t room = size_t(std::max(info.bufferCount, 0)) * kEventSize;
    std::vector<uint8_t> raw(header + room, 0);
    // The block starts with the version at byte 0, the thread count at 4, the time in whole
    // seconds at 8 and a zero at 16. Formatting reads the count back to work out where the events
    // begin; the zeros behind the map are the padding up to there.
    putLittleEndian(raw, 0, kRawVersion, 4);
    putLittleEndian(raw, 4, threads, 4);
    putLittleEndian(raw, 8, static_cast<uint64_t>(static_cast<int64_t>(vyra::Clock::currentDate().unixTime())), 8);
    putLittleEndian(raw, 16, 0, 4);
    if (mapBytes)
        std::memcpy(raw.data() + kRawHeaderSize, map.data(), mapBytes);

    m_eventCount = 0;
    // One read may return only some of the events, so each goes behind those already held, until
    // the expected count is reached or a read brings none. The reads report events, not bytes.
    while (m_eventCount < static_cast<uint32_t>(info.bufferCount) && room > size_t { m_eventCount } * kEventSize) {
        size_t read = 0;
        size_t offset = header + size_t { m_eventCount } * kEventSize;
        if (int error = requests().readEvents(raw.data() + offset, room - size_t { m_eventCount } * kEventSize, read)) {
            SystemConsoleLog::logf(
                LogLevel::Error, kSubsystem, "trace facility failure, KERN_KDREADTR (errno %d)\n", error);
            // The message takes the place of the trace, and the zero count keeps the encoding step
            // from adding anything to it.
            m_base64String = "KERN_KDREADTR Failed";
            m_eventCount = 0;
            break;
        }
        if (read == 0)
            break;
        m_eventCount += static_cast<uint32_t>(read);
        if (m_verbose)
            SystemConsoleLog::logf(LogLevel::Notice, kSubsystem, "new_events=%zu, total=%u", read, m_eventCount);
    }
    if (m_eventCount > 0) {
        // Drops the room that no event filled, so the encoded length tells formatting how many
        // events there are.
        raw.resize(header + size_t { m_eventCount } * kEventSize);
        if (m_verbose) {
            SystemConsoleLog::logf(
                LogLevel::Notice, kSubsystem, "Final buffer_size=0x%zx(%zu)", raw.size(), raw.size());
            writeDebugFile("marlwick.ktrace", raw.data(), raw.size());
        }
        m_base64String += vyra::Base64::encode(raw.data(), raw.size());
    }

    // Tracing was stopped above, so it is set up again with the same number of buffers, even after
    // a failed read.
    if (int error = requests().disableBackgroundTracing())
        std::printf("disable_bg_trace failed - %d\n", error);
    if (int error = requests().enableBackgroundTracing(info.bufferCount))
        SystemConsoleLog::logf(LogLevel::Error, kSubsystem, "enable_bg_trace failed - %d\n", error);
}

void KTraceUtil::writeRawToFile(const std::filesystem::path& path)
{
    // Three bytes for every four characters, rounded up: 8 characters give (24 + 3) / 4 = 6.
    std::vector<uint8_t> bytes((m_base64String.size() * 3 + 3) / 4);
    size_t length = 0;
    if (decodeBase64(m_base64String, bytes.data(), bytes.size(), length) != kDecodeOK)
        SystemConsoleLog::log(LogLevel::Error, kSubsystem, "Problem decoding string, invalid packet");
    // A link as the last part of the path is refused, and an existing file is emptied. The 0600
    // applies only when the file is created. After a decoding error, the bytes decoded up to it
    // are what gets written.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0 && ::write(fd, bytes.data(), length) == static_cast<ssize_t>(length);
    if (fd >= 0)
        ::close(fd);
    if (!written)
        SystemConsoleLog::logf(LogLevel::Error, kSubsystem, "Problem writing to file %s", path.c_str());
}

std::string KTraceUtil::symbolicatedStringFromCodesFile(const std::filesystem::path& codesFile)
{
    // Held until the text is complete, since the walk below both reads and changes the shared
    // tables.
    std::lock_guard guard(tables().lock);
    size_t capacity = (m_base64String.size() * 3 + 3) / 4;
    std::vector<uint8_t> decoded(capacity);
    size_t length = 0;
    if (decodeBase64(m_base64String, decoded.data(), decoded.size(), length) != kDecodeOK)
        SystemConsoleLog::logf(
            LogLevel::Error, kSubsystem, "Error decoding string, invalid packet. decode_bufsize=%zu", capacity);
    // The thread count lies inside the header, so it can be read only once that much was decoded.
    if (length < kRawHeaderSize) {
        std::string answer;
        brindlowAppendFormat(answer, "No events, decoded buffer was only %zu bytes", length);
        return answer;
    }
    size_t header = paddedHeaderSize(readLittle32(decoded.data() + 4));
    // The division drops an incomplete event at the end, and a block that stops within the header
    // has no events.
    m_eventCount = length > header ? static_cast<uint32_t>((length - header) / kEventSize) : 0;
    if (m_verbose) {
        SystemConsoleLog::logf(LogLevel::Notice, kSubsystem, "eventCount=%u kd_buf size=%zu header_size=0x%zx",
            m_eventCount, kEventSize, header);
    }
    std::string out;
    // An estimate of 160 characters a row, with two further rows for every 64 events, to avoid
    // repeated growth.
    out.reserve((size_t { m_eventCount } + 2 * (m_eventCount / 64)) * 160);
    // The result is not needed: ids without a name are printed in hexadecimal.
    loadCodes(codesFile, m_verbose);

    Tables& t = tables();
    uint64_t base = 0;
    double previousElapsed = 0;
    int lines = 0;
    for (uint32_t i = 0; i < m_eventCount; ++i) {
        KernelTrace::Event event;
        std::memcpy(&event, decoded.data() + header + size_t { i } * kEventSize, sizeof event);
        // The timestamp carries the processor in its top 8 bits and the time in the other 56.
        // 0x0200000000000064 is tick 100 on processor 2.
        uint64_t now = event.timestamp & ((uint64_t { 1 } << 56) - 1);
        unsigned cpu = static_cast<unsigned>(event.timestamp >> 56);
        if (i == 0)
            base = now;
        double elapsed = double(now - base) / m_divisor;
        // 0x01400001 splits into id 0x01400000 and the start flag.
        uint32_t id = event.debugId & ~3u;
        uint32_t flags = event.debugId & 3u;

        // A page is 64 printed rows. Events that are skipped do not count towards it.
        if (i == 0 || lines >= 64) {
            if (i != 0)
                brindlowAppendFormat(
                    out, "\n\nNumber of microsecs since in last page %8.1f\n", elapsed - previousElapsed);
            out += "   AbsTime(Us)      Delta            debugid                       arg1           arg2           "
                   "arg3           arg4                thread   cpu#  command\n\n";
            lines = 0;
        }

        bool pathLine = false;
        if (id == kPathLookup) {
            auto open = t.paths.find(event.thread);
            if (flags & kFlagStart) {
                // A new start overwrites a lookup the thread left unfinished. The first argument
                // is kept for its own column, and the other three hold the first 12 bytes of the
                // path.
                PathLookup& lookup = t.paths[event.thread];
                lookup.argument = event.arguments[0];
                lookup.path.assign(reinterpret_cast<const char*>(&event.arguments[1]), 12);
                // Looked up again because inserting may have rehashed the map and made the earlier
                // iterator invalid.
                open = t.paths.find(event.thread);
            } else if (open != t.paths.end() && open->second.path.size() <= 76) {
                open->second.path.append(reinterpret_cast<const char*>(event.arguments), 16);
                open->second.path.resize(std::min(open->second.path.size(), kMaxPath));
            }
            // A lookup gives one row, at its end event, and only if its start was seen. The events
            // before it leave the delta untouched, so the row's delta reaches back to the last
            // event that got past this point.
            if (!(flags & kFlagEnd) || open == t.paths.end())
                continue;
            pathLine = true;
        }

        double delta = elapsed - previousElapsed;
        // Moves on for events that are hidden further down too, so a printed delta may be measured
        // from an event without a row.
        previousElapsed = elapsed;

        // Copied before an entry is erased, so the row of an exiting thread still shows its
        // command.
        char command[sizeof(ThreadName::command)];
        if (event.debugId == kStackHandoff) {
            auto found = t.threads.find(event.thread);
            copyCommand(event.thread, command);
            if (found != t.threads.end() && found->second.terminated)
                t.threads.erase(found);
        } else if (id == kProcessExit) {
            copyCommand(event.thread, command);
            t.threads.erase(event.thread);
        } else if (id == kThreadTerminate) {
            copyCommand(event.thread, command);
            auto found = t.threads.find(event.thread);
            // Only marked here; the entry goes at the thread's stack handoff, handled above. A
            // process exit, by contrast, erases it at once.
            if (found != t.threads.end())
                found->second.terminated = true;
        } else if (id == kNewThreadData) {
            // The first argument is the new thread's id. It waits here until its creator logs the
            // name.
            t.pending.push_back({ event.arguments[0], event.thread });
            copyCommand(event.thread, command);
        } else if (id == kNewThreadName) {
            auto pending = std::find_if(
                t.pending.begin(), t.pending.end(), [&](const PendingThread& p) { return p.creator == event.thread; });
            // The creator's oldest waiting thread gets the name. The row itself shows the
            // creator's command, since the creator logged the event.
            if (pending != t.pending.end()) {
                nameFromArguments(pending->newThread, event.arguments);
                t.pending.erase(pending);
            }
            copyCommand(event.thread, command);
        } else if (id == kExecutableName) {
            // Named before copying, unlike the cases above, so this row already shows the new
            // command.
            nameFromArguments(event.thread, event.arguments);
            copyCommand(event.thread, command);
        } else {
            copyCommand(event.thread, command);
        }

        uint32_t eventClass = event.debugId >> 24;
        uint32_t subclass = (event.debugId >> 16) & 0xff;
        // Class 7 rows other than subclass 2 appear only in verbose mode. The test must stay below
        // the table updates: 0x07010008 is class 7, subclass 1, so its row is hidden but its name
        // is still needed.
        if (eventClass == 7 && subclass != 2 && !m_verbose)
            continue;

        // No duration shows as blanks of the duration's width.
        char duration[kNumberRoom + 2] = "            ";
        if (!pathLine) {
            bool scheduling = event.debugId == kContextSwitch || event.debugId == kStackHandoff;
            bool measured = false;
            uint64_t ticks = 0;
            if ((flags & kFlagEnd) || scheduling) {
                // A switch or handoff looks for the moment the thread in its second argument was
                // made runnable, which gives that thread's wait before it ran. Other end events
                // look for a start with the same id on their own thread.
                uint64_t key = scheduling ? (uint64_t { event.arguments[1] } << 32 | kMadeRunnable)
                                          : (uint64_t { event.thread } << 32 | id);
                auto found = t.intervals.find(key);
                if (found != t.intervals.end()) {
                    ticks = now - found->second;
                    t.intervals.erase(found);
                }
                // An end event without a known start shows "(0.0)", while a switch or handoff
                // without a wait to report leaves the column blank.
                measured = !(scheduling && ticks == 0);
            }
            // Comes after the end handling, so an event with both flags closes the earlier
            // interval before opening its own. A made-runnable event is stored whatever its flags,
            // under the thread in its first argument, so that the switch can find it.
            if (((flags & kFlagStart) && id != kProcessExit && id != kThreadTerminate) || id == kMadeRunnable) {
                uint32_t keyThread = id == kMadeRunnable ? event.arguments[0] : event.thread;
                t.intervals[uint64_t { keyThread } << 32 | id] = now;
            }
            if (measured)
                formatDuration(duration, double(ticks) / m_divisor);
        }

        char elapsedText[kNumberRoom];
        char deltaText[kNumberRoom];
        formatTenths(elapsedText, elapsed, 13);
        formatTenths(deltaText, delta, 10);
        const std::string* name = codeName(id);
        if (pathLine) {
            auto open = t.paths.find(event.thread);
            const char* path = open->second.path.c_str();
            size_t pathLength = std::strlen(path);
            // Keeps the last 51 characters, where the file name is: a path of 60 loses its first
            // 9.
            if (pathLength > 51)
                path += pathLength - 51;
            if (name)
                appendLine(out, "%d %s %s%s %-28.28s  %-8x   %-51s   %-8x   %-2d  %s\n", static_cast<int>(i),
                    elapsedText, deltaText, duration, name->c_str(), open->second.argument, path, event.thread,
                    static_cast<int>(cpu), command);
            else
                appendLine(out, "%d %s %s%s %-28x  %-8x   %-51s   %-8x   %-2d  %s\n", static_cast<int>(i), elapsedText,
                    deltaText, duration, event.debugId, open->second.argument, path, event.thread,
                    static_cast<int>(cpu), command);
            // Has to follow the row, because the path pointer leads into this entry. Erasing it
            // closes the lookup, so further pieces without a new start are ignored.
            t.paths.erase(open);
        } else if (name) {
            appendLine(out,
                "%d %s %s%s %-28.28s  %-8lx       %-8lx       %-8lx       %-8lx            %-8x   %-2d  %s\n",
                static_cast<int>(i), elapsedText, deltaText, duration, name->c_str(),
                static_cast<unsigned long>(event.arguments[0]), static_cast<unsigned long>(event.arguments[1]),
                static_cast<unsigned long>(event.arguments[2]), static_cast<unsigned long>(event.arguments[3]),
                event.thread, static_cast<int>(cpu), command);
        } else {
            // Without a name the full debug id is shown, flag bits included.
            appendLine(out, "%d %s %s%s %-28x  %-8lx       %-8lx       %-8lx       %-8lx            %-8x   %-2d  %s\n",
                static_cast<int>(i), elapsedText, deltaText, duration, event.debugId,
                static_cast<unsigned long>(event.arguments[0]), static_cast<unsigned long>(event.arguments[1]),
                static_cast<unsigned long>(event.arguments[2]), static_cast<unsigned long>(event.arguments[3]),
                event.thread, static_cast<int>(cpu), command);
        }
        ++lines;
    }
    return out;
}

KTraceUtil::Requests& KTraceUtil::requests()
{
    // One object for the whole process, handed out by reference, so a change made to it reaches
    // every later capture.
    static Requests current;
    return current;
}

std::string KTraceUtil::threadCommand(uint32_t thread)
{
    std::lock_guard guard(tables().lock);
    return commandOf(thread);
}

void KTraceUtil::clearTables()
{
    // Open lookups and intervals otherwise carry over from one formatting to the next, where a
    // start from an old trace could be paired with an end in a new one.
    std::lock_guard guard(tables().lock);
    tables().threads.clear();
    tables().codes.clear();
    tables().paths.clear();
    tables().intervals.clear();
    tables().pending.clear();
}

}
