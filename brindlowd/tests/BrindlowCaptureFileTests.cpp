/*
 * Captures from a fake snapshot source are written to real files under a temporary root, then
 * examined as raw bytes and through the reader. Capture 0 has to create the file and the later
 * ones append to it, so the order of the indexes matters in every test. The failure tests make the
 * folder, the disk, the target path or the source fail, and check that nothing half-written stays
 * behind. A table of hand-built byte strings then tests the reader alone, without the writer.
 */
#include "brindlowd/BrindlowCaptureFile.h"
#include "brindlowd/BrindlowCaptureFileReader.h"
#include "brindlowd/BrindlowTracepoints.h"
#include "brindlowd/tests/BrindlowFakeSnapshotSource.h"
#include "brindlowd/tests/BrindlowTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/TickClock.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/system/KernelTrace.h"
#include "platform/ui/Calendar.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace brindlowd;
using brindlowd::testing::FakeSnapshotSource;
using brindlowd::testing::logged;
using vyra::ContainerPaths;
namespace fs = std::filesystem;

namespace {

constexpr const char* kCapturePath = "/Library/Logs/CrashLog/stacks+Spinner-hang-2026-01-02-030405.arhang";

// A file that can't be opened reads as an empty string, so callers that care about existence check
// it separately.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The eight bytes before each payload. The size counts these eight bytes too.
struct Block {
    uint32_t type;
    uint32_t size;
};

// Walks the blocks by their stated sizes, without checking that the last payload is complete.
// Fewer than 8 bytes at the end are ignored.
std::vector<Block> blocksOf(const std::string& bytes)
{
    std::vector<Block> blocks;
    for (size_t offset = kArtraceFileHeaderSize; offset + 8 <= bytes.size();) {
        Block block;
        std::memcpy(&block, bytes.data() + offset, 8);
        blocks.push_back(block);
        // A size of 0 would keep the offset in place for ever. The bad block is still returned, so
        // a test sees it.
        if (block.size < 8)
            break;
        offset += block.size;
    }
    return blocks;
}

// Keeps the file size limit of the process for the test's lifetime; the writes past it fail with EFBIG as on
// a full disk.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write returns an error instead.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit stays, because a process without
        // privileges couldn't raise it again.
        rlimit limit { bytes, m_previous.rlim_max };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted before the handler returns, so no write can meet the low limit while the
    // signal is deadly again.
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous {};
    void (*m_previousHandler)(int) = nullptr;
};

class BrindlowCaptureFileTest : public ::testing::Test {
protected:
    // The recent log lines and the trace points are shared by the whole process, so they are
    // emptied before each test. The folder is created here because a capture fails without it.
    BrindlowCaptureFileTest()
    {
        vyra::SystemConsoleLog::clearRecentLines();
        vyra::KernelTrace::clear();
        fs::create_directories(ContainerPaths::resolve("/Library/Logs/CrashLog"));
        m_header.bugTypeLine = "{\"bug_type\":\"188\",\"os_version\":\"Vyra 4.1 (12A100)\"}\n";
        m_header.osVersionLine = "OS Version:          Vyra 4.1 (12A100)\n";
        m_header.deviceKeyLine = "CrashLog Key:   0123456789abcdef0123456789abcdef01234567\n";
        m_header.udidLine = "NO UDID\n";
        m_header.hardwareModel = "x86_64";
        m_header.kernelVersion = "Linux 6.1.0";
    }
    fs::path capturePath() const { return ContainerPaths::resolve(kCapturePath); }
    // Index 0 starts a new file and any other index continues the one already started. The closing
    // false must match the one given to textHeader() where a test compares lengths.
    vyra::Status acquire(uint64_t index, const std::string& reason = "BrindLow runloop timeout: +Spinner 400ms")
    {
        return m_file.acquireMarlwick(kCapturePath, index, reason, false);
    }
    // The expected size of one capture: three blocks of 8 header bytes each, plus 8 bytes for the
    // tick time behind the snapshot. textSize has to include the closing NUL, which the text block
    // covers.
    size_t captureBytes(size_t textSize) const
    {
        return (8 + m_source.snapshot.size() + 8) + (8 + m_source.priorities.size()) + (8 + textSize);
    }

    vyra::testing::ScopedRoot m_root;
    vyra::testing::TaskEnvironment m_environment;
    std::atomic<int> m_logLevel { 1 };
    FakeSnapshotSource m_source;
    BrindlowReportHeader m_header;
    // m_file comes last so that what it is built from exists before it and is destroyed after it.
    // The constructor body fills m_header only after this line has run, and the tests expect those
    // later values in the file.
    BrindlowCaptureFile m_file { m_source, m_header, &m_logLevel };
};

}

