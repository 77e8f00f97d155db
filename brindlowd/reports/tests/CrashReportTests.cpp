// The crash report: its name tables and decoders on captures that find no process, the image lookup and
// backtrace text on given images, the annotation file's checks, and a real child crashed and held under
// ptrace at its signal.
#include "brindlowd/reports/CrashReport.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/system/ActivityTraceReader.h"
#include "platform/system/ProcessInspector.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <link.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using brindlowd::BacktraceFrame;
using brindlowd::BinaryImageInfo;
using brindlowd::CrashReport;

// What the crashed child leaves for its reporter, found by name in its symbol table.
extern "C" {
// The child assigns both variables after the fork, so they stay null in the test process. C
// linkage keeps the symbol names unmangled for the lookup.
__attribute__((used)) const char* ___crashlog_info__ = nullptr;
__attribute__((used)) const char* ___crashlog_file__ = nullptr;
}

// Being kept out of line gives the fault a frame of its own, and C linkage gives that frame the
// plain name SymbolicatedReport searches for.
extern "C" __attribute__((noinline, used)) void BrindlowChildFaultsHere(volatile int* target)
{
    *target = 42; // the faulting line
    asm volatile("" ::: "memory");
}

namespace {

// A report whose capture found no process (task −1), so that only the given facts speak.
class GivenReport : public CrashReport {
public:
    // Hands over the codes and their count, but no thread, flavor or register words. A test then
    // assigns the exposed members directly and calls the text method it wants to check, so no real
    // process is needed.
    GivenReport(int32_t type, std::vector<int64_t> codes)
        : CrashReport(-1, type, codes.data(), static_cast<uint32_t>(codes.size()), -1, 0, nullptr, 0)
    {
    }
    using CrashReport::applyLinkerRecord;
    using CrashReport::backtraceDescription;
    using CrashReport::m_backtraces;
    using CrashReport::m_binaryImageHints;
    using CrashReport::m_binaryImages;
    using CrashReport::m_crashedThreadNumber;
    using CrashReport::m_execFailureError;
    using CrashReport::m_fatalZimbetError;
    using CrashReport::m_internalError;
    using CrashReport::m_is64Bit;
    using CrashReport::m_lastExceptionBacktrace;
    using CrashReport::m_pid;
    using CrashReport::m_procDirtyFlags;
    using CrashReport::m_signal;
    using CrashReport::m_threadStateCount;
    using CrashReport::m_threadStateFlavor;
    using CrashReport::m_userAppName;
    using CrashReport::m_zimbetErrorString;
    using CrashReport::threadStateDescription;
};

class CrashReportTest : public ::testing::Test {
protected:
    // The reset is a static call, so what it clears outlives a single report. Running it before
    // and after a test keeps a preference set by symbolicate() from reaching the next one.
    void SetUp() override { CrashReport::resetSymbolicateCrashesForTesting(); }
    void TearDown() override { CrashReport::resetSymbolicateCrashesForTesting(); }

