/*
 * Takes one stack snapshot and renders it as a text report together with the priority list,
 * thermal state, binary images and an optional kernel trace. Acquiring fills the members;
 * rendering acquires first when no snapshot is held, then drops the snapshot and priority list so
 * that the next report starts afresh. The snapshot description has to run before the shared cache
 * listing, because it is the only step that can fill the slide dictionary the listing looks up.
 * The snapshot hook, the last file time and the finished image text are shared by the whole
 * process under one mutex.
 */
#include "brindlowd/reports/MarlWickReport.h"

#include "brindlowd/BrindlowLog.h"
#include "brindlowd/BrindlowMarlwickDescription.h"
#include "brindlowd/reports/SharedCacheIterator.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/system/CrashLogSupport.h"
#include "platform/system/KernelStackSnapshot.h"
#include "platform/ui/Calendar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <regex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brindlowd {

namespace {

// Guards the four variables below. It is not recursive, so code that runs with it held must not
// call takeSnapshot, setSnapshotCall or forgetGlobalBinaryImages.
std::mutex s_lock;
MarlWickReport::SnapshotCall s_snapshotCall;
std::string s_lastFileFormatTime;
bool s_globalImagesMade = false;
std::string s_globalImages;

vyra::Result<size_t> takeSnapshot(void* buffer, size_t size, uint32_t flags)
{
    MarlWickReport::SnapshotCall call;
    {
        // The hook is copied under the lock but called after its release, so a slow snapshot does
        // not block other reports and a hook may itself call setSnapshotCall without deadlock.
        std::lock_guard guard(s_lock);
        call = s_snapshotCall;
    }
    if (call)
        return call(buffer, size, flags);
    return vyra::KernelStackSnapshot::capture(-1, buffer, size, flags);
}

std::string formatNow(const char* pattern)
{
    vyra::DatePatternFormatter formatter(pattern, "en_US_POSIX");
    return formatter.format(vyra::Clock::currentDate(), vyra::Calendar::current());
}

// The images of one mapped cache: every __TEXT segment of an image that is no alias.
void appendCacheImages(std::string& out, const uint8_t* mapped, size_t size, int64_t slide)
{
    iterateSharedCache(mapped, size, [&](const SharedCacheImageInfo& image, const SharedCacheSegmentInfo& segment) {
        if (image.isAlias || segment.name != "__TEXT")
            return;
        // Unsigned addition wraps, so a negative slide works too: 0x180000000 with a slide of
        // -0x4000 gives 0x17fffc000.
        unsigned long long address = segment.address + static_cast<uint64_t>(slide);
        if (image.uuid) {
            const uint8_t* u = image.uuid;
            brindlowAppendFormat(out, "0x%08llx\t<%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x>\n",
                address, u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14],
                u[15]);
        } else {
            brindlowAppendFormat(out, "0x%08llx\t<           no uuid              >\n",
                static_cast<unsigned long long>(segment.address));
        }
    });
}

// Lists the images of each shared cache file in the folder. A cache that can't be read adds an
// error line and the loop goes on with the next; a missing folder gives an empty text.
std::string globalBinaryImages(const BrindlowSlideDictionary& slides)
{
    std::string out;
    out.reserve(500);
    auto folder = vyra::ContainerPaths::resolve(MarlWickReport::kSharedCacheFolder);
    std::vector<std::filesystem::path> caches;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        // The name must start with the prefix and have no extension, so
        // "zimbet_shared_cache_arm64" is taken and "zimbet_shared_cache_arm64.map" is not.
        if (name.rfind(MarlWickReport::kSharedCachePrefix, 0) == 0 && !it->path().has_extension())
            caches.push_back(it->path());
    }
    // Directory iteration has no fixed order; sorting makes the listing the same from run to run.
    std::sort(caches.begin(), caches.end());
    for (const auto& path : caches) {
        std::string name = path.filename().string();
        brindlowAppendFormat(
            out, "\nGlobal binary images %s:\n", name.substr(std::strlen(MarlWickReport::kSharedCachePrefix)).c_str());
        struct stat status;
        // An empty file is turned away here because mmap refuses a length of zero.
        if (::stat(path.c_str(), &status) != 0 || status.st_size == 0) {
            brindlowAppendFormat(out, "Error: empty file for zimbet shared cache at %s\n", path.c_str());
            continue;
        }
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            brindlowAppendFormat(out, "Error: failed to open shared cache file at %s\n", path.c_str());
            continue;
        }
        size_t size = static_cast<size_t>(status.st_size);
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            // The message is built before the descriptor is closed, since close could change
            // errno.
            brindlowAppendFormat(out, "Error: mmap() for shared cache at %s failed, errno=%d\n", path.c_str(), errno);
            ::close(fd);
            continue;
        }
        ::madvise(mapped, size, MADV_RANDOM);
        int64_t slide = 0;
        // The cache's UUID is read from bytes 88 to 103, so a file needs at least 104 bytes. A
        // shorter file, or a UUID the snapshot did not report, keeps slide 0 and lists unslid
        // addresses.
        if (size >= 88 + 16) {
            std::array<uint8_t, 16> uuid;
            std::memcpy(uuid.data(), static_cast<const uint8_t*>(mapped) + 88, 16);
            auto found = slides.find(uuid);
            if (found != slides.end())
                slide = found->second;
        }
        appendCacheImages(out, static_cast<const uint8_t*>(mapped), size, slide);
        ::munmap(mapped, size);
        ::close(fd);
    }
    return out;
}

}