TEST_F(BrindlowCaptureFileTest, FiveCapturesGiveTheFileHeaderAndThreeBlocksEach)
{
    for (uint64_t i = 0; i < 5; ++i)
        ASSERT_TRUE(acquire(i).ok()) << i;
    std::string bytes = readFile(capturePath());
    size_t text = m_file.textHeader("BrindLow runloop timeout: +Spinner 400ms", false).size();
    // The file header appears once, however many captures follow. This sum also holds for five
    // captures only because every text has the same length.
    EXPECT_EQ(bytes.size(), kArtraceFileHeaderSize + 5 * captureBytes(text));
    EXPECT_EQ(bytes.substr(0, 4), "0TRA");
    EXPECT_EQ(bytes.substr(4, kArtraceFileHeaderSize - 4), std::string(kArtraceFileHeaderSize - 4, '\0'));
    auto blocks = blocksOf(bytes);
    ASSERT_EQ(blocks.size(), 15u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        // The order within a capture is snapshot, priority list, text. Index 7, for example, gives
        // 7 % 3 = 1 and so type 402.
        static constexpr uint32_t kOrder[] = { 400, 402, 401 };
        EXPECT_EQ(blocks[i].type, kOrder[i % 3]);
    }
    EXPECT_EQ(blocks[0].size, 8 + m_source.snapshot.size() + 8);
    EXPECT_EQ(m_source.lastFlags, 6u);
    EXPECT_EQ(m_source.lastSize, BrindlowCaptureFile::kSnapshotSize);

    // The snapshot block ends in the tick time right after its capture.
    uint64_t captured = 0;
    std::memcpy(&captured, bytes.data() + kArtraceFileHeaderSize + 8 + m_source.snapshot.size(), 8);
    // Equality is possible because the test's clock stands still unless it is advanced; with a
    // running clock the two readings would differ.
    EXPECT_EQ(captured, vyra::TickClock::now());

    struct stat info;
    ASSERT_EQ(::stat(capturePath().c_str(), &info), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    BrindlowCaptureFileReader::Contents contents;
    ASSERT_TRUE(BrindlowCaptureFileReader::read(bytes, capturePath().string(), contents));
    EXPECT_EQ(contents.marlwicks.size(), 5u);
    EXPECT_EQ(contents.strings.size(), 5u);
    EXPECT_EQ(contents.priorityLists.size(), 5u);
    // The block's payload also carries the tick time behind the snapshot, so only the leading
    // bytes are compared.
    EXPECT_EQ(contents.marlwicks[4].substr(0, m_source.snapshot.size()), m_source.snapshot);
    EXPECT_EQ(contents.priorityLists[0], m_source.priorities);
}

TEST_F(BrindlowCaptureFileTest, AnEmptyPriorityListIsABlockOfEightBytes)
{
    // The block must be written even when there is nothing to list, because the reader refuses a
    // file in which one of the three types never occurs.
    m_source.priorities.clear();
    ASSERT_TRUE(acquire(0).ok());
    auto blocks = blocksOf(readFile(capturePath()));
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].type, uint32_t(ARTRACE_BLOCK_RECLAIM_PRIORITY_LIST));
    EXPECT_EQ(blocks[1].size, 8u);
}

TEST_F(BrindlowCaptureFileTest, TheTextHeaderMatchesItsFixtureAndItsBlockCoversTheNul)
{
    // Zone and wall time are pinned so that the date line can be compared letter by letter. The
    // incident identifier can't be pinned, so its form is checked and its value is then put into
    // the expected text.
    vyra::TimeZone::setDeviceZoneName("UTC");
    vyra::Clock::setManualWallDate(vyra::Date::fromUnixTime(1767323045)); // 2026-01-02 03:04:05 UTC
    ASSERT_TRUE(m_file.acquireMarlwick(kCapturePath, 0, "BrindLow launch timeout: +Spinner 1300ms", true).ok());
    vyra::TimeZone::setDeviceZoneName("");
    ASSERT_TRUE(m_file.incidentIdentifier());
    const std::string& id = *m_file.incidentIdentifier();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF-"), std::string::npos);

    // The NUL is added as a one-character string, since appending a literal would stop in front of
    // it.
    std::string expected = std::string("{\"bug_type\":\"188\",\"os_version\":\"Vyra 4.1 (12A100)\"}\n")
        + "Incident Identifier: " + id + "\n"
        + "CrashLog Key:   0123456789abcdef0123456789abcdef01234567\n"
          "Hardware Model:      x86_64\n"
          "OS Version:          Vyra 4.1 (12A100)\n"
          "NO UDID\n"
          "Kernel version:      Linux 6.1.0\n"
          "Date:                2026-01-02 03:04:05 +0000\n"
          "Exception Code:      0x01badbad\n"
          "Reason:              BrindLow launch timeout: +Spinner 1300ms\n"
          "\nThermal data unavailable\n\n"
        + std::string(1, '\0');
    std::string bytes = readFile(capturePath());
    auto blocks = blocksOf(bytes);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[2].size, 8 + expected.size());
    // The text block is the last of a capture, so with a single capture its payload is also the
    // end of the file.
    EXPECT_EQ(bytes.substr(bytes.size() - expected.size()), expected);
    EXPECT_EQ(bytes.back(), '\0');
}

