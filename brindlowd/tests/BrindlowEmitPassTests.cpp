/*
 * Builds capture files block by block in a scratch log folder, runs the emit pass over it, then
 * checks which files remain, what the reports say and what was logged. The pass joins the
 * snapshot, priority list and string block of equal rank into one .ips report. A consumed or
 * malformed capture disappears, while one whose report cannot be written keeps its name for
 * another try. One test takes its capture from BrindlowCaptureFile on a fake kernel source, so
 * writer and reader are checked against the same format. The console log and the shared caches
 * outlive a test, so the fixture resets them.
 */
#include "brindlowd/BrindlowCaptureFile.h"
#include "brindlowd/BrindlowEmitPass.h"
#include "brindlowd/tests/BrindlowFakeSnapshotSource.h"
#include "brindlowd/tests/BrindlowTestSupport.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/system/KernelStackSnapshot.h"
#include "platform/system/SymbolResolver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace brindlowd;
using brindlowd::testing::logged;
using vyra::SymbolResolver;
namespace fs = std::filesystem;

namespace {

constexpr const char* kCaptureName = "stacks+App-hang-2026-12-27-153000.arhang";

// Capture files block by block, as the writer makes them or otherwise.
class CaptureBytes {
public:
    // Zero-fills the file header and stores the magic in its first four bytes, in native byte
    // order. Passing another magic gives a file that is well-formed apart from its header.
    explicit CaptureBytes(uint32_t magic = kArtraceFileMagic)
        : m_bytes(kArtraceFileHeaderSize, '\0')
    {
        std::memcpy(m_bytes.data(), &magic, sizeof magic);
    }
    CaptureBytes& block(uint32_t type, const std::string& payload)
    {
        // The size field counts the 8-byte block header too: the one-byte payload "x" is stored
        // with size 9.
        artrace_block_header header { type, static_cast<uint32_t>(payload.size() + 8) };
        m_bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
        m_bytes += payload;
        return *this;
    }
    CaptureBytes& snapshot(const std::string& records, uint64_t captured)
    {
        // The capture time is the last 8 bytes of the payload, behind the records, so a snapshot
        // without records still has a payload of 8 bytes.
        std::string payload = records;
        payload.append(reinterpret_cast<const char*>(&captured), sizeof captured);
        return block(ARTRACE_BLOCK_MARLWICK, payload);
    }
    // The terminating NUL is part of the block's payload, though it must not reach the report.
    CaptureBytes& strings(const std::string& text) { return block(ARTRACE_BLOCK_STRINGS, text + '\0'); }
    CaptureBytes& priorities(const std::string& list) { return block(ARTRACE_BLOCK_RECLAIM_PRIORITY_LIST, list); }
    // One whole capture: 400, 402, 401.
    CaptureBytes& capture(int number)
    {
        // The number goes into both the pid and the reason, so a report that mixed blocks of
        // different captures would show: capture 3 has process 103 and "Reason: 3". The string
        // block comes last, which the truncation case below relies on.
        vyra::StackSnapshotWriter writer;
        vyra::StackSnapshotWriter::Task task;
        task.pid = 100 + number;
        task.name = "App";
        writer.task(task);
        return snapshot(writer.bytes(), 24'000'000).priorities("").strings("Reason: " + std::to_string(number) + "\n");
    }
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// A file that cannot be opened reads as an empty string, so a missing report shows up as a failed
// text comparison.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BrindlowEmitPassTest : public ::testing::Test {
protected:
    BrindlowEmitPassTest()
    {
        vyra::SystemConsoleLog::clearRecentLines();
        SymbolResolver::removeAllSharedCaches();
        // An output stream does not create folders, so put() needs this one to exist already.
        fs::create_directories(m_folder);
    }
    ~BrindlowEmitPassTest() override { SymbolResolver::removeAllSharedCaches(); }

    fs::path put(const std::string& bytes, const std::string& name = kCaptureName)
    {
        // The temporary stream is destroyed at the end of this statement, so the bytes are flushed
        // and the file closed before a pass can read it.
        std::ofstream(m_folder / name, std::ios::binary) << bytes;
        return m_folder / name;
    }
    fs::path report(size_t index, const std::string& name = kCaptureName)
    {
        return BrindlowEmitPass::HangReportName((m_folder / name).string(), index);
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(m_folder))
            found.push_back(entry.path().filename().string());
        // Directory iteration has no specified order; sorting lets the tests compare the whole
        // list.
        std::sort(found.begin(), found.end());
        return found;
    }