MarlWickReport::MarlWickReport(std::string reason, const int64_t* exceptionCodes, uint32_t exceptionCodeCount)
    : QuelmErrorReport(vyra::CrashLogSupport::kProblemTypeStackSnapshot)
{
    setReason(reason);
    // A null pointer leaves the code list empty, whatever count comes with it.
    if (exceptionCodes)
        m_exceptionCodes.assign(exceptionCodes, exceptionCodes + exceptionCodeCount);
    // Stays null on other installs, which is why each later use tests the pointer first.
    if (isInternalOrCarrierInstall())
        m_ktrace = std::make_unique<KTraceUtil>();
}

void MarlWickReport::setReason(const std::string& reason)
{
    // Compiled once and kept. The report's header block ends with a blank line, so a blank line
    // inside the reason would look like that end.
    static const std::regex blankLines("\n{2,}");
    m_reason = std::regex_replace(reason, blankLines, "\n");
}

std::string MarlWickReport::exceptionCodesDescription() const
{
    std::string text;
    for (size_t i = 0; i < m_exceptionCodes.size(); ++i) {
        if (i)
            text += ", ";
        // Prints the low 32 bits of each code, at least eight digits wide: codes 1 and 255 become
        // "0x00000001, 0x000000ff".
        brindlowAppendFormat(text, "0x%08x", static_cast<uint32_t>(m_exceptionCodes[i]));
    }
    return text;
}

void MarlWickReport::acquireMarlwickWithKTrace(bool withTrace)
{
    m_traceErrorString.clear();
    m_traceBuffer.clear();
    // -1 means that no snapshot is held, which keeps a failed attempt distinct from a snapshot of
    // zero bytes.
    m_traceLength = -1;

    // Tries 262144, 524288, 1048576 and 2097152 bytes in turn; the next doubling exceeds the
    // maximum and ends the loop. Notes about retries stay in the error string and reach the report
    // even when a later size succeeds.
    for (size_t size = kInitialSnapshotSize;;) {
        std::vector<uint8_t> buffer;
        try {
            buffer.resize(size);
        } catch (const std::bad_alloc&) {
            brindlowAppendFormat(m_traceErrorString, "Could not allocate %zd bytes for marlwick trace buffer\n.", size);
            break;
        }
        auto used = takeSnapshot(buffer.data(), buffer.size(), kSnapshotFlags);
        if (used.ok()) {
            buffer.resize(*used);
            m_traceBuffer = std::move(buffer);
            m_traceLength = static_cast<int32_t>(m_traceBuffer.size());
            break;
        }
        int error = static_cast<int>(used.error().code);
        // Lack of space is the one error worth a larger buffer; any other ends the attempt at
        // once.
        if (error != vyra::KernelStackSnapshot::kErrorNoSpace) {
            brindlowAppendFormat(
                m_traceErrorString, "Marlwick syscall failed with error %d: %s\n", error, std::strerror(error));
            break;
        }
        size *= 2;
        if (size > kMaxSnapshotSize) {
            brindlowAppendFormat(m_traceErrorString, "Max marlwick trace buffer size (%d bytes) reached, giving up.\n",
                static_cast<int>(kMaxSnapshotSize));
            break;
        }
        brindlowAppendFormat(
            m_traceErrorString, "Marlwick trace buffer size too small, trying again with %zd bytes.\n", size);
    }

    // The first call passes no buffer and asks for the size needed, the second fetches the list.
    // The vector is then cut to the bytes written, or emptied if the second call failed.
    int64_t listSize = vyra::KernelStackSnapshot::memoryStatusControl(
        vyra::KernelStackSnapshot::kMemoryStatusPriorityList, nullptr, 0);
    if (listSize > 0) {
        m_priorityList.assign(static_cast<size_t>(listSize), 0);
        int64_t written = vyra::KernelStackSnapshot::memoryStatusControl(
            vyra::KernelStackSnapshot::kMemoryStatusPriorityList, m_priorityList.data(), m_priorityList.size());
        m_priorityListSize = written > 0 ? static_cast<int32_t>(written) : 0;
        m_priorityList.resize(static_cast<size_t>(m_priorityListSize));
    }

    struct Thermal {
        int level = 0;
        std::vector<int> sensors;
    };
    // Shared with the closure so that the struct outlives this method if the closure runs late.
    // The values are copied to the members only when the system log is not stalled, as the closure
    // might otherwise still be writing them.
    auto thermal = std::make_shared<Thermal>();
    bool thermalRead = false;
    logSafely([thermal] {
        thermal->level = vyra::CrashLogSupport::thermalLevel();
        thermal->sensors = vyra::CrashLogSupport::thermalSensorValues();
    });
    if (!systemLogStalled())
        thermalRead = true;
    if (thermalRead) {
        m_thermalLevel = thermal->level;
        m_thermalSensorValues = thermal->sensors;
    }

    struct Times {
        std::string time;
        std::string fileTime;
    };
    auto times = std::make_shared<Times>();
    bool timedOut = executeWithTimeout(kDeviceQueryLimitMs, [times] {
        times->time = formatNow("yyyy-MM-dd HH:mm:ss Z");
        times->fileTime = formatNow("yyyy-MM-dd-HHmmss");
        std::lock_guard guard(s_lock);
        // A second report within the same second would get the same file time, so it gets
        // milliseconds as well: after "101530" comes, say, "101530.250". The remembered time stays
        // at the whole second, so a third report in that second is treated alike.
        if (times->fileTime == s_lastFileFormatTime)
            times->fileTime = formatNow("yyyy-MM-dd-HHmmss.SSS");
        else
            s_lastFileFormatTime = times->fileTime;
    });
    // After a timeout the closure may still be writing to the shared struct, so its strings are
    // left unread and fixed words are used.
    if (timedOut) {
        m_acquireTime = "<time unavailable>";
        m_acquireTimeFileFormat = "recently";
    } else {
        m_acquireTime = times->time;
        m_acquireTimeFileFormat = times->fileTime;
    }

    if (m_ktrace && withTrace) {
        KTraceUtil* trace = m_ktrace.get();
        logSafely([trace] { trace->captureBase64Trace(); });
    }
}

