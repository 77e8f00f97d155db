// Kernel traces: captures of the system-wide buffer (points of this process and of a child), the raw layout, the
// trace's own base64 decoding, and the event table with its names, durations, pages and paths.
#include "brindlowd/reports/KTraceUtil.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/system/KernelTrace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using brindlowd::KTraceUtil;
using vyra::KernelTrace;

namespace {

// Copies the four bytes with memcpy, so `at` needs no alignment; the value is read in the
// machine's own byte order. There is no bounds check, so at + 4 must lie within the data.
uint32_t read32(const vyra::Data& bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// A raw trace of the given events after an empty thread map, as base64.
std::string rawTrace(const std::vector<KernelTrace::Event>& events)
{
    // The buffer starts zeroed, so the thread count at offset 4 stays 0 and the padding is blank.
    // Three events give 4096 + 3 * 32 = 4192 bytes.
    std::vector<uint8_t> raw(KTraceUtil::paddedHeaderSize(0) + events.size() * sizeof(KernelTrace::Event), 0);
    uint32_t version = KTraceUtil::kRawVersion;
    std::memcpy(raw.data(), &version, 4);
    // The events must start where paddedHeaderSize puts them for an empty map, at 4096; placed
    // straight after the 20-byte header they would be taken for padding.
    std::memcpy(
        raw.data() + KTraceUtil::paddedHeaderSize(0), events.data(), events.size() * sizeof(KernelTrace::Event));
    return vyra::Base64::encode(raw.data(), raw.size());
}

// The top byte of the timestamp is set to 3 by OR, so ticks must stay below 2^56. Since every
// event built here carries the same top byte, differences between two events are still plain tick
// differences.
KernelTrace::Event event(uint64_t ticks, uint32_t id, uint32_t thread = 0x101, std::array<uint32_t, 4> arguments = {})
{
    KernelTrace::Event e;
    e.timestamp = ticks | (uint64_t { 3 } << 56);
    std::memcpy(e.arguments, arguments.data(), sizeof e.arguments);
    e.thread = thread;
    e.debugId = id;
    return e;
}

// Packs text into the four argument words in memory order. Text over 16 bytes is cut, shorter text
// is filled with zeros, and text of exactly 16 bytes, such as "/abcdefghijklmno", leaves no
// terminator.
std::array<uint32_t, 4> textArguments(const char* text)
{
    std::array<uint32_t, 4> arguments {};
    std::memcpy(arguments.data(), text, std::min<size_t>(std::strlen(text), 16));
    return arguments;
}

// The tables and the replaceable requests are static and outlive a KTraceUtil, so each test starts
// with cleared tables and leaves default requests behind. Without this a thread name or a faked
// read would leak into the next test.
class KTraceTest : public ::testing::Test {
protected:
    void SetUp() override { KTraceUtil::clearTables(); }
    void TearDown() override { KTraceUtil::requests() = {}; }

    // Each call overwrites the same file, so a path from an earlier call then refers to the newer
    // text. The temporary stream closes at the end of its statement, which puts the text on disk
    // before the path is handed out.
    std::filesystem::path codes(const std::string& text)
    {
        auto path = root.path() / "trace.codes";
        std::ofstream(path) << text;
        return path;
    }

    vyra::testing::ScopedRoot root;
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}

TEST(KTraceDecoding, TheTracesOwnBase64Rules)
{
    struct Case {
        const char* text;
        int result;
        const char* bytes;
    };
    // Four characters carry 24 bits, hence three bytes; "TWE=" gives two and "TQ==" one.
    // Characters outside the alphabet are skipped. Result 7 covers data after padding, a group
    // left incomplete as in "TWF", and padding after fewer than two characters, since one
    // character's 6 bits cannot fill a byte.
    const Case cases[] = {
        { "TWFu", 0, "Man" },
        { "TWE=", 0, "Ma" },
        { "TQ==", 0, "M" },
        { "TW\nF u!", 0, "Man" },
        { "", 0, "" },
        { "TQ==TWFu", 7, "" },
        { "TWE=u", 7, "" },
        { "TWF", 7, "" },
        { "T===", 7, "" },
        { "====", 7, "" },
    };
    for (const auto& c : cases) {
        uint8_t out[16] = {};
        // Starts at a wrong value so that the empty text proves the decoder sets the length
        // itself, even when it writes nothing.
        size_t length = 99;
        int result = KTraceUtil::decodeBase64(c.text, out, sizeof out, length);
        EXPECT_EQ(result, c.result) << c.text;
        if (result == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), c.bytes) << c.text;
        }
    }
    // Well-formed text whose three bytes do not fit into two gives 6, distinct from the 7 of
    // malformed text.
    uint8_t small[2];
    size_t length = 0;
    EXPECT_EQ(KTraceUtil::decodeBase64("TWFu", small, sizeof small, length), 6);
}