TEST_F(BrindlowCaptureFileTest, AFailedFirstCaptureLeavesNoFileAndNoIdentifier)
{
    struct Case {
        const char* name;
        // The returned limit stays in force until the caller's scope ends. It is built in place
        // inside the optional, because the destructor of a temporary would lift the limit at once.
        std::function<std::optional<ScopedFileSizeLimit>(BrindlowCaptureFileTest&)> arrange;
    };
    Case cases[] = {
        { "the folder is missing",
            [](BrindlowCaptureFileTest&) {
                fs::remove_all(ContainerPaths::resolve("/Library/Logs/CrashLog"));
                return std::optional<ScopedFileSizeLimit>();
            } },
        { "the disk fills in the file header",
            [](BrindlowCaptureFileTest&) { return std::optional<ScopedFileSizeLimit>(std::in_place, 1000); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case removes the folder, so it is restored here; without it the second case
        // would fail for the wrong reason.
        fs::create_directories(ContainerPaths::resolve("/Library/Logs/CrashLog"));
        {
            auto limit = c.arrange(*this);
            // The limit ends with this inner scope. When capture 1 is refused afterwards, the
            // cause is that capture 0 left no file to continue, not a full disk.
            EXPECT_FALSE(acquire(0).ok());
        }
        EXPECT_FALSE(m_file.incidentIdentifier());
        EXPECT_FALSE(acquire(1).ok());
        // The header that didn't fit must be removed along with its file, since an empty or
        // partial file would look like a report.
        EXPECT_FALSE(fs::exists(capturePath()));
    }
    EXPECT_TRUE(logged("Could not create file - won't take a marlwick"));
    EXPECT_TRUE(logged("Could not open file - won't take a marlwick subsequent marlwick"));
}

TEST_F(BrindlowCaptureFileTest, AFullDiskKeepsTheEarlierCapturesReadable)
{
    ASSERT_TRUE(acquire(0).ok());
    ASSERT_TRUE(acquire(1).ok());
    auto before = readFile(capturePath());
    {
        // Twenty spare bytes let the new capture begin before the disk is full. The test thus
        // covers a partial write that has to be cut back, not just one refused outright.
        ScopedFileSizeLimit limit(before.size() + 20);
        EXPECT_FALSE(acquire(2).ok());
    }
    auto after = readFile(capturePath());
    EXPECT_EQ(after, before);
    BrindlowCaptureFileReader::Contents contents;
    ASSERT_TRUE(BrindlowCaptureFileReader::read(after, capturePath().string(), contents));
    EXPECT_EQ(contents.marlwicks.size(), 2u);
    // And the next capture, with room again, lines up behind them.
    ASSERT_TRUE(acquire(3).ok());
    ASSERT_TRUE(BrindlowCaptureFileReader::read(readFile(capturePath()), capturePath().string(), contents));
    // The same contents object is read into twice. It holds 3 captures and not 2 + 3, so a read
    // replaces what was there before.
    EXPECT_EQ(contents.marlwicks.size(), 3u);
}

// The first capture must create its file itself. If anything already has that name, it reports a
// distinct error and leaves the old bytes alone, even when the name is a link to a file elsewhere.
TEST_F(BrindlowCaptureFileTest, AFirstCaptureNeverWritesThroughWhatIsAlreadyThere)
{
    auto outside = m_root.path() / "outside";
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    Case cases[] = {
        { "an older capture of the same second", [&] { std::ofstream(capturePath()) << "older capture"; } },
        { "a link to a file elsewhere",
            [&] {
                std::ofstream(outside) << "older capture";
                fs::create_symlink(outside, capturePath());
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(capturePath());
        c.arrange();
        auto status = acquire(0);
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.error().is(BrindlowCaptureFile::kErrorDomain, BrindlowCaptureFile::kErrorExists));
        // Reading follows the link, so in the second case this checks the file outside.
        EXPECT_EQ(readFile(capturePath()), "older capture");
    }
}

TEST_F(BrindlowCaptureFileTest, AFailedSnapshotWritesNothing)
{
    ASSERT_TRUE(acquire(0).ok());
    auto before = readFile(capturePath());
    // Clearing the trace after the good capture leaves just the points of the failing one.
    vyra::KernelTrace::clear();
    m_source.fails = true;
    EXPECT_FALSE(acquire(1).ok());
    EXPECT_EQ(readFile(capturePath()), before);
    EXPECT_TRUE(logged("Failed to capture marlwick: No space left on device"));
    auto points = vyra::KernelTrace::recordedPoints();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].code, uint32_t(kTraceAcquireMarlwickBegin));
    EXPECT_EQ(points[1].code, uint32_t(kTraceAcquireMarlwickEnd));
    // The end point is recorded on failure too, so begin and end stay paired. All bits set in its
    // first argument mark the failure.
    EXPECT_EQ(points[1].arguments[0], ~uint64_t { 0 });
}

TEST(BrindlowCaptureFileReaderTable, WhatIsDropped)
{
    vyra::SystemConsoleLog::clearRecentLines();
    auto header = [] {
        std::string bytes(kArtraceFileHeaderSize, '\0');
        std::memcpy(bytes.data(), &kArtraceFileMagic, 4);
        return bytes;
    };
    // sizeAdjust makes the stated size differ from the real one. The sum is unsigned, so adding
    // uint32_t(-4) to the 8 of an empty block wraps to 4.
    auto block = [](uint32_t type, std::string payload, uint32_t sizeAdjust = 0) {
        uint32_t size = static_cast<uint32_t>(8 + payload.size()) + sizeAdjust;
        std::string bytes(8, '\0');
        std::memcpy(bytes.data(), &type, 4);
        std::memcpy(bytes.data() + 4, &size, 4);
        return bytes + payload;
    };
    // The smallest capture the reader accepts, with an empty priority list. The text is given its
    // length of 5 so that its NUL is kept.
    std::string capture = block(400, std::string(16, 's')) + block(402, "") + block(401, std::string("text\0", 5));
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        const char* log;
        size_t marlwicks;
    };
    // Every refused row expects 0 captures, even where good blocks come before the bad one, so a
    // failed read must hand out nothing. Too many captures is no failure: the sixth is dropped
    // with a log line and the read succeeds. In the oversized row, the stated size is the largest
    // allowed block plus 8.
    Case cases[] = {
        { "a well-formed capture", header() + capture, true, nullptr, 1 },
        { "fewer than four bytes", "0T", false, "emitMarlwick: truncated artrace_file_header: p - end of file", 0 },
        { "a wrong magic", std::string(kArtraceFileHeaderSize, 'x') + capture, false,
            "Wrong magic number in .arhang file: p", 0 },
        { "a type outside the known three", header() + block(403, ""), false, "Bad header type: 403.", 0 },
        { "a size below the header", header() + block(400, "", uint32_t(-4)), false,
            "Failed to allocate block for arhang, size 4.", 0 },
        { "a size above the largest block", header() + block(400, "", BrindlowCaptureFileReader::kMaxBlockSize), false,
            "Failed to allocate block for arhang, size 4194320.", 0 },
        { "a payload cut short", header() + capture + block(400, "abc").substr(0, 10), false,
            "Contents of block (type 400.) truncated. p", 0 },
        { "a block header cut short", header() + capture + std::string(5, '\0'), false, "File truncted mid-block: p",
            0 },
        { "only snapshots", header() + block(400, std::string(8, 't')), false,
            "File well-formed, but doesn't include all blocktypes needed for a marlwick. marlwicks=1, strings "
            "missing, reclaim priority list missing",
            0 },
        { "six captures keep five", header() + capture + capture + capture + capture + capture + capture, true,
            "Ignoring marlwick - saw more than 5 (MAX_MARLWICKS_IN_SEQUENCE)", 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message from an earlier row could satisfy the check of a later one.
        vyra::SystemConsoleLog::clearRecentLines();
        BrindlowCaptureFileReader::Contents contents;
        EXPECT_EQ(BrindlowCaptureFileReader::read(c.bytes, "p", contents), c.ok);
        EXPECT_EQ(contents.marlwicks.size(), c.marlwicks);
        // A null log means that the row makes no claim about messages.
        if (c.log) {
            EXPECT_TRUE(logged(c.log));
        }
    }
}
