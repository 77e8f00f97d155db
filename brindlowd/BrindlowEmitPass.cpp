/*
 * Turns finished capture files into text reports. A pass lists the capture folder, claims each
 * capture by renaming it, reads it whole and writes one report per captured marlwick. The capture
 * is then deleted, unless a report could not be written, in which case it gets its old name back
 * for the next pass.
 */
#include "brindlowd/BrindlowEmitPass.h"

#include "brindlowd/BrindlowCaptureSequence.h"
#include "brindlowd/BrindlowLog.h"
#include "brindlowd/BrindlowMarlwickDescription.h"
#include "brindlowd/BrindlowTracepoints.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/system/KernelStackSnapshot.h"
#include "platform/system/KernelTrace.h"
#include "platform/system/SymbolResolver.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brindlowd {

namespace fs = std::filesystem;

namespace {

// The length is compared first, since the subtraction would wrap around for a text shorter than
// the suffix.
bool endsWith(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The whole file, opened without following a link; false (logged) when it cannot be opened or read.
bool readCaptureFile(const std::string& path, std::string& bytes)
{
    vyra::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        brindlowLog("emitMarlwick: Failed to open %s. Skipping.", path.c_str());
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // An interrupted read has transferred nothing, so repeating it loses no data.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            brindlowLog("Error reading file: %s - %s", path.c_str(), std::strerror(errno));
            return false;
        }
        // End of file. An empty file therefore succeeds with no bytes, and judging them is left to
        // the parser.
        if (n == 0)
            return true;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

}

BrindlowEmitPass::BrindlowEmitPass(const std::atomic<int>* logLevel, double msPerTick, InProgressCheck isBeingWritten)
    : m_logLevel(logLevel)
    , m_msPerTick(msPerTick)
    , m_isBeingWritten(std::move(isBeingWritten))
{
}

// For a capture named /d/hang plus the capture suffix, index 1 gives /d/hang-1.ips. A path without
// the suffix is kept whole.
std::string BrindlowEmitPass::HangReportName(const std::string& capturePath, size_t index)
{
    std::string base = capturePath;
    if (endsWith(base, kCaptureSuffix))
        base.resize(base.size() - std::strlen(kCaptureSuffix));
    return base + "-" + std::to_string(index) + ".ips";
}

void BrindlowEmitPass::emitMarlwicks()
{
    vyra::KernelTrace::point(kTraceEmitMarlwicksBegin);
    // The entries first, then the files: a capture renamed back for the next pass is not met again in this one.
    std::vector<fs::path> entries;
    std::error_code error;
    fs::path folder = vyra::ContainerPaths::resolve(BrindlowCaptureSequence::kCaptureFolder);
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error))
        entries.push_back(walk->path());
    // A missing folder just means there are no captures. After other errors the walk has ended
    // early, but the entries gathered so far are still processed.
    if (error && error != std::errc::no_such_file_or_directory)
        brindlowLog("Error walking tree");
    for (const auto& entry : entries)
        (void)emitMarlwick(entry);
    vyra::KernelTrace::point(kTraceEmitMarlwicksEnd);
}

// True once the capture has been claimed, even if it was malformed or put back for later; false
// when it was passed over.
bool BrindlowEmitPass::emitMarlwick(const fs::path& path)
{
    std::string name = path.string();
    std::error_code error;
    // symlink_status() does not follow links, so a link to a capture is skipped, as is an entry
    // that has vanished since the walk.
    if (!endsWith(name, kCaptureSuffix) || !fs::is_regular_file(fs::symlink_status(path, error)))
        return false;
    // Asked before the rename, so a capture still being written is not moved away from its writer.
    if (m_isBeingWritten && m_isBeingWritten(path))
        return false;
    std::string processing = name + kProcessingSuffix;
    if (::rename(name.c_str(), processing.c_str()) != 0) {
        brindlowLog("emitMarlwick: Failed to open %s. Skipping.", name.c_str());
        return false;
    }

    std::string bytes;
    BrindlowCaptureFileReader::Contents contents;
    bool wellFormed
        = readCaptureFile(processing, bytes) && BrindlowCaptureFileReader::read(bytes, processing, contents);
    bytes.clear();
    // A malformed capture is not put back, as its content would fail again in the next pass; it is
    // deleted like one whose reports are all written.
    if (wellFormed && !writeReports(name, contents)) {
        // Kept for the next pass rather than lost with its captures.
        if (::rename(processing.c_str(), name.c_str()) == 0)
            return true;
        brindlowLog("Failed to keep %s for the next pass: %s", name.c_str(), std::strerror(errno));
    }
    ::unlink(processing.c_str());
    return true;
}