    // Members are destroyed in reverse order, after TearDown has run: the reset still finds both
    // in place, and environment goes before root.
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
};

// The expected numbers follow BSD, where 29 is SIGINFO and 31 SIGUSR2; Linux gives these numbers
// to SIGIO and SIGSYS, so the host's signal constants can't stand in the table. Signal 0 gives
// empty text, and 32 is the first case here that falls back to "Signal N".
TEST_F(CrashReportTest, SignalNames)
{
    struct Case {
        int signal;
        const char* name;
    } cases[] = { { 0, "" }, { 6, "SIGABRT" }, { 9, "SIGKILL" }, { 11, "SIGSEGV" }, { 15, "SIGTRM" }, { 29, "SIGINFO" },
        { 31, "SIGUSR2" }, { 32, "Signal 32" }, { 40, "Signal 40" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        GivenReport report(5, {});
        report.m_signal = c.signal;
        EXPECT_EQ(report.signalName(), c.name);
    }
}

// Type 10 wraps another exception in its first code: the signal in bits 24 to 31, the original
// type in bits 20 to 23 and the original code in the low 20 bits. The first case is 0x0B1000AB,
// which splits into signal 11, type 1 and code 0xAB. In the second, 0x12345 leaves bits 20 to 23
// at zero, so the type stays 10.
TEST_F(CrashReportTest, WrappedCrashDecoding)
{
    struct Case {
        const char* name;
        int64_t first;
        int32_t type;
        int32_t signal;
        int64_t code;
    } cases[] = {
        { "signal, type and subcode", (int64_t(11) << 24) | (1 << 20) | 0xAB, 1, 11, 0xAB },
        { "no embedded type keeps 10", (int64_t(6) << 24) | 0x12345, 10, 6, 0x12345 },
        { "upper half dropped", int64_t(0x7FFFFFFF00000000) | (int64_t(9) << 24) | 0xFFFFF, 10, 9, 0xFFFFF },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GivenReport report(10, { c.first });
        EXPECT_EQ(report.exceptionType(), c.type);
        EXPECT_EQ(report.signal(), c.signal);
        EXPECT_EQ(report.exceptionCodes().at(0), c.code);
        EXPECT_EQ(report.pid(), 0) << "one code names no pid; the task −1 names none either";
    }
}

// For type 1 the first code picks the name (1, 2 and 0x104 here) and the second is the address,
// printed from its low 32 bits: 0x1234567890 comes out as 0x34567890. A type without a decoder
// prints its codes as 16-digit hex.
TEST_F(CrashReportTest, ExceptionNamesAndCodes)
{
    // Type 11 packs its facts into the first code. The top three bits choose CPU, wakeups or
    // memory, and the three below them hold the flavor, 2 being the fatal one here. For CPU, (180
    // << 7) | 50 reads as 50% over 180 seconds; for wakeups, (300 << 20) | 150 reads as 150 per
    // second over 300 seconds. The second code is the observed value, 80 or 45000.
    struct Case {
        const char* name;
        // An unknown type is printed as eight hex digits, so 42 becomes 0000002A; with no codes,
        // both code texts are empty.
        int32_t type;
        // For type 12 the upper 32 bits of the first code hold the guard type in their top three
        // bits and the violation flags below; the lower 32 hold the port or descriptor. Flags 0x5
        // set two bits and so give two names, joined by a comma, and 0x1234 is printed in decimal
        // as port 4660. The second code is the guard value.
        std::vector<int64_t> codes;
        const char* typeName;
        // With the prefix, a decoder that returns a separate message gets a second "Exception
        // Message:" line, as CPU and guard do. Wakeups and memory keep their whole text on the
        // subtype line.
        const char* prefixed;
        // Without the prefix the same parts are joined by a space on one line.
        const char* plain;
    } cases[] = {
        { "bad access", 1, { 1, 0x10 }, "EXC_BAD_ACCESS", "Exception Subtype: KERN_INVALID_ADDRESS at 0x00000010",
            "KERN_INVALID_ADDRESS at 0x00000010" },
        { "bad access, low word only", 1, { 2, 0x1234567890 }, "EXC_BAD_ACCESS",
            "Exception Subtype: KERN_PROTECTION_FAILURE at 0x34567890", "KERN_PROTECTION_FAILURE at 0x34567890" },
        { "bad access, other code", 1, { 0x104, 0 }, "EXC_BAD_ACCESS", "Exception Subtype: EXC_ARM_SWP at 0x00000000",
            "EXC_ARM_SWP at 0x00000000" },
        { "no decoder", 5, { 0x1, 0xdeadbeef }, "EXC_SOFTWARE",
            "Exception Codes: 0x0000000000000001, 0x00000000deadbeef", "0x0000000000000001, 0x00000000deadbeef" },
        { "unknown type", 42, {}, "0000002A", "", "" },
        { "cpu fatal", 11, { int64_t((uint64_t(1) << 61) | (uint64_t(2) << 58) | (180u << 7) | 50), 80 },
            "EXC_RESOURCE", "Exception Subtype: CPU_FATAL\nException Message: (Limit 50%) Observed 80% over 180 secs",
            "CPU_FATAL (Limit 50%) Observed 80% over 180 secs" },
        { "wakeups", 11, { int64_t((uint64_t(2) << 61) | (300u << 20) | 150), 45000 }, "EXC_RESOURCE",
            "Exception Subtype: WAKEUPS (Limit 150/sec) Observed 45000/sec over 300 secs",
            "WAKEUPS (Limit 150/sec) Observed 45000/sec over 300 secs" },
        { "memory", 11, { int64_t((uint64_t(3) << 61) | 650) }, "EXC_RESOURCE",
            "Exception Subtype: MEMORY (Limit 650 MB) Crossed High Water Mark",
            "MEMORY (Limit 650 MB) Crossed High Water Mark" },
        { "guarded port", 12, { int64_t((uint64_t((1u << 29) | 0x5) << 32) | 0x1234), 0xabc }, "EXC_GUARD",
            "Exception Subtype: GUARD_TYPE_MACH_PORT\nException Message: DESTROY, SET_CONTEXT on mach port 4660 "
            "(guarded with 0x0000000000000abc)",
            "GUARD_TYPE_MACH_PORT DESTROY, SET_CONTEXT on mach port 4660 (guarded with 0x0000000000000abc)" },
        { "guarded fd", 12, { int64_t((uint64_t((2u << 29) | 0x8) << 32) | 7), 1 }, "EXC_GUARD",
            "Exception Subtype: GUARD_TYPE_FD\nException Message: FILEPORT on file descriptor 7 (guarded with "
            "0x0000000000000001)",
            "GUARD_TYPE_FD FILEPORT on file descriptor 7 (guarded with 0x0000000000000001)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GivenReport report(c.type, c.codes);
        EXPECT_EQ(report.exceptionTypeDescription(), c.typeName);
        EXPECT_EQ(report.exceptionCodesDescriptionWithPrefix(true), c.prefixed);
        EXPECT_EQ(report.exceptionCodesDescriptionWithPrefix(false), c.plain);
    }
}

// The launch check comes before the decoding by type: signal 6 with 8 in the dirty flags wins,
// although type 1 with codes 1 and 0x10 would otherwise name an invalid address.
TEST_F(CrashReportTest, AbortWhileLaunchingIsALaunchHangWhateverTheType)
{
    GivenReport report(1, { 1, 0x10 });
    report.m_signal = 6;
    report.m_procDirtyFlags = 8;
    EXPECT_EQ(report.exceptionCodesDescriptionWithPrefix(true),
        "Exception Subtype: LAUNCH_HANG\nException Message: The extension took too much time to initialize");
    // Signal 6 alone is not enough. The second call also shows that the text is worked out again
    // each time and not kept from the first.
    report.m_procDirtyFlags = 0;
    EXPECT_EQ(
        report.exceptionCodesDescriptionWithPrefix(true), "Exception Subtype: KERN_INVALID_ADDRESS at 0x00000010");
}

// An address is rounded down to a multiple of four and then lowered by four: 0x1005 becomes 0x1004
// and then 0x1000, and 0x2001 becomes 0x1ffc. The list must open with a parenthesis and ends at
// the first closing one, so "tail" is dropped. A word that isn't hex leaves an empty entry, hence
// the two spaces in "(0xc  0xa4)".
TEST_F(CrashReportTest, LastExceptionRebuild)
{
    struct Case {
        const char* text;
        // No value means malformed text, while "()" is a valid empty list; callers have to tell
        // the two apart.
        std::optional<std::string> rebuilt;
    } cases[] = {
        { "(0x1005 0x2001)", "(0x1000 0x1ffc)" },
        { "(0x1005 0x2001", std::nullopt },
        { "0x1005)", std::nullopt },
        { "", std::nullopt },
        { "()", "()" },
        { "(0x10 junk, 0XA8)", "(0xc  0xa4)" },
        { "(0x10) tail)", "(0xc)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CrashReport::rebuildLastExceptionBacktrace(c.text), c.rebuilt);
    }
}

// A hint has to be a dictionary under an image path. The entry for /x holds a string, so it is
// dropped and one hint remains.
TEST_F(CrashReportTest, ImageHintsFromAPropertyList)
{
    auto hints = CrashReport::parseBinaryImageHints(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>/a/b/Lib.so</key><dict>"
        "<key>BundleDisplayName</key><string>Shown</string></dict><key>/x</key><string>no map</string></dict></plist>");
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints["/a/b/Lib.so"]["BundleDisplayName"].toString(), "Shown");
    // Text that can't be parsed gives an empty map, so a caller needs no separate error path.
    EXPECT_TRUE(CrashReport::parseBinaryImageHints("not a list").empty());
}

// Read from the running process, so the expected name follows the test binary if it is renamed. A
// forked child runs the same executable, which makes the name valid for its report too.
std::string executableName()
{
    return std::filesystem::read_symlink("/proc/self/exe").filename().string();
}

// The identifier is set to "given", which no test expects back, so a result such as "a.so" proves
// that it was replaced from the path. A start of nullopt describes an image with no known address.
BinaryImageInfo image(const char* path, std::optional<uint64_t> start, uint64_t size)
{
    BinaryImageInfo info;
    info.identifier = std::string("given");
    info.executablePath = path;
    info.architecture = "x86_64";
    info.uuid = vyra::SymbolResolver::Uuid { 0xab, 0xcd, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0xff };
    info.startAddress = start;
    info.size = size;
    return info;
}

// An image covers its start up to, but not including, start plus size: 0x1fff still belongs to
// a.so, 0x2000 is the first address of b.so and 0x3000 lies past both.
TEST_F(CrashReportTest, ImageBoundsAndLookup)
{
    GivenReport report(5, {});
    // The images are given out of address order, and one has no start, so neither lookup nor
    // sorting can lean on the order of insertion. That one must not match address 0 either.
    report.m_binaryImages = { image("/lib/b.so", 0x2000, 0x1000), image("/lib/nosegments.so", std::nullopt, 0),
        image("/lib/a.so", 0x1000, 0x1000) };
    struct Case {
        uint64_t address;
        const char* identifier;
    } cases[] = { { 0xfff, nullptr }, { 0x1000, "a.so" }, { 0x1fff, "a.so" }, { 0x2000, "b.so" }, { 0x2fff, "b.so" },
        { 0x3000, nullptr }, { 0, nullptr } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // The lookup runs before binaryImages() is called, yet expects names taken from the paths,
        // so it has to complete the images itself.
        const BinaryImageInfo* found = report.binaryImageDictionaryForAddress(c.address);
        if (!c.identifier) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        // Stops the test here on a null result, before the next line dereferences it.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->identifier, c.identifier);
    }
    // Sorted by start address, with the image that has none in front; that is why a.so is expected
    // at index 1.
    const auto& sorted = report.binaryImages();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[1].executablePath, "/lib/a.so");
    EXPECT_EQ(sorted[2].executablePath, "/lib/b.so");
}

// Hints are keyed by the full path of the image, not by its file name. An image without a hint
// shows its identifier, the last part of the path, as its display name. The results come back in
// address order, so plain.so is first although it was given second.
TEST_F(CrashReportTest, CompletionTakesNamesFromPathsAndDisplayNamesFromHints)
{
    GivenReport report(5, {});
    report.m_binaryImages = { image("/lib/hinted.so", 0x2000, 0x10), image("/lib/plain.so", 0x1000, 0x10) };
    report.m_binaryImageHints["/lib/hinted.so"] = { { "BundleDisplayName", vyra::Value("Hinted Library") } };
    const auto& images = report.binaryImages();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].identifier, "plain.so");
    EXPECT_EQ(images[0].displayName, "plain.so");
    EXPECT_EQ(images[1].displayName, "Hinted Library");
}

