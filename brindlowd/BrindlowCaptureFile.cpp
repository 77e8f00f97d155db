/*
 * Takes a stack snapshot into a temporary memory mapping and stores it in a capture file as three
 * typed, length-prefixed blocks: the snapshot with its tick time, the reclaim priority list and a
 * text header. Index 0 creates the file and a new incident identifier; any other index appends to
 * the existing file and reuses that identifier, so index 0 has to come first on the same object.
 * The snapshot is taken before the file is opened, so a failed snapshot leaves no file behind. A
 * failed write is undone, by removing a new file or cutting an old one back to its former length.
 */
#include "brindlowd/BrindlowCaptureFile.h"

#include "brindlowd/BrindlowLog.h"
#include "brindlowd/BrindlowSnapshotSource.h"
#include "brindlowd/BrindlowTracepoints.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/TickClock.h"
#include "platform/system/KernelTrace.h"
#include "platform/ui/Calendar.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>
#include <vector>

namespace brindlowd {

namespace {

constexpr const char* kReportDatePattern = "yyyy-MM-dd HH:mm:ss Z";
constexpr mode_t kCaptureFileMode = 0600;

// Takes the error number as an argument because errno may change before the message is built. The
// number is also kept as a detail, so callers need not parse the text.
vyra::Error systemError(const char* what, const std::string& path, int error)
{
    return vyra::Error(BrindlowCaptureFile::kErrorDomain, BrindlowCaptureFile::kErrorSystem,
        { { vyra::Error::kDescriptionKey, vyra::Value(std::string(what) + " " + path + ": " + std::strerror(error)) },
            { "errno", vyra::Value(int64_t { error }) } });
}

// Writes all of it at `offset`, or says why not (a short write on a full disk is a failure too).
bool writeAllAt(int fd, const void* bytes, size_t size, off_t offset, int& error)
{
    const auto* cursor = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        // pwrite leaves the file position alone, so the caller keeps track of the offset. It may
        // write only part of the bytes, hence the loop.
        ssize_t written = ::pwrite(fd, cursor, size, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk.
            error = written < 0 ? errno : ENOSPC;
            return false;
        }
        cursor += written;
        size -= static_cast<size_t>(written);
        offset += written;
    }
    return true;
}

// The reserved snapshot buffer, released on every path out of a capture.
class SnapshotBuffer {
public:
    SnapshotBuffer()
    {
        void* address = ::mmap(nullptr, BrindlowCaptureFile::kSnapshotReservation, PROT_READ | PROT_WRITE,
            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // The address stays null on failure, and capture() checks for that.
        if (address == MAP_FAILED)
            return;
        m_address = address;
        // Anonymous memory already reads as zero; writing to it makes the kernel supply the pages
        // now, not while the snapshot is being taken.
        std::memset(m_address, 0, BrindlowCaptureFile::kSnapshotSize);
    }
    ~SnapshotBuffer()
    {
        if (m_address && ::munmap(m_address, BrindlowCaptureFile::kSnapshotReservation) != 0)
            brindlowLog("Failed to release marlwick buffer: %s", std::strerror(errno));
    }
    // A copy would unmap the same memory a second time.
    SnapshotBuffer(const SnapshotBuffer&) = delete;
    SnapshotBuffer& operator=(const SnapshotBuffer&) = delete;
    void* address() const { return m_address; }

private:
    void* m_address = nullptr;
};

}

std::string brindlowMakeIncidentIdentifier()
{
    // Starts at zero, so if getrandom fails the remaining bytes are still defined and the text
    // keeps its form.
    uint8_t bytes[16] = {};
    size_t filled = 0;
    while (filled < sizeof(bytes)) {
        ssize_t got = ::getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<size_t>(got);
    }
    // Sets the version and variant bits of a random (version 4) UUID: 0xA7 in byte 6 becomes 0x47,
    // and 0xFF in byte 8 becomes 0xBF.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < sizeof(bytes); ++i) {
        // Gives the 8-4-4-4-12 grouping: 32 digits and 4 hyphens, the 36 characters reserved
        // above.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

BrindlowCaptureFile::BrindlowCaptureFile(
    BrindlowSnapshotSource& source, const BrindlowReportHeader& header, const std::atomic<int>* logLevel)
    : m_source(source)
    , m_header(header)
    , m_logLevel(logLevel)
{
}

void BrindlowCaptureFile::setUserFramePids(std::vector<int32_t> pids)
{
    m_source.setUserFramePids(std::move(pids));
}

vyra::Status BrindlowCaptureFile::acquireMarlwick(
    const std::string& devicePath, uint64_t index, const std::string& reason, bool isLaunch)
{
    vyra::KernelTrace::point(kTraceAcquireMarlwickBegin);
    auto status = capture(devicePath, index, reason, isLaunch);
    // Only a failed snapshot marks the end tracepoint with all ones. File errors are traced as 0,
    // like success, and show only in the returned status.
    uint64_t mark = status.ok() || status.error().code != kErrorSnapshot ? 0 : ~uint64_t { 0 };
    vyra::KernelTrace::point(kTraceAcquireMarlwickEnd, mark, mark);
    return status;
}

std::string BrindlowCaptureFile::textHeader(const std::string& reason, bool isLaunch) const
{
    // Built once and reused; the POSIX locale keeps the date's form independent of the user's
    // language settings.
    static const vyra::DatePatternFormatter formatter(kReportDatePattern, "en_US_POSIX");
    std::string date
        = "Date:                " + formatter.format(vyra::Clock::currentDate(), vyra::Calendar::current()) + "\n";
    // An overlong date line is cut so that, with its newline, it is exactly kDateLineLimit bytes.
    if (date.size() > kDateLineLimit) {
        date.resize(kDateLineLimit - 1);
        date.push_back('\n');
    }
    // The header's "Line" fields go in unchanged, so they must bring their own label and newline;
    // the hardware model and kernel version are bare values labelled here.
    std::string text = m_header.bugTypeLine;
    if (m_incidentIdentifier)
        text += "Incident Identifier: " + *m_incidentIdentifier + "\n";
    text += m_header.deviceKeyLine;
    text += "Hardware Model:      " + m_header.hardwareModel + "\n";
    text += m_header.osVersionLine;
    text += m_header.udidLine;
    text += "Kernel version:      " + m_header.kernelVersion + "\n";
    text += date;
    text += isLaunch ? "Exception Code:      0x01badbad\n" : "Exception Code:      0x00badbad\n";
    text += "Reason:              " + reason + "\n";
    text += "\nThermal data unavailable\n\n";
    // The terminating NUL is part of the string's size, so it is counted in the block length and
    // written to the file.
    text.push_back('\0');
    return text;
}

vyra::Status BrindlowCaptureFile::capture(
    const std::string& devicePath, uint64_t index, const std::string& reason, bool isLaunch)
{
    SnapshotBuffer buffer;
    if (!buffer.address()) {
        brindlowLog("Failed to allocate marlwick buffer. No marlwick possible.");
        return systemError("mmap", devicePath, errno);
    }
    auto used = m_source.captureStackSnapshot(buffer.address(), kSnapshotSize,
        BrindlowSnapshotSource::kFlagImageLoadInfo | BrindlowSnapshotSource::kFlagGlobalMemoryStats);
    if (!used.ok()) {
        brindlowLog("Failed to capture marlwick: %s", used.error().description().c_str());
        // Replaces the source's error code with kErrorSnapshot, which acquireMarlwick() looks for,
        // and keeps the source's details.
        return vyra::Error(kErrorDomain, kErrorSnapshot, used.error().details);
    }
    // Limits the reported size to the buffer's, so the write below cannot read past it.
    size_t n = std::min(*used, kSnapshotSize);
    // Read straight after the snapshot, so that slow file work does not shift the recorded time.
    uint64_t captured = vyra::TickClock::now();

    auto path = vyra::ContainerPaths::resolve(devicePath);
    vyra::FileDescriptor fd;
    off_t start = 0;
    if (index == 0) {
        // Set before textHeader() runs, so the first capture's text carries it too.
        m_incidentIdentifier = brindlowMakeIncidentIdentifier();
        // O_EXCL makes an existing file an error instead of overwriting it, and O_NOFOLLOW refuses
        // a symbolic link as the last path component.
        fd = vyra::FileDescriptor(
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kCaptureFileMode));
        if (fd.get() < 0) {
            // Saved first, since logging may change errno.
            int error = errno;
            brindlowLog("Could not create file - won't take a marlwick");
            m_incidentIdentifier.reset();
            if (error == EEXIST)
                return vyra::Error::withDescription(kErrorDomain, kErrorExists, "exists: " + path.string());
            return systemError("create", path.string(), error);
        }
    } else {
        // Without O_CREAT, a later capture fails if the first one's file is gone.
        fd = vyra::FileDescriptor(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0) {
            int error = errno;
            brindlowLog("Could not open file - won't take a marlwick subsequent marlwick");
            return systemError("open", path.string(), error);
        }
        // The old end of the file is both where the new blocks begin and the length to return to
        // if a write fails.
        start = ::lseek(fd.get(), 0, SEEK_END);
        if (start < 0)
            return systemError("seek", path.string(), errno);
    }

    std::vector<uint8_t> priorities(m_source.priorityListSize());
    // An empty list is never asked for, and a returned count larger than the buffer is cut to its
    // size.
    size_t k = priorities.empty()
        ? 0
        : std::min(m_source.priorityList(priorities.data(), priorities.size()), priorities.size());
    std::string text = textHeader(reason, isLaunch);

    int error = 0;
    off_t offset = start;
    auto put = [&](const void* bytes, size_t size) {
        if (!writeAllAt(fd.get(), bytes, size, offset, error))
            return false;
        offset += static_cast<off_t>(size);
        return true;
    };
    auto block = [&](uint32_t type, size_t payload) {
        // The length field covers the block header as well as the payload, so a payload of 100
        // bytes is stored as kArtraceBlockHeaderSize + 100.
        artrace_block_header header { type, static_cast<uint32_t>(kArtraceBlockHeaderSize + payload) };
        return put(&header, sizeof(header));
    };
    bool written = true;
    if (index == 0) {
        // Bytes after the magic number stay zero.
        uint8_t fileHeader[kArtraceFileHeaderSize] = {};
        std::memcpy(fileHeader, &kArtraceFileMagic, sizeof(kArtraceFileMagic));
        written = put(fileHeader, sizeof(fileHeader));
    }
    // The && chain stops at the first failed write, so `error` keeps that failure's cause. The
    // payload length includes the 8-byte tick value that follows the snapshot.
    written = written && block(ARTRACE_BLOCK_MARLWICK, n + sizeof(captured)) && put(buffer.address(), n)
        && put(&captured, sizeof(captured));
    // An empty list still gets its block, with no payload, so each capture has the same three
    // blocks in the same order.
    written = written && block(ARTRACE_BLOCK_RECLAIM_PRIORITY_LIST, k) && (k == 0 || put(priorities.data(), k));
    written = written && block(ARTRACE_BLOCK_STRINGS, text.size()) && put(text.data(), text.size());
    if (written)
        return vyra::Status::success();

    brindlowLog("Failed to write marlwick %llu to %s: %s", static_cast<unsigned long long>(index), path.c_str(),
        std::strerror(error));
    // Restores what was there before: a new file is removed along with its identifier, while an
    // older one loses only the partial blocks and keeps its earlier captures.
    if (index == 0) {
        ::unlink(path.c_str());
        m_incidentIdentifier.reset();
    } else if (::ftruncate(fd.get(), start) != 0) {
        brindlowLog(
            "Failed to cut %s back to %lld: %s", path.c_str(), static_cast<long long>(start), std::strerror(errno));
    }
    // Reports the write's own error, even if the clean-up failed as well.
    return systemError("write", path.string(), error);
}

}