TEST(KTraceLayout, EventsStartOnThePageAfterHeaderAndMap)
{
    // The size is a 20-byte header plus 28 bytes per thread, rounded up to 4096. With 146 threads
    // it is 20 + 4088 = 4108, which just spills onto a second page.
    EXPECT_EQ(KTraceUtil::paddedHeaderSize(0), 4096u);
    EXPECT_EQ(KTraceUtil::paddedHeaderSize(145), 4096u) << "20 + 145 * 28 = 4080";
    EXPECT_EQ(KTraceUtil::paddedHeaderSize(146), 8192u);
}

TEST_F(KTraceTest, WithoutABufferNothingIsCapturedAndTracingStaysOffOnAnOrdinaryDevice)
{
    KTraceUtil trace;
    // With no trace buffer set up and no internal install, the capture leaves the string empty and
    // must not initialise a buffer as a side effect.
    trace.captureBase64Trace();
    EXPECT_EQ(trace.base64String(), "");
    KernelTrace::BufferInfo info;
    ASSERT_EQ(KernelTrace::bufferInfo(info), 0);
    EXPECT_FALSE(static_cast<uint32_t>(info.flags) & KernelTrace::kBufferInitialised);

    // The same object tries again, now on an internal install. That attempt has no earlier points
    // to return, so its visible effect is the initialised buffer of the background size.
    ASSERT_TRUE(vyra::DeviceInfo::setInternalInstall(true).ok());
    trace.captureBase64Trace();
    EXPECT_EQ(trace.base64String(), "") << "the first attempt only switches tracing on";
    ASSERT_EQ(KernelTrace::bufferInfo(info), 0);
    EXPECT_TRUE(static_cast<uint32_t>(info.flags) & KernelTrace::kBufferInitialised);
    EXPECT_EQ(info.bufferCount, KTraceUtil::kBackgroundBuffers);
}