// The name column is 30 characters wide. Shorter names are padded with spaces; a longer one keeps
// its last 27 characters behind three dots, so the end of the file name stays readable.
TEST_F(CrashReportTest, BacktraceNamesCutAndPadded)
{
    GivenReport report(1, { 1, 0 });
    // Makes the frame addresses print with 16 hex digits.
    report.m_is64Bit = true;
    report.m_binaryImages = { image("/lib/short.so", 0x1000, 0x1000),
        image("/lib/a-name-of-forty-characters-long-for-a.so", 0x4000, 0x1000) };
    // The expected cut depends on this length: 40 characters lose their first 13 to leave 27.
    ASSERT_EQ(std::string("a-name-of-forty-characters-long-for-a.so").size(), 40u);
    // With a symbol, the offset counts from the symbol's start: 0x1010 minus 0x1000 is 16,
    // followed by file and line.
    BacktraceFrame symbolic { 0x1010, std::string("Spin"), 0x1000, "spin.c", 12 };
    // Without a symbol, the image's start takes its place: 0x4020 lies 32 bytes into the image at
    // 0x4000.
    BacktraceFrame bare { 0x4020, std::nullopt, 0, "", 0 };
    BacktraceFrame unknown { 0x9000, std::nullopt, 0, "", 0 };
    // The outer list is indexed by thread and the inner one by frame. Index 0 matches the crashed
    // thread number below, which gives the heading its "Crashed:".
    report.m_backtraces = { { symbolic, bare, unknown } };
    report.m_crashedThreadNumber = 0;
    std::string text = report.backtraceDescription();
    EXPECT_EQ(text,
        "Thread 0 Crashed:\n"
        "0   short.so                      \t0x0000000000001010 Spin + 16 (spin.c:12)\n"
        "1   ...ty-characters-long-for-a.so\t0x0000000000004020 0x4000 + 32\n"
        "2   ???                           \t0x0000000000009000 0 + 36864\n\n");
}

// Goes from no state, through a flavor without a decoder, to one that has its own register layout.
TEST_F(CrashReportTest, ThreadStateFlavors)
{
    GivenReport report(1, { 1, 0 });
    EXPECT_EQ(report.threadStateDescription(), "No thread state (register information) available");
    // The unknown flavor is printed in decimal, so 0x5659 must appear as 22105; the crashed
    // children below yield the same number.
    report.m_threadStateFlavor = 0x5659;
    report.m_threadStateCount = 54;
    report.m_crashedThreadNumber = 2;
    EXPECT_EQ(report.threadStateDescription(), "Thread 2 crashed with unknown flavor: 22105, state_count: 54\n");
    report.m_threadStateFlavor = 1;
    report.m_threadStateCount = 17;
    // Searching backwards from position 0 can match at the start alone, so a result of 0 means the
    // text begins this way. The report was given no register words, yet r0 still prints, as zero.
    EXPECT_EQ(report.threadStateDescription().rfind(
                  "Thread 2 crashed with ARM Thread State (32-bit):\n    r0: 0x00000000", 0),
        0u);
}