// Stops at the first report that fails. If report 1 of 3 fails, report 0 is already there, and the
// next pass begins again at 0 under the same names.
bool BrindlowEmitPass::writeReports(const std::string& capturePath, const BrindlowCaptureFileReader::Contents& contents)
{
    // The shortest list sets the count, which keeps the indexing in reportText() in range: 3
    // marlwicks, 3 strings and 2 priority lists give 2 reports.
    size_t reports = std::min({ contents.marlwicks.size(), contents.strings.size(), contents.priorityLists.size() });
    for (size_t i = 0; i < reports; ++i) {
        std::string reportPath = HangReportName(capturePath, i);
        brindlowLogAt(m_logLevel, 1, "Write marlwick to file: %s", reportPath.c_str());
        auto written = vyra::FileUtilities::writeFileAtomically(reportPath, reportText(contents, i), 0644);
        if (!written.ok()) {
            brindlowLog("Cannot open new .ips file: %s", reportPath.c_str());
            return false;
        }
    }
    return true;
}

std::string BrindlowEmitPass::reportText(const BrindlowCaptureFileReader::Contents& contents, size_t index) const
{
    const std::string& strings = contents.strings[index];
    const std::string& marlwick = contents.marlwicks[index];
    const std::string& priorities = contents.priorityLists[index];
    const auto* priorityBytes = reinterpret_cast<const uint8_t*>(priorities.data());
    // The division drops an incomplete entry at the end.
    size_t priorityCount = priorities.size() / vyra::KernelStackSnapshot::kPriorityEntrySize;

    // Stops at the first NUL, or takes the whole string if there is none, without reading past its
    // end.
    std::string text(strings.data(), ::strnlen(strings.data(), strings.size()));
    text += brindlowFrontmostLines(priorityBytes, priorityCount);
    uint64_t captured = 0;
    size_t snapshotLength = 0;
    // The last 8 bytes are the capture time and the rest is the snapshot: 1000 bytes split into
    // 992 and 8. Data shorter than 8 bytes leaves both values 0. The copy avoids an unaligned
    // read.
    if (marlwick.size() >= sizeof(captured)) {
        snapshotLength = marlwick.size() - sizeof(captured);
        std::memcpy(&captured, marlwick.data() + snapshotLength, sizeof(captured));
    }
    // Ticks to seconds: 2400000000 ticks at 1/24000 ms each are 100000 ms, printed as 100.
    brindlowAppendFormat(text, "TickAbsoluteTimeSecs: %f\n", static_cast<double>(captured) * m_msPerTick / 1000);

    std::string description;
    description.reserve(kDescriptionCapacity);
    BrindlowSlideDictionary slides;
    // Has to run before the loop below, which looks up the slides gathered here.
    appendMarlwickDescription(description, reinterpret_cast<const uint8_t*>(marlwick.data()), snapshotLength,
        priorityCount, priorityBytes, slides);
    text += description;

    for (const auto& cache : vyra::SymbolResolver::sharedCaches()) {
        auto slide = slides.find(cache.uuid);
        // A cache with no recorded slide is listed at its plain load addresses. Otherwise a load
        // address of 0x180000000 with a slide of 0x4000 prints as 0x180004000; a negative slide
        // also works, since the unsigned sum wraps to the lower address.
        int64_t offset = slide == slides.end() ? 0 : slide->second;
        brindlowAppendFormat(text, "\nGlobal binary images %s:\n", cache.architecture.c_str());
        for (const auto& library : cache.libraries) {
            // One library without a UUID costs its line, not the daemon.
            if (!library.uuid) {
                brindlowLog("Error: Found library with no UUID");
                continue;
            }
            brindlowAppendFormat(text, "0x%llx\t<%s>\n",
                static_cast<unsigned long long>(library.loadAddress + static_cast<uint64_t>(offset)),
                vyra::SymbolResolver::hexText(*library.uuid).c_str());
        }
    }
    return text;
}

}