TEST_F(KTraceTest, ACaptureHoldsThePointsOfEveryProcessWithTheirThreads)
{
    ASSERT_EQ(KernelTrace::enableBackgroundTracing(64), 0);
    KernelTrace::point(0x31000004, 1, 2, 3, 4);
    // The child inherits no special setup: its point must land in the same system-wide buffer as
    // the parent's.
    pid_t child = ::fork();
    if (child == 0) {
        // The child records its one point and leaves through _exit, so it runs neither the rest of
        // the test nor the exit handlers copied from the parent.
        KernelTrace::point(0x31000009, 7);
        ::_exit(0);
    }
    int status = 0;
    // Waiting here fixes the order of the events as parent, child, parent; the offsets checked
    // below rely on it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    KernelTrace::point(0x31000008);

    KTraceUtil trace;
    trace.captureBase64Trace();
    EXPECT_EQ(trace.eventCount(), 3u);
    auto raw = vyra::Base64::decode(trace.base64String());
    ASSERT_TRUE(raw);
    EXPECT_EQ(read32(*raw, 0), KTraceUtil::kRawVersion);
    // The parent's two points come from one thread and share a map entry, so three events need two
    // entries.
    uint32_t threads = read32(*raw, 4);
    EXPECT_EQ(threads, 2u);
    // Two threads take 20 + 2 * 28 = 76 bytes, so the events start at 4096 and the whole trace is
    // 4192 bytes long.
    size_t events = KTraceUtil::paddedHeaderSize(threads);
    ASSERT_EQ(raw->size(), events + 3 * 32);
    // Within a 32-byte event the arguments start at offset 8, the thread is at 24 and the debug ID
    // at 28; adding 32 or 64 reaches the second or third event.
    EXPECT_EQ(read32(*raw, events + 28), 0x31000004u);
    EXPECT_EQ(read32(*raw, events + 8), 1u);
    EXPECT_EQ(read32(*raw, events + 32 + 24), static_cast<uint32_t>(child)) << "the child's only thread";
    EXPECT_EQ(read32(*raw, events + 64 + 28), 0x31000008u);
    // The child has already been reaped when the capture runs, yet its thread must still resolve
    // to a command name.
    EXPECT_NE(KTraceUtil::threadCommand(static_cast<uint32_t>(child)), "");

    // Tracing goes on afterwards in a fresh buffer of the same size.
    KernelTrace::BufferInfo info;
    ASSERT_EQ(KernelTrace::bufferInfo(info), 0);
    EXPECT_EQ(info.bufferCount, 64);
    EXPECT_EQ(info.loggingOff, 0);
    KTraceUtil again;
    // The first capture consumed the earlier points. A capture with no events gives an empty
    // string, not a trace of header and padding alone.
    again.captureBase64Trace();
    EXPECT_EQ(again.eventCount(), 0u);
    EXPECT_EQ(again.base64String(), "");
}

TEST_F(KTraceTest, AFailedReadIsNamedAndTracingRestarts)
{
    ASSERT_EQ(KernelTrace::enableBackgroundTracing(16), 0);
    KernelTrace::point(0x31000004);
    // Replaces the read with one that fails, while the other requests keep working on the real
    // buffer. TearDown puts the default back.
    KTraceUtil::requests().readEvents = [](void*, size_t, size_t&) { return EIO; };
    KTraceUtil trace;
    trace.captureBase64Trace();
    // On failure the string holds the error text in place of base64, so a reader of base64String
    // cannot assume it decodes.
    EXPECT_EQ(trace.base64String(), "KERN_KDREADTR Failed");
    EXPECT_EQ(trace.eventCount(), 0u);
    KernelTrace::BufferInfo info;
    ASSERT_EQ(KernelTrace::bufferInfo(info), 0);
    // Logging must be on again after the failed read too; otherwise one error would stop tracing
    // for the whole system.
    EXPECT_EQ(info.loggingOff, 0);
}

TEST_F(KTraceTest, TheTableNamesEventsAndTimesIntervals)
{
    KTraceUtil trace(24000000);
    // 24000000 ticks a second make 24 ticks a microsecond, and the times in the table are ticks
    // divided by this.
    EXPECT_EQ(trace.divisor(), 24);
    // The low two bits of an ID mark the start (1) and end (2) of an interval; 0x31000011 and
    // 0x31000012 both find their name under 31000010. The end comes 1500 ticks after the start,
    // and 1500 / 24 = 62.5 microseconds.
    trace.setBase64String(rawTrace({
        event(1000, 0x31000011),
        event(2500, 0x31000012),
        event(4900, 0x5f000000),
    }));
    // Besides one good entry the codes file has an entry for ID 0 and a line with no name; neither
    // may upset the parsing of the rest.
    std::string table = trace.symbolicatedStringFromCodesFile(codes("31000010 TestInterval\n 0 zero\n31000020\n"));
    EXPECT_EQ(trace.eventCount(), 3u);
    EXPECT_NE(table.find("AbsTime(Us)"), std::string::npos);
    // Index, elapsed (13 wide), delta (10 wide), the duration's 12 places, the name.
    EXPECT_NE(table.find("0           0.0        0.0" + std::string(13, ' ') + "TestInterval"), std::string::npos)
        << table;
    // The end row repeats the interval's length in brackets. "(62.5)" fills 6 of the 13 places
    // before the name, which leaves the 7 spaces.
    EXPECT_NE(table.find("1          62.5       62.5(62.5)" + std::string(7, ' ') + "TestInterval"), std::string::npos)
        << table;
    EXPECT_NE(table.find("5f000000"), std::string::npos) << "unknown IDs in hexadecimal";
    EXPECT_EQ(count(table, "zero"), 0u);
}