TEST_F(CrashReportTest, UnknownProcessTextShowsPlaceholders)
{
    GivenReport report(1, { 1, 0x10 });
    std::string text = report.description();
    EXPECT_NE(text.find("Process:             ??? [Unknown]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Parent Process:      ??? [Unknown]\n"), std::string::npos);
    // A report without activity diagnostics carries version 104; the recording child further down
    // gets 105.
    EXPECT_NE(text.find("Report Version:      104\n"), std::string::npos);
    EXPECT_NE(text.find("Exception Type:  EXC_BAD_ACCESS\nException Subtype: KERN_INVALID_ADDRESS at 0x00000010\n"),
        std::string::npos);
    EXPECT_NE(text.find("Triggered by Thread:  Unknown\n\n"), std::string::npos);
    EXPECT_NE(text.find("Backtrace not available\n\n"), std::string::npos);
    EXPECT_NE(text.find("Binary images description not available\n\n"), std::string::npos);
}

// The error sections stand between the triggering thread and the backtraces.
TEST_F(CrashReportTest, ErrorSectionsInOrder)
{
    GivenReport report(1, { 1, 0x10 });
    report.setApplicationSpecificInformation("note");
    // This text brings its own newline, while "note" above does not; both must end up followed by
    // exactly one blank line.
    report.m_internalError = "walk failed\n";
    report.m_fatalZimbetError = true;
    report.m_zimbetErrorString = "Library not loaded";
    report.m_lastExceptionBacktrace = "(0x1000)";
    std::string text = report.description();
    // One search string spans several sections, so a swapped order or a lost blank line fails,
    // which separate searches for the headings would miss.
    EXPECT_NE(
        text.find("Triggered by Thread:  Unknown\n\nApplication Specific Information:\nnote\n\n"
                  "Error Formulating Crash Report:\nwalk failed\n\nZimbet Error Message:\n  Library not loaded\n\n"
                  "Last Exception Backtrace:\n(0x1000)\n\nBacktrace not available\n"),
        std::string::npos)
        << text;
    report.m_execFailureError = true;
    text = report.description();
    EXPECT_EQ(text.find("Backtrace not available"), std::string::npos) << "an executable that never ran has no stacks";
}

// A type 11 report whose top three bits say memory adds the output of the grissel and heap tools,
// as long as the text is being built for a process it can name.
TEST_F(CrashReportTest, MemoryViolationRunsTheDiagnosticTools)
{
    GivenReport report(11, { int64_t((uint64_t(3) << 61) | 650) });
    // The tools receive the pid as their first argument, which the script below echoes back.
    report.m_pid = 4242;
    std::string text = report.description();
    EXPECT_EQ(text.find("Micromarlwick"), std::string::npos) << "this kernel keeps no micro samples";
    // Neither tool exists under the test root yet, hence errno 2 (ENOENT). The message names the
    // path under /usr/bin, not the place it resolves to in the root.
    EXPECT_NE(text.find("\nDiagnostic Output: grissel\nUnable to open '/usr/bin/grissel' (errno 2)\nDiagnostic Output: "
                        "heap\nUnable to open '/usr/bin/heap' (errno 2)"),
        std::string::npos)
        << text;

    // The script goes where resolve() maps the tool's path, so the report finds it without a
    // change to the host's own /usr/bin.
    auto tool = vyra::ContainerPaths::resolve(CrashReport::kGrisselPath);
    std::filesystem::create_directories(tool.parent_path());
    // The temporary stream is closed at the end of this statement. That has to happen before the
    // tool runs, because Linux refuses to execute a file that is still open for writing.
    std::ofstream(tool) << "#!/bin/sh\necho \"grissel of $1\"\n";
    // A file made by a stream has no execute permission, so it is added here.
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    text = report.description();
    EXPECT_NE(
        text.find("\nDiagnostic Output: grissel\ngrissel of 4242\n\nDiagnostic Output: heap\n"), std::string::npos)
        << text;

    // The same exception type with CPU in its top bits must run no tool.
    GivenReport cpu(11, { int64_t((uint64_t(1) << 61) | 50) });
    cpu.m_pid = 4242;
    EXPECT_EQ(cpu.description().find("Diagnostic Output"), std::string::npos);
}

// Builds micro-sample records by hand and checks the call tree made from them. A sample is a
// 27-byte header, then 293-byte process records, each followed by its threads; a thread takes 316
// bytes plus 8 for each user frame.
TEST_F(CrashReportTest, MicroSamplesTree)
{
    GivenReport report(11, { int64_t(uint64_t(3) << 61) });
    report.m_pid = 77;
    report.m_binaryImages = { image("/lib/app", 0x1000, 0x1000) };
    std::vector<uint8_t> data;
    // Grows the buffer when needed and copies the low bytes of value, which gives the right number
    // for a width of 4 on a little-endian host alone.
    auto put = [&](size_t at, uint64_t value, size_t width) {
        if (data.size() < at + width)
            data.resize(at + width);
        std::memcpy(data.data() + at, &value, width);
    };
    // The time goes at offset 8; the final resize then fills the record with zeros up to its fixed
    // 27 bytes, so the next one starts where the decoder expects it.
    auto header = [&](uint64_t time) {
        size_t at = data.size();
        put(at, 0x31C54011, 4);
        put(at + 8, time, 8);
        data.resize(at + 27);
    };
    auto process = [&](uint32_t pid) {
        size_t at = data.size();
        put(at, 0xDECAFBAD, 4);
        put(at + 4, pid, 4);
        data.resize(at + 293);
    };
    // The frame count goes at offset 8 and the frames follow the fixed part. The address written
    // at offset 20 is the one that returns as the starred leaf of the tree.
    auto thread = [&](std::vector<uint64_t> user) {
        size_t at = data.size();
        put(at, 0xFEEDFACE, 4);
        put(at + 8, user.size(), 4);
        put(at + 20, 0xffff0001, 8);
        put(at + 28, 5, 8);
        data.resize(at + 316);
        // Plain indexing doesn't grow the vector as put does, so the resize to the full record has
        // to come first.
        data[at + 68] = 1;
        for (size_t i = 0; i < user.size(); ++i)
            put(at + 316 + i * 8, user[i], 8);
    };
    header(1000);
    process(77);
    // Innermost first; with 3 to skip the two outermost are left out.
    thread({ 0x1010, 0x1020, 0x1030, 0x1fff, 0x1ffe });
    // The second sample differs from the first in its innermost frame alone, 0x1011 against
    // 0x1010, so the tree has to share two levels and then split.
    header(2000);
    process(77);
    thread({ 0x1011, 0x1020, 0x1030, 0x1fff, 0x1ffe });
    // Another pid than the report's 77: its thread must add nothing, so 0x9999 is absent from the
    // tree and the count stays at 2.
    process(78);
    thread({ 0x9999, 0x1ffe });
    std::string text = report.microSampleDescription(data.data(), data.size(), 3);
    EXPECT_NE(text.find("Micromarlwicks: 2 (from "), std::string::npos) << text;
    // Cuts off the first line, which holds the time range, so that the rest can be compared
    // exactly.
    std::string tree = text.substr(text.find('\n') + 1);
    // The tree runs from the outermost kept frame inwards. Both samples pass through 0x1030 and
    // 0x1020, so these count 2; then 0x1010 and 0x1011 get 1 each. Offsets count from the image
    // start: 0x1030 minus 0x1000 is 48.
    EXPECT_EQ(tree,
        "  2 app 0x1000 + 48 [0x1030]\n"
        "    2 app 0x1000 + 32 [0x1020]\n"
        "      1 app 0x1000 + 16 [0x1010]\n"
        "       *1 ??? [0xffff0001]\n"
        "      1 app 0x1000 + 17 [0x1011]\n"
        "       *1 ??? [0xffff0001]\n\n");
    // A last thread without frames is whole at its 316 bytes.
    auto whole = data.size();
    data.clear();
    header(3000);
    process(77);
    thread({});
    EXPECT_NE(report.microSampleDescription(data.data(), data.size(), 3).find(" (from "), std::string::npos);
    data.clear();
    header(1000);
    process(77);
    thread({ 0x1010, 0x1020, 0x1030, 0x1fff, 0x1ffe });
    ASSERT_LT(data.size(), whole);
    // The sample takes 27 + 293 + 316 + 40 = 676 bytes. Without the last one, the fifth frame has
    // 7 of its 8 bytes, and the decoder has to report that instead of reading on.
    data.resize(data.size() - 1);
    EXPECT_NE(
        report.microSampleDescription(data.data(), data.size(), 3).find("Micromarlwick error: data inconsistant.\n"),
        std::string::npos);
    // Four bytes are enough to reject a record: the magic is checked first and its value is named
    // in the text.
    uint32_t bad = 0x12345678;
    EXPECT_EQ(
        report.microSampleDescription(reinterpret_cast<uint8_t*>(&bad), 4, 3).rfind("Bad magic 0x12345678\n", 0), 0u);
}