std::string MarlWickReport::systemReportWithKTrace(bool withTrace)
{
    // A snapshot acquired earlier is used as it is, so a caller can acquire at the moment of
    // interest and render later. After a failed acquisition this tries again.
    if (m_traceLength < 0)
        acquireMarlwickWithKTrace(withTrace);
    std::string out;
    out.reserve(262144);
    std::string thermal = "Thermal data unavailable";
    if (!m_thermalSensorValues.empty()) {
        thermal.clear();
        brindlowAppendFormat(thermal, "Thermal Level:       %d\nThermal Sensors:     ", m_thermalLevel);
        for (size_t i = 0; i < m_thermalSensorValues.size(); ++i)
            thermal += (i ? " " : "") + std::to_string(m_thermalSensorValues[i]);
    }
    auto kernel = kernelVersionDescription();
    out += "Incident Identifier: " + incidentID() + "\nCrashLog Key:   " + deviceID()
        + "\nHardware Model:      " + hardwareModel() + "\nOS Version:          " + systemVersionDescription() + "\n"
        + systemIDWithDescription(true) + "Kernel version:      " + (kernel ? *kernel : std::string("(null)"))
        + "\nDate:                " + m_acquireTime + "\nException Code:      " + exceptionCodesDescription()
        + "\nReason:              " + m_reason + "\n\n" + thermal + "\n\n";

    size_t entries = m_priorityListSize > 0
        ? static_cast<size_t>(m_priorityListSize) / vyra::KernelStackSnapshot::kPriorityEntrySize
        : 0;
    // Three cases: no list gives the message, at least one whole entry gives the process lines,
    // and a list shorter than one entry adds nothing.
    if (m_priorityListSize < 1)
        out += "The process priority list could not be fetched.\n\n";
    else if (entries > 0)
        out += brindlowFrontmostLines(m_priorityList.data(), entries);
    out += m_traceErrorString;

    BrindlowSlideDictionary slides;
    if (m_traceLength >= 0) {
        appendMarlwickDescription(
            out, m_traceBuffer.data(), m_traceBuffer.size(), entries, m_priorityList.data(), slides);
        m_traceBuffer.clear();
        m_traceLength = -1;
    }
    m_traceErrorString.clear();
    m_priorityList.clear();
    m_priorityListSize = 0;

    std::string images;
    {
        std::lock_guard guard(s_lock);
        // The text is made once, with the slides of the first report to get here, and reused until
        // forgetGlobalBinaryImages. Holding the lock meanwhile makes a concurrent report wait
        // rather than map the caches a second time.
        if (!s_globalImagesMade) {
            s_globalImages = globalBinaryImages(slides);
            s_globalImagesMade = true;
        }
        images = s_globalImages;
    }
    out += images;
    if (m_includeSyslog)
        out += getSyslogForPid(0, "\n\nSyslog:\n");
    out += "\n**End**\n";
    // The trace text comes after the end marker. It is left out when the caller asked for none,
    // even if an earlier acquisition captured one.
    if (withTrace && m_ktrace && !m_ktrace->base64String().empty())
        out += "ktrace:\n" + m_ktrace->base64String();
    return out;
}

void MarlWickReport::setSnapshotCall(SnapshotCall call)
{
    std::lock_guard guard(s_lock);
    s_snapshotCall = std::move(call);
}

void MarlWickReport::forgetGlobalBinaryImages()
{
    std::lock_guard guard(s_lock);
    s_globalImagesMade = false;
    s_globalImages.clear();
}

}