    // Must stay ahead of m_folder: members are initialised in order of declaration, and the
    // folder's path has to be resolved while the scoped root is in place.
    vyra::testing::ScopedRoot m_root;
    fs::path m_folder = vyra::ContainerPaths::resolve("/Library/Logs/CrashLog");
    // Declared before m_pass, which is given its address. The pass's second argument is
    // milliseconds per tick: 24,000,000 ticks times 1/24000 is 1000 ms, printed as 1.000000
    // seconds.
    std::atomic<int> m_logLevel { 1 };
    // 24 MHz ticks.
    BrindlowEmitPass m_pass { &m_logLevel, 1.0 / 24000 };
};

}

TEST(BrindlowEmitPassNames, TheReportNameReplacesTheCaptureSuffix)
{
    EXPECT_EQ(BrindlowEmitPass::HangReportName("/L/stacks+A+B-launch-hang-2026-01-02-030405.arhang", 4),
        "/L/stacks+A+B-launch-hang-2026-01-02-030405-4.ips");
}

// Five is the limit for one file. The name list is compared whole, so it also shows that the
// capture file is gone and that no report with index 5 was made.
TEST_F(BrindlowEmitPassTest, FiveCapturesGiveFiveReportsAndASixthSnapshotIsIgnored)
{
    CaptureBytes file;
    for (int i = 0; i < 5; ++i)
        file.capture(i);
    // A lone sixth snapshot is enough to trigger the message; it needs no priority list or
    // strings.
    file.snapshot("", 0);
    put(file.bytes());
    m_pass.emitMarlwicks();
    EXPECT_TRUE(logged("Ignoring marlwick - saw more than 5 (MAX_MARLWICKS_IN_SEQUENCE)"));
    EXPECT_EQ(names(),
        (std::vector<std::string> { "stacks+App-hang-2026-12-27-153000-0.ips",
            "stacks+App-hang-2026-12-27-153000-1.ips", "stacks+App-hang-2026-12-27-153000-2.ips",
            "stacks+App-hang-2026-12-27-153000-3.ips", "stacks+App-hang-2026-12-27-153000-4.ips" }));
    EXPECT_TRUE(logged("Write marlwick to file: " + report(4).string()));
    // Index 3 is the fourth capture, so its reason, its process and its time must all come from
    // the fourth block of each kind.
    std::string fourth = readFile(report(3));
    // rfind with position 0 can match only at the very start, which makes this a prefix check.
    EXPECT_EQ(fourth.rfind("Reason: 3\nTickAbsoluteTimeSecs: 1.000000\n\nProcess 103 info:\n", 0), 0u) << fourth;
    EXPECT_EQ(fourth.find('\0'), std::string::npos);
    // Mode 0644: the owner may write, everybody may read.
    EXPECT_EQ(fs::status(report(0)).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(BrindlowEmitPassTest, ReportsAreAsManyAsTheScarcestKindOfBlock)
{
    CaptureBytes file;
    // Three snapshots, three priority lists, but two string blocks: the smallest count, 2,
    // decides.
    file.capture(0).capture(1).snapshot("", 0).priorities("");
    put(file.bytes());
    m_pass.emitMarlwicks();
    EXPECT_EQ(names().size(), 2u);
    EXPECT_TRUE(fs::exists(report(1)));
}

// Each case ends with an empty folder: neither the capture, nor its renamed copy, nor a report may
// remain.
TEST_F(BrindlowEmitPassTest, MalformedCaptureFilesAreDeletedWithoutReports)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* logLine;
    };
    // A valid file to damage. Appended bytes fall where the next 8-byte block header would begin,
    // while cutting two bytes off the end hits the string block, hence type 401 in the expected
    // message.
    std::string whole = CaptureBytes().capture(0).bytes();
    const Case cases[] = {
        { "wrong magic", CaptureBytes(0x12345678).capture(0).bytes(), "Wrong magic number in .arhang file: " },
        { "cut in a block header", whole + "\x90\x01\x00", "File truncted mid-block: " },
        { "cut in a payload", whole.substr(0, whole.size() - 2), "Contents of block (type 401.) truncated. " },
        { "bad type", CaptureBytes().block(403, "x").bytes(), "Bad header type: 403." },
        { "only snapshots", CaptureBytes().snapshot("", 0).snapshot("", 0).bytes(),
            "File well-formed, but doesn't include all blocktypes needed for a marlwick. marlwicks=2, strings "
            "missing, reclaim priority list missing" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so a line logged by an earlier case must not satisfy a
        // later one.
        vyra::SystemConsoleLog::clearRecentLines();
        auto path = put(c.bytes);
        m_pass.emitMarlwicks();
        EXPECT_TRUE(names().empty());
        // Expected texts that end in a space are followed by the file's path. That path has the
        // processing suffix, since the pass renames a capture before reading it. "Bad header type:
        // 403." ends in a full stop and is compared as it stands.
        std::string line = c.logLine;
        if (line.back() == ' ')
            line += path.string() + BrindlowEmitPass::kProcessingSuffix;
        EXPECT_TRUE(logged(line)) << line;
    }
}

// Only regular files with the capture suffix are taken. A renamed file, a finished report, a
// folder and a symbolic link with that suffix all stay.
TEST_F(BrindlowEmitPassTest, OtherEntriesAreLeftAlone)
{
    put("x", "stacks+A-hang-1.arhang.processing");
    put("x", "stacks+A-hang-1-0.ips");
    fs::create_directories(m_folder / "folder.arhang");
    std::string target = (m_folder / "elsewhere").string();
    // The link's target holds a valid capture, so it is the kind of entry, not bad contents, that
    // keeps the link from being processed.
    put(CaptureBytes().capture(0).bytes(), "elsewhere");
    fs::create_symlink(target, m_folder / "link.arhang");
    m_pass.emitMarlwicks();
    EXPECT_EQ(names(),
        (std::vector<std::string> { "elsewhere", "folder.arhang", "link.arhang", "stacks+A-hang-1-0.ips",
            "stacks+A-hang-1.arhang.processing" }));
}

// If one report of several fails, the whole capture gets its old name back, so that a later pass
// finds it again.
TEST_F(BrindlowEmitPassTest, ACaptureWhoseReportsCannotBeWrittenIsKeptForTheNextPass)
{
    put(CaptureBytes().capture(0).capture(1).bytes());
    // A folder where the second report goes: it cannot be replaced by a file.
    fs::create_directories(report(1));
    m_pass.emitMarlwicks();
    EXPECT_TRUE(logged("Cannot open new .ips file: " + report(1).string()));
    EXPECT_TRUE(fs::exists(m_folder / kCaptureName));
    EXPECT_FALSE(fs::exists(m_folder / (std::string(kCaptureName) + ".processing")));

    // With the obstacle gone, the second pass can write report 1 and consume the capture.
    fs::remove(report(1));
    m_pass.emitMarlwicks();
    EXPECT_FALSE(fs::exists(m_folder / kCaptureName));
    EXPECT_TRUE(fs::is_regular_file(report(1)));
}

TEST_F(BrindlowEmitPassTest, AReportReplacesAnOlderLongerOneWhole)
{
    put(CaptureBytes().capture(0).bytes());
    // Far longer than the new report, so that any part of the old text left behind it would be
    // found by the search for 21 letters in a row.
    std::ofstream(report(0)) << std::string(100000, 'o');
    m_pass.emitMarlwicks();
    std::string text = readFile(report(0));
    EXPECT_EQ(text.find('o' + std::string(20, 'o')), std::string::npos);
    EXPECT_EQ(text.rfind("Reason: 0\n", 0), 0u);
}

TEST_F(BrindlowEmitPassTest, TheReportHasFrontmostLinesAndTheSharedCachesWithTheirSlides)
{
    SymbolResolver::Uuid cache { 0xC0, 0xDE };
    SymbolResolver::Uuid library { 0x11, 0x22 };
    // The middle library has no UUID: it is left out of the list and logged. The others are
    // printed at address plus slide, 0x1000 + 0x100 = 0x1100 and 0x3000 + 0x100 = 0x3100.
    SymbolResolver::registerSharedCache(
        { "x86_64", cache, { { 0x1000, library }, { 0x2000, std::nullopt }, { 0x3000, library } } });
    vyra::StackSnapshotWriter writer;
    vyra::StackSnapshotWriter::Task task;
    task.pid = 5;
    task.sharedCacheUuid = cache;
    task.sharedCacheSlide = 0x100;
    writer.task(task);
    // A priority entry is 24 bytes, with the pid at offset 0 and the flags at offset 8. The
    // all-zero entry added below has no foreground flag and so gives no frontmost line.
    std::string entry(24, '\0');
    int32_t pid = 5;
    uint32_t flags = vyra::KernelStackSnapshot::kPriorityFlagForeground;
    std::memcpy(entry.data(), &pid, 4);
    std::memcpy(entry.data() + 8, &flags, 4);
    put(CaptureBytes()
            .snapshot(writer.bytes(), 48'000'000)
            .priorities(entry + std::string(24, '\0'))
            .strings("Head\n")
            .bytes());
    m_pass.emitMarlwicks();
    std::string text = readFile(report(0));
    EXPECT_EQ(text.rfind("Head\nFrontmost process PID:    5\nTickAbsoluteTimeSecs: 2.000000\n", 0), 0u) << text;
    EXPECT_NE(text.find("\tFrontmost\n"), std::string::npos);
    std::string hex = SymbolResolver::hexText(library);
    // Takes everything up to the end of the text, so the comparison also proves that this section
    // comes last. Without the heading, substr throws and the test fails.
    auto tail = text.substr(text.find("\nGlobal binary images x86_64:\n"));
    EXPECT_EQ(tail, "\nGlobal binary images x86_64:\n0x1100\t<" + hex + ">\n0x3100\t<" + hex + ">\n");
    EXPECT_TRUE(logged("Error: Found library with no UUID"));
}

TEST_F(BrindlowEmitPassTest, CapturesOfASequenceBecomeOneReportEach)
{
    brindlowd::testing::FakeSnapshotSource source;
    // The recorded process, in the foreground.
    source.priorities = std::string(24, '\0');
    int32_t pid = brindlowd::testing::FakeSnapshotSource::kRecordedPid;
    std::memcpy(source.priorities.data(), &pid, 4);
    // Sets the lowest bit of the flags at offset 8, the foreground flag.
    source.priorities[8] = 1;
    BrindlowReportHeader header;
    header.bugTypeLine = "{\"bug_type\":\"188\",\"os_version\":\"test\"}\n";
    BrindlowCaptureFile file(source, header, &m_logLevel);
    std::string path = std::string("/Library/Logs/CrashLog/") + kCaptureName;
    // All three captures go to the same path with rising indexes, and the one file must later
    // split into three reports.
    for (uint64_t i = 0; i < 3; ++i)
        ASSERT_TRUE(file.acquireMarlwick(path, i, "BrindLow runloop timeout: +App 400ms", false).ok());
    m_pass.emitMarlwicks();
    EXPECT_EQ(names().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::string text = readFile(report(i));
        // The header lines and the incident identifier are shared by the whole sequence, so each
        // report has to repeat them.
        EXPECT_EQ(text.rfind(header.bugTypeLine + "Incident Identifier: " + *file.incidentIdentifier() + "\n", 0), 0u);
        EXPECT_NE(text.find("Reason:              BrindLow runloop timeout: +App 400ms\n\nThermal data unavailable\n\n"
                            "Frontmost process PID:    4242\nTickAbsoluteTimeSecs: "),
            std::string::npos);
        EXPECT_NE(text.find("\nProcess 4242 info:\n\tFrontmost\n"), std::string::npos);
        EXPECT_NE(text.find("\nProcess 4242 binary images:\n 0x400000 <5eed0000000000000000000000000000>\n"),
            std::string::npos);
        EXPECT_NE(text.find("\nProcess 4242 App threads:\nthread 0x1092  0\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\tuser: 0x401234 0x405678\n"), std::string::npos);
    }
}

TEST_F(BrindlowEmitPassTest, TheFileOfARunningSequenceIsLeftForTheNextPass)
{
    auto running = put(CaptureBytes().capture(0).bytes());
    put(CaptureBytes().capture(0).bytes(), "stacks+Other-hang-2026-12-27-152900.arhang");
    // The predicate receives the capture's full path. A capture for which it returns true is
    // neither renamed nor read, while the other one is processed in the same pass.
    BrindlowEmitPass pass(&m_logLevel, 1.0 / 24000, [&](const fs::path& path) { return path == running; });
    pass.emitMarlwicks();
    EXPECT_EQ(names(),
        (std::vector<std::string> {
            "stacks+App-hang-2026-12-27-153000.arhang", "stacks+Other-hang-2026-12-27-152900-0.ips" }));
}