// A record counts as a fatal error when its version is at least 5, as far as these cases go, and
// its message pointer isn't null; version 4 and a null message change nothing, even with the flag
// set. Flag 1 then also marks an exec failure.
TEST_F(CrashReportTest, LinkerRecordVersions)
{
    static const char message[] = "Library not loaded: libgone.so";
    static const char version[] = "vyra-ld 2.1";
    struct Case {
        const char* name;
        int format;
        uint32_t recordVersion;
        // The pointer decides, not the text behind it: 0x10 can't be read, yet the error is fatal
        // and its message is left empty.
        uint64_t messagePointer;
        uint8_t flags;
        bool fatal;
        bool execFailure;
        const char* text;
    } cases[] = {
        { "version 5 with a message", 1, 5, reinterpret_cast<uintptr_t>(message), 0, true, false,
            "Library not loaded: libgone.so\n  Zimbet Version: vyra-ld 2.1\n" },
        { "exec failure flag", 1, 15, reinterpret_cast<uintptr_t>(message), 1, true, true,
            "Library not loaded: libgone.so\n  Zimbet Version: vyra-ld 2.1\n" },
        { "version 4 ignored", 1, 4, reinterpret_cast<uintptr_t>(message), 1, false, false, "" },
        { "no message", 1, 9, 0, 1, false, false, "" },
        { "32-bit record, unreadable message", 0, 5, 0x10, 0, true, false, "\n  Zimbet Version: \n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GivenReport report(5, {});
        // The record holds pointers into the target process. With the test's own pid they lead to
        // the two static strings above, so these must stay alive while the record is applied.
        report.m_pid = ::getpid();
        // Format 1 is the 64-bit layout with 8-byte pointers, format 0 the 32-bit one. They place
        // the message pointer at offsets 56 and 32 and the flags at 64 and 36, right behind it.
        std::vector<uint8_t> record(c.format == 1 ? 112 : 60, 0);
        std::memcpy(record.data(), &c.recordVersion, 4);
        if (c.format == 1) {
            uint64_t versionPointer = reinterpret_cast<uintptr_t>(version);
            std::memcpy(record.data() + 48, &versionPointer, 8);
            std::memcpy(record.data() + 56, &c.messagePointer, 8);
            record[64] = c.flags;
        } else {
            // The cast keeps 32 bits, which loses nothing here: the one case with format 0 has the
            // pointer 0x10.
            uint32_t pointer = static_cast<uint32_t>(c.messagePointer);
            std::memcpy(record.data() + 32, &pointer, 4);
            record[36] = c.flags;
        }
        report.applyLinkerRecord(c.format, record);
        EXPECT_EQ(report.isZimbetError(), c.fatal);
        EXPECT_EQ(report.m_execFailureError, c.execFailure);
        EXPECT_EQ(report.zimbetErrorString(), c.text);
    }
    // Sixty bytes would do for the 32-bit layout but not for format 1. Filled with 0xff, the
    // version and message fields look set, so the length alone must reject the record.
    GivenReport shortRecord(5, {});
    shortRecord.applyLinkerRecord(1, std::vector<uint8_t>(60, 0xff));
    EXPECT_FALSE(shortRecord.isZimbetError());
}

// Bundle facts are found from the executable's path. An extension keeps its own identifier and
// version, but its beta state and store item come from the app around it.
TEST_F(CrashReportTest, BundleFacts)
{
    auto bundle = [&](const std::string& folder, vyra::Dictionary info) {
        // The leading slash has to go: appending an absolute path would replace the root and write
        // to the real folder.
        auto path = root.path() / folder.substr(1);
        std::filesystem::create_directories(path);
        EXPECT_TRUE(vyra::PropertyListCodec::writeFile(
            vyra::Value(std::move(info)), path / "Info.plist", vyra::PropertyListCodec::Format::Xml)
                        .ok());
        return path;
    };
    using vyra::Value;
    auto mail = bundle("/var/apps/Mail.app",
        { { "BundleIdentifier", Value("com.quelm.mail") }, { "BundleVersion", Value("7") },
            { "BundleShortVersionString", Value("1.2") }, { "ApplicationType", Value("User") },
            { "StoreItemID", Value(int64_t(99)) },
            { "Entitlements", Value(vyra::Dictionary { { "beta-reports-active", Value(true) } }) } });
    // This Info.plist has neither entitlements nor a store item, so the expected beta state and
    // item 99 can come from Mail.app alone.
    auto share = bundle("/var/apps/Mail.app/PlugIns/Share.appex",
        { { "BundleIdentifier", Value("com.quelm.mail.share") }, { "BundleVersion", Value("3") } });
    auto tool = bundle("/usr/libexec/Tool.bundle", { { "BundleIdentifier", Value("com.quelm.tool") } });
    struct Case {
        std::filesystem::path executable;
        const char* identifier;
        const char* version;
        bool beta;
        bool firstParty;
        int64_t item;
    } cases[] = {
        { mail / "Mail", "com.quelm.mail", "7 (1.2)", true, false, 99 },
        { share / "Share", "com.quelm.mail.share", "3", true, false, 99 },
        { tool / "bin" / "tool", "com.quelm.tool", "???", false, true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable.string());
        GivenReport report(5, {});
        // The executables themselves are never created; the path is enough to reach the Info.plist
        // files.
        report.m_userAppName = c.executable.string();
        report.loadBundleInfo();
        EXPECT_EQ(report.bundle_id(), c.identifier);
        EXPECT_EQ(report.processVersion(), c.version);
        EXPECT_EQ(report.is_beta(), c.beta);
        EXPECT_EQ(report.is_first_party(), c.firstParty);
        EXPECT_EQ(report.tarrock_id(), c.item);
    }
}

// The annotation file checks, on files of this user.
class CrashLogFile : public CrashReportTest {
protected:
    void SetUp() override
    {
        CrashReportTest::SetUp();
        folder = root.path() / "annotations";
        std::filesystem::create_directories(folder);
    }
    // The temporary stream is closed by the end of its statement, so the text is on disk before
    // the path is returned.
    std::filesystem::path write(const char* name, const char* text)
    {
        std::ofstream(folder / name) << text;
        return folder / name;
    }
    std::filesystem::path folder;
};

// The caller names the owner it expects. When that matches and the path is a regular file, the
// text is returned and the file is gone afterwards, so a later crash can't pick up old text.
TEST_F(CrashLogFile, OwnRegularFileIsReadAndRemoved)
{
    auto path = write("note", "from the file\n");
    EXPECT_EQ(CrashReport::readAndRemoveCrashLogFile(path, ::geteuid()), "from the file\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A refusal returns no value and must leave the file system as it was, which is why the tests also
// look for the link, the file and the fifo afterwards.
TEST_F(CrashLogFile, OtherOwnerLinkFolderAndRelativeNamesAreLeftAlone)
{
    auto secret = write("secret", "root only");
    auto link = folder / "link";
    std::filesystem::create_symlink(secret, link);
    // Link and target both belong to this user, so the owner check would pass; being a link is
    // what has to stop it.
    EXPECT_EQ(CrashReport::readAndRemoveCrashLogFile(link, ::geteuid()), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // Adding one to the user id makes the expected owner differ from the real one without needing
    // a second account.
    EXPECT_EQ(CrashReport::readAndRemoveCrashLogFile(secret, ::geteuid() + 1), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(secret));
    EXPECT_EQ(CrashReport::readAndRemoveCrashLogFile("relative/secret", ::geteuid()), std::nullopt);
    EXPECT_EQ(CrashReport::readAndRemoveCrashLogFile(folder.string(), ::geteuid()), std::nullopt);
    // A plain open for reading on a fifo without a writer waits for one, so a check that came
    // after such an open would hang this test instead of failing it.
    auto fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(CrashReport::readAndRemoveCrashLogFile(fifo, ::geteuid()), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(fifo));
}

// A child that leaves its annotations and faults in a named function, stopped at its signal under our trace.
class CrashedChild : public CrashReportTest {
protected:
    // Lies in the first page, which Linux normally leaves unmapped, so the write faults and the
    // kernel reports exactly this address.
    static constexpr uintptr_t kFaultAddress = 0x10;

    // `record` runs in the child before it faults.
    pid_t crash(const std::string& annotationFile, const std::function<void()>& record = {})
    {
        // Filled before the fork, so the child's copy of memory holds the name at the address that
        // ___crashlog_file__ then points to.
        static std::string fileName;
        fileName = annotationFile;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            // Runs after the child has asked to be traced and before it faults, so whatever it
            // records is still in memory when the report is made.
            if (record)
                record();
            ___crashlog_info__ = "info left by the child";
            ___crashlog_file__ = fileName.c_str();
            // Because the child is traced, SIGSEGV stops it instead of ending it; its memory and
            // registers stay readable until TearDown kills it.
            BrindlowChildFaultsHere(reinterpret_cast<volatile int*>(kFaultAddress));
            ::_exit(0);
        }
        int status = 0;
        // For a traced child waitpid also returns on a stop, without WUNTRACED.
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGSEGV);
        siginfo_t info {};
        EXPECT_EQ(::ptrace(PTRACE_GETSIGINFO, pid, nullptr, &info), 0);
        // Kept for report(), which passes it on as the second code, so crash() has to run first.
        faultAddress = reinterpret_cast<uintptr_t>(info.si_addr);
        return pid;
    }
    void TearDown() override
    {
        // A stopped child would otherwise outlive the test. SIGKILL ends it even in a trace stop,
        // and the wait afterwards collects it.
        for (pid_t pid : children) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        CrashReportTest::TearDown();
    }
    std::string report(pid_t pid)
    {
        // crash() doesn't register the pid itself; a test that skips this helper must add it to
        // children on its own.
        children.push_back(pid);
        auto state = vyra::ProcessInspector::threadState(pid);
        EXPECT_TRUE(state.has_value());
        // Wrapped as type 10: 11 << 24 for the signal, 1 << 20 for the original type and 1 for the
        // code, 0x0B100001 in all. The capture must unwrap it to type 1 and signal 11, as checked
        // below.
        int64_t codes[] = { (int64_t(SIGSEGV) << 24) | (1 << 20) | 1, static_cast<int64_t>(faultAddress) };
        // The pid stands for both the task and the crashed thread, since the main thread of a
        // Linux process has the process id as its own. The register words are passed by pointer,
        // so state has to outlive this call.
        CrashReport crash(pid, 10, codes, 2, pid, state ? state->flavor : 0, state ? state->words.data() : nullptr,
            state ? static_cast<uint32_t>(state->words.size()) : 0);
        EXPECT_EQ(crash.exceptionType(), 1);
        EXPECT_EQ(crash.signal(), SIGSEGV);
        return crash.description();
    }
    // Has to run before the report is made, because the preference decides whether symbols and
    // annotations are read at all.
    void symbolicate()
    {
        ASSERT_TRUE(vyra::PrefsDomainStore::forDomain(CrashReport::kPreferencesDomain)
                        ->setBoolForKey(true, "SymbolicateCrashes")
                        .ok());
    }
    std::vector<pid_t> children;
    uintptr_t faultAddress = 0;
};

TEST_F(CrashedChild, SymbolicatedReport)
{
    symbolicate();
    auto note = root.path() / "note";
    std::ofstream(note) << "text of the annotation file";
    std::string text = report(crash(note.string()));
    EXPECT_EQ(faultAddress, kFaultAddress);
    EXPECT_EQ(text.rfind("Incident Identifier: ", 0), 0u);
    // The newline put in front of a key shows that it opens a line and isn't just part of another
    // one.
    for (const char* key :
        { "Hardware Model:      ", "Process:             ", "Path:                ", "Code Type:           ",
            "Parent Process:      ", "Date/Time:           ", "OS Version:          ", "Report Version:      " })
        EXPECT_NE(text.find(std::string("\n") + key), std::string::npos) << key;
    EXPECT_NE(text.find("Code Type:           X86-64 (Native)\n"), std::string::npos);
    EXPECT_NE(text.find("Exception Type:  EXC_BAD_ACCESS (SIGSEGV)\nException Subtype: KERN_INVALID_ADDRESS at "
                        "0x00000010\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("Triggered by Thread:  0\n\n"), std::string::npos);
    EXPECT_NE(text.find("Application Specific Information:\ninfo left by the child\ntext of the annotation file\n\n"),
        std::string::npos);
    auto crashed = text.find("Thread 0 Crashed:\n0   " + executableName());
    ASSERT_NE(crashed, std::string::npos) << text;
    // The heading with its newline is 18 characters long, so searching from there finds the end of
    // the first frame line, and frame holds both lines.
    auto frame = text.substr(crashed, text.find('\n', crashed + 18) - crashed);
    EXPECT_NE(frame.find("BrindlowChildFaultsHere + "), std::string::npos) << frame;
    EXPECT_NE(frame.find("(CrashReportTests.cpp:"), std::string::npos) << frame;
    EXPECT_NE(text.find("crashed with unknown flavor: 22105, state_count: 54\n"), std::string::npos);
    // The child is a fork of this binary, so the UUID read here has to match the one in its image
    // list.
    auto uuid = vyra::SymbolResolver::objectUuid("/proc/self/exe");
    ASSERT_TRUE(uuid);
    EXPECT_NE(text.find(" " + executableName() + " x86_64  <" + vyra::SymbolResolver::hexText(*uuid) + "> "),
        std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(note)) << "read and removed";
}

// The annotation path is a link, so its file is refused, but the text the child left in memory
// still gets into the report: one failed source doesn't cost the other.
TEST_F(CrashedChild, PlantedLinkIsLeftAloneUnread)
{
    symbolicate();
    auto secret = root.path() / "secret";
    std::ofstream(secret) << "not for the report";
    auto link = root.path() / "link";
    std::filesystem::create_symlink(secret, link);
    std::string text = report(crash(link.string()));
    EXPECT_EQ(text.find("not for the report"), std::string::npos);
    EXPECT_NE(text.find("Application Specific Information:\ninfo left by the child\n\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::exists(secret));
}

// Without the preference neither symbols nor annotations are read, so the note must still exist
// afterwards. The frame keeps its image name and an offset from the image start.
TEST_F(CrashedChild, WithoutThePreferenceFramesCarryAddressesOnly)
{
    auto note = root.path() / "note";
    std::ofstream(note) << "unread";
    std::string text = report(crash(note.string()));
    EXPECT_EQ(text.find("Application Specific Information:"), std::string::npos);
    EXPECT_EQ(text.find("BrindlowChildFaultsHere"), std::string::npos);
    auto crashed = text.find("Thread 0 Crashed:\n0   " + executableName());
    ASSERT_NE(crashed, std::string::npos) << text;
    auto frame = text.substr(crashed, text.find('\n', crashed + 18) - crashed);
    EXPECT_NE(frame.find(" + "), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(note));
}

// The child marks what it does and crashes inside its activity, which has traced from its own code and from two
// libraries it unloaded before the fault (so the report knows neither).
TEST_F(CrashedChild, ActivityDiagnosticsOfARecordingChild)
{
    using vyra::ActivityTraceReader;
    std::vector<std::string> unloadable;
    for (const char* name : { "libBrokenLocale.so.1", "libanl.so.1", "libutil.so.1", "libcrypt.so.1" }) {
        // RTLD_NOLOAD returns a handle just for a library that is already loaded, so a null result
        // picks a candidate without loading it into the test process.
        if (!::dlopen(name, RTLD_LAZY | RTLD_NOLOAD) && unloadable.size() < 2)
            unloadable.push_back(name);
    }
    ASSERT_EQ(unloadable.size(), 2u) << "two system libraries this process has not loaded";
    std::string text = report(crash("", [&] {
        // The fork copied the parent's records as well; clearing them in the child makes the next
        // activity number 1, as the expected text requires.
        ActivityTraceReader::resetForTesting();
        ActivityTraceReader::addBreadcrumb("Launched");
        ActivityTraceReader::traceMessage("before any activity");
        auto activity = ActivityTraceReader::beginActivity("Sync inbox");
        // The newline has to come out as a space, or the breadcrumb would break the report's
        // lines.
        ActivityTraceReader::addBreadcrumb("Syncing\nnow");
        for (const auto& name : unloadable) {
            void* handle = ::dlopen(name.c_str(), RTLD_NOW);
            link_map* map = nullptr;
            // The load address is read while the library is still mapped and the message is
            // recorded at 0x40 above it. After the dlclose below, that address belongs to no image
            // the report can list.
            if (handle && ::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map)
                ActivityTraceReader::traceMessageAt(reinterpret_cast<void*>(map->l_addr + 0x40), "from " + name);
            if (handle)
                ::dlclose(handle);
        }
        ActivityTraceReader::traceMessage("fetched %d items", 12);
        ActivityTraceReader::setFailureReason(activity, "network down");
    }));
    EXPECT_NE(text.find("Report Version:      105\n"), std::string::npos);
    EXPECT_NE(text.find("Breadcrumb Trail: (reverse chronological seconds)\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" Syncing now (Activity ID: 0x0000000000000001)\n"), std::string::npos);
    EXPECT_NE(text.find(" Launched\n"), std::string::npos);
    // The message traced before the activity began belongs to the global buffer, which is left out
    // here, so its text must be missing too.
    EXPECT_EQ(text.find("Global Trace Buffer"), std::string::npos) << "the crashed thread ran an activity";
    EXPECT_EQ(text.find("before any activity"), std::string::npos);
    auto activity = text.find("\nActivity ID:             0x0000000000000001\nActivity Name:           Sync inbox\n"
                              "Activity Breadcrumb:     Syncing now\nActivity Running Time:   ");
    ASSERT_NE(activity, std::string::npos);
    EXPECT_GT(activity, text.find("Thread 0 Crashed:"));
    EXPECT_NE(text.find(" sec\nActivity Failure Reason: network down\n\nTrace Messages (reverse chronological "
                        "seconds):\n"),
        std::string::npos);
    auto own = text.find("fetched 12 items\n");
    ASSERT_NE(own, std::string::npos);
    // Takes the part of the line in front of the message, from behind the previous newline up to
    // own, where the image name is expected.
    std::string ownLine = text.substr(text.rfind('\n', own) + 1, own - text.rfind('\n', own) - 1);
    EXPECT_NE(ownLine.find(" " + executableName() + " "), std::string::npos) << ownLine;
    for (size_t i = 0; i < unloadable.size(); ++i) {
        SCOPED_TRACE(unloadable[i]);
        // An unloaded library gets an invented range of 4 GB, counted up from 0xffff000000000000
        // in steps of 0x100000000. The offset survives: 0x40 becomes 0xffff000000000040 in the
        // first and 0xffff000100000040 in the second.
        std::string start = i == 0 ? "0xffff000000000000" : "0xffff000100000000";
        std::string end = i == 0 ? "0xffff0000ffffffff" : "0xffff0001ffffffff";
        std::string address = i == 0 ? "0xffff000000000040" : "0xffff000100000040";
        EXPECT_NE(text.find("\t" + address + " from " + unloadable[i] + "\n"), std::string::npos);
        EXPECT_NE(text.find(start + " - " + end + " " + unloadable[i] + " arm  <"), std::string::npos);
    }
    EXPECT_NE(text.find("\nExternal Binary Images:\n0xffff000000000000 - "), std::string::npos);
}

TEST_F(CrashedChild, TaskFoundFromTheCodesAndNoDiagnosticsWhenTurnedOff)
{
    // Turns diagnostics off for this user on the current host, before the capture; activityInfo()
    // is then null and the version falls back to 104.
    ASSERT_TRUE(vyra::PrefsDomainStore::forDomain(
        CrashReport::kPreferencesDomain, "user", vyra::PrefsDomainStore::Host::Current)
                    ->setBoolForKey(false, "Diagnostics")
                    .ok());
    pid_t pid = crash("");
    // This test doesn't use the report() helper, so it registers the child itself for TearDown to
    // kill.
    children.push_back(pid);
    // No task is given, so the second code holds the pid here instead of the fault address, and
    // the capture finds its task from it.
    int64_t codes[] = { (int64_t(SIGSEGV) << 24) | (1 << 20) | 1, pid };
    CrashReport report(-1, 10, codes, 2, pid, 0, nullptr, 0);
    EXPECT_EQ(report.pid(), pid);
    EXPECT_EQ(report.task(), pid);
    EXPECT_EQ(report.activityInfo(), nullptr);
    std::string text = report.description();
    EXPECT_NE(
        text.find("Process:             " + executableName() + " [" + std::to_string(pid) + "]\n"), std::string::npos);
    EXPECT_NE(text.find("Report Version:      104\n"), std::string::npos);
    EXPECT_NE(text.find("No thread state (register information) available\n"), std::string::npos);
}

TEST_F(CrashedChild, TaskOfAPidThatIsGoneEndsTheCapture)
{
    // The number is above the highest pid Linux allows, 4194304, so no process can have it. The
    // report keeps it as its pid, but the task stays at -1 and the name unknown.
    int64_t codes[] = { (int64_t(SIGSEGV) << 24) | 1, 0x3FFFFFFE };
    CrashReport report(-1, 10, codes, 2, -1, 0, nullptr, 0);
    EXPECT_EQ(report.pid(), 0x3FFFFFFE);
    EXPECT_EQ(report.task(), -1);
    EXPECT_EQ(report.description().find("Process:             ??? [1073741822]\n") != std::string::npos, true);
}

// An abort names no thread: the one whose frames hold "abort" becomes the crashed thread, with its registers.
TEST_F(CrashedChild, AbortingThreadBecomesTheCrashedOne)
{
    symbolicate();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        std::abort();
    }
    // Registered before the assertions, so that TearDown still ends the child if one of them
    // leaves the test early.
    children.push_back(pid);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGABRT);
    // Bits 20 to 23 are zero, so the type stays 10 and is named EXC_CRASH, and both printed codes
    // are 0.
    int64_t codes[] = { int64_t(SIGABRT) << 24, 0 };
    // The thread is given as -1, so the capture has to look through the frames for "abort"; that
    // needs names, hence the call to symbolicate() above.
    CrashReport report(pid, 10, codes, 2, -1, 0, nullptr, 0);
    EXPECT_EQ(report.crashedThreadNumber(), 0);
    std::string text = report.description();
    EXPECT_NE(text.find("Exception Type:  EXC_CRASH (SIGABRT)\nException Codes: 0x0000000000000000, "
                        "0x0000000000000000\nTriggered by Thread:  0\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find(" abort + "), std::string::npos);
    // No registers were passed in, so the 54 words must come from the thread that was found, while
    // the flavor stays at the 0 given.
    EXPECT_NE(text.find("Thread 0 crashed with unknown flavor: 0, state_count: 54\n"), std::string::npos);
}

}
