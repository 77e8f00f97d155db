#pragma once

#include "brindlowd/BrindlowReportHeader.h"
#include "platform/foundation/Result.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brindlowd {

class BrindlowSnapshotSource;

// A capture file (".arhang") is a 4096-byte header whose first u32 is the magic, then blocks of
// {u32 type, u32 size including this header} and their payloads, without gaps, native byte order.
constexpr uint32_t kArtraceFileMagic = 0x41525430;
constexpr size_t kArtraceFileHeaderSize = 4096;
constexpr size_t kArtraceBlockHeaderSize = 8;

enum ArtraceBlockType : uint32_t {
    // The snapshot bytes as the kernel gave them, then the u64 tick time right after the capture.
    ARTRACE_BLOCK_MARLWICK = 400,
    // The text header of the report, ending in one NUL.
    ARTRACE_BLOCK_STRINGS = 401,
    // The kernel's priority list: 24-byte entries of i32 pid, i32 band, u32 flags.
    ARTRACE_BLOCK_RECLAIM_PRIORITY_LIST = 402,
};

struct artrace_block_header {
    uint32_t type;
    uint32_t size;
};
static_assert(sizeof(artrace_block_header) == kArtraceBlockHeaderSize);

// Appends the captures of one hang sequence to its capture file: each capture is one snapshot of the whole
// system (block 400), the priority list (402) and the report's text header (401). Runs only on the capture
// thread.
//
// A capture is written whole or not at all: every write is checked, and a failed capture cuts the file back
// to where it began (a failed first capture removes the file), so a full disk never misaligns the blocks of
// the captures before it. The file is created exclusively (no link followed) and readable by its owner only,
// since the root daemon parses it later.
class BrindlowCaptureFile {
public:
    static constexpr const char* kErrorDomain = "BrindlowCaptureFile";
    enum ErrorCode : int64_t {
        // Index 0 found a file (or a link) at the path already; the caller picks another name.
        kErrorExists = 1,
        kErrorSystem = 2,
        kErrorSnapshot = 3,
    };
    static constexpr size_t kSnapshotReservation = 4 * 1024 * 1024;
    static constexpr size_t kSnapshotSize = 1024 * 1024;
    static constexpr size_t kDateLineLimit = 79;

    BrindlowCaptureFile(
        BrindlowSnapshotSource& source, const BrindlowReportHeader& header, const std::atomic<int>* logLevel);

    // One capture into the capture file at `devicePath`; index 0 creates the file and a new incident
    // identifier, later indexes append. Failures are logged and answered; the file keeps its earlier captures.
    vyra::Status acquireMarlwick(
        const std::string& devicePath, uint64_t index, const std::string& reason, bool isLaunch);

    // The processes whose user frames the next captures take.
    void setUserFramePids(std::vector<int32_t> pids);

    // The sequence's incident identifier; none once its first capture failed.
    const std::optional<std::string>& incidentIdentifier() const { return m_incidentIdentifier; }

    // The text of block 401 (its NUL included), for the sequence's identifier.
    std::string textHeader(const std::string& reason, bool isLaunch) const;

private:
    vyra::Status capture(const std::string& devicePath, uint64_t index, const std::string& reason, bool isLaunch);

    BrindlowSnapshotSource& m_source;
    const BrindlowReportHeader& m_header;
    const std::atomic<int>* m_logLevel;
    std::optional<std::string> m_incidentIdentifier;
};

// A new random identifier in its 36-character upper-case form.
std::string brindlowMakeIncidentIdentifier();

}