TEST_F(KTraceTest, PagesNamesAndPaths)
{
    std::vector<KernelTrace::Event> events;
    // A thread named by its executable-name event, hidden unless verbose, though the name stays.
    events.push_back(event(0, 0x07010008, 0x222, textArguments("namedthread")));
    // Seventy ticks 24 apart, one microsecond each, are enough rows to run onto a second page. The
    // gap across the page break is therefore the 1.0 expected in the page heading.
    for (int i = 0; i < 70; ++i)
        events.push_back(event(100 + uint64_t(i) * 24, 0x31000004, 0x222));
    // A path lookup: a start piece and two more, the last with the end flag.
    events.push_back(event(5000, 0x03010091, 0x222, { 0xabc, 0x7273752f, 0x62696c2f, 0x7a7a7a2f }));
    events.push_back(event(5001, 0x03010090, 0x222, textArguments("/abcdefghijklmno")));
    events.push_back(event(5002, 0x03010092, 0x222, textArguments("/pqrstuvwxyz0123")));
    KTraceUtil trace(24000000);
    trace.setBase64String(rawTrace(events));
    std::string table = trace.symbolicatedStringFromCodesFile(codes("31000004 Tick\n03010090 Lookup\n"));
    EXPECT_EQ(count(table, "AbsTime(Us)"), 2u);
    EXPECT_NE(table.find("Number of microsecs since in last page      1.0"), std::string::npos) << table;
    EXPECT_EQ(count(table, "7010008"), 0u) << "class 7 is hidden";
    EXPECT_NE(table.find("namedthread"), std::string::npos);
    EXPECT_NE(table.find("abc        /usr/lib/zzz/abcdefghijklmno/pqrstuvwxyz0123"), std::string::npos) << table;
    EXPECT_EQ(count(table, "Lookup"), 1u) << "only the end piece prints";

    KTraceUtil verbose(24000000);
    verbose.setVerbose(true);
    verbose.setBase64String(rawTrace(events));
    // In verbose mode the same trace also shows the thread-name event, by its ID because the codes
    // file does not name it.
    EXPECT_EQ(count(verbose.symbolicatedStringFromCodesFile(codes("31000004 Tick\n")), "7010008"), 1u);
}

TEST_F(KTraceTest, AnUnusableCodesFileLeavesIdsInHexadecimal)
{
    KTraceUtil trace(24000000);
    trace.setBase64String(rawTrace({ event(10, 0x31000004) }));
    ::testing::internal::CaptureStdout();
    // The complaint about the empty file goes to standard output, not into the table, so output is
    // captured around this call. The table is still built, with IDs in place of names.
    std::string table = trace.symbolicatedStringFromCodesFile(codes(""));
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Error: Zero sized file: "), std::string::npos);
    EXPECT_NE(table.find("31000004"), std::string::npos);

    // "QUJD" decodes to three bytes, too few for a header. The object is reused, so the new string
    // must replace the earlier trace completely.
    trace.setBase64String("QUJD");
    EXPECT_EQ(trace.symbolicatedStringFromCodesFile(codes("")), "No events, decoded buffer was only 3 bytes");
}

TEST_F(KTraceTest, TheRawFileHoldsTheDecodedBytes)
{
    KTraceUtil trace;
    // Three bytes are no valid trace, which shows that writing decodes the string and does not
    // check its layout.
    trace.setBase64String("TWFu");
    auto path = root.path() / "raw";
    trace.writeRawToFile(path);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "Man");
}
