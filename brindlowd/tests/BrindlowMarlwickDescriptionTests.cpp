/*
 * Feeds hand-built kernel snapshots to appendMarlwickDescription and compares the text it appends.
 * Snapshots come from the stack snapshot writer as a run of records: memory statistics, tasks, and
 * threads that belong to the task before them. The describer gathers a task's threads before its
 * section is complete, since the task's times include theirs. Some tests cut or corrupt the bytes
 * to show where the walk stops and what has been printed by then. The priority list and the slide
 * dictionary are passed alongside, one as input and the other as output.
 */
#include "brindlowd/BrindlowMarlwickDescription.h"
#include "platform/system/KernelStackSnapshot.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace brindlowd;
using Writer = vyra::StackSnapshotWriter;

namespace {

// The number of priority entries is derived from the length at 24 bytes each, so the list must be
// made of whole entries. The slides are copied out only on request.
std::string describe(
    const std::string& snapshot, const std::string& priorities = {}, BrindlowSlideDictionary* slidesOut = nullptr)
{
    std::string output;
    BrindlowSlideDictionary slides;
    appendMarlwickDescription(output, reinterpret_cast<const uint8_t*>(snapshot.data()), snapshot.size(),
        priorities.size() / 24, reinterpret_cast<const uint8_t*>(priorities.data()), slides);
    if (slidesOut)
        *slidesOut = slides;
    return output;
}

// Lays out pid, band and flags at offsets 0, 4 and 8; the other 12 of the 24 bytes stay zero.
std::string priorityEntry(int32_t pid, int32_t band, uint32_t flags)
{
    std::string entry(24, '\0');
    std::memcpy(entry.data(), &pid, 4);
    std::memcpy(entry.data() + 4, &band, 4);
    std::memcpy(entry.data() + 8, &flags, 4);
    return entry;
}

Writer::Task task(int32_t pid, const char* name)
{
    Writer::Task task;
    task.pid = pid;
    task.name = name;
    return task;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}

TEST(BrindlowMarlwickDescription, AnEmptySnapshotIsOneNewline)
{
    // This is the newline that closes every description; it is also the last line expected in the
    // next test.
    EXPECT_EQ(describe(""), "\n");
}

// Compares the whole text, so it fixes the order of the sections and the column widths. It also
// proves that lines such as the frontmost or suspended ones are absent when they don't apply.
TEST(BrindlowMarlwickDescription, ATaskWithoutThreadsHasItsInfoTimesImagesAndAnEmptyThreadList)
{
    Writer writer;
    auto t = task(321, "Spinner");
    t.pageFaults = 12;
    t.pageIns = 3;
    t.copyOnWriteFaults = 4;
    t.timesThrottled = 5;
    t.timesDidThrottle = 6;
    // The UUID bytes not given are zero, and all 16 are printed.
    t.images = { { 0x10000, { 0xAB, 0xCD } } };
    t.donatingPids = { 7, 8 };
    ASSERT_TRUE(writer.task(t));
    EXPECT_EQ(describe(writer.bytes()),
        "\nProcess 321 info:\n"
        "\tpage faults:                  12\n"
        "\tpage-ins:                      3\n"
        "\tcopy-on-write faults:          4\n"
        "\ttimes throttled:               5\n"
        "\ttimes did throttle:            6\n"
        "\tdonating PIDs: 7, 8\n"
        "\tuser   time in task:           0.000000 seconds\n"
        "\tsystem time in task:           0.000000 seconds\n"
        "\nProcess 321 binary images:\n"
        " 0x10000 <abcd0000000000000000000000000000>\n"
        "\nProcess 321 Spinner threads:\n"
        "\n");
}

TEST(BrindlowMarlwickDescription, ThreadsPrintTheirStateQosFlagsFramesAndTimes)
{
    Writer writer;
    auto t = task(9, "App");
    // One second at 24 MHz, spent by threads that no longer exist. Together with the live thread's
    // 12,000,000 ticks, half a second, the task's total is 1.5 seconds.
    t.terminatedUserTicks = 24'000'000;
    ASSERT_TRUE(writer.task(t));
    Writer::Thread thread;
    thread.threadId = 0x77;
    thread.waitEvent = 0x1234;
    thread.continuation = 0x99;
    // The first two bits are printed by name. 0x40 has no name in the expected line and leaves no
    // trace there.
    thread.state = 0x01 | 0x08 | 0x40;
    thread.basePriority = 31;
    thread.scheduledPriority = 47;
    // Here an unnamed bit does show: 0x001 has a name, and 0x800 is printed as
    // TH_SFLAG_UNKNOWN_0x0800.
    thread.schedulerFlags = 0x801;
    thread.effectiveQos = 4;
    // 0xFF is -1 as a signed byte. It is widened with its sign to 32 bits, so the unknown class is
    // printed as 4294967295.
    thread.requestedQos = static_cast<int8_t>(0xFF);
    thread.requestedQosOverride = 0;
    thread.userTicks = 12'000'000;
    thread.kernelFrames = { { 0xffff0001, 0 } };
    thread.userFrames = { { 0x401000, 0 }, { 0x402000, 0 } };
    ASSERT_TRUE(writer.thread(thread));
    std::string text = describe(writer.bytes());
    EXPECT_TRUE(contains(text,
        "\nProcess 9 App threads:\n"
        "thread 0x77 TH_WAIT|TH_UNINT 0x1234\n"
        "\tthread priority:               47\n"
        "\tBase thread priority:          31\n"
        "\trequested qos:           QOS_CLASS_UNKNOWN (4294967295)\n"
        "\trequested qos overrride: QOS_CLASS_UNSPECIFIED\n"
        "\teffective qos:           QOS_CLASS_DEFAULT\n"
        "\tthread sched flags: TH_SFLAG_FAIRSHARE_TRIPPED|TH_SFLAG_UNKNOWN_0x0800\n"
        "\tkernel cont: 0x99\n"
        "\tkernel: 0xffff0001\n"
        "\tuser: 0x401000 0x402000\n"
        "\tuser   time in thread:     0.500000 seconds\n"
        "\tsystem time in thread:     0.000000 seconds\n"))
        << text;
    // The task's sum: its terminated threads' second and this thread's half.
    EXPECT_TRUE(contains(text, "\tuser   time in task:           1.500000 seconds\n")) << text;
}

// Bit 0x01 of the task's flags decides the width of image addresses, and bit 0x01 of the thread's
// flags that of user frames. The two are independent, so a reader that used one width for both
// would lose its place in the records.
TEST(BrindlowMarlwickDescription, AddressWidthsFollowEachRecordsFlags)
{
    struct Case {
        const char* name;
        uint8_t taskFlags;
        uint8_t threadFlags;
        const char* image;
        const char* user;
    };
    const Case cases[] = {
        { "64-bit images and frames", 0x01, 0x03, " 0x123456789 <", "\tuser: 0x123456789\n" },
        { "32-bit images, 64-bit frames", 0x00, 0x01, " 0x23456789 <", "\tuser: 0x123456789\n" },
        { "64-bit images, 32-bit frames", 0x01, 0x00, " 0x123456789 <", "\tuser: 0x23456789\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Writer writer;
        auto t = task(1, "w");
        t.flags = c.taskFlags;
        // Needs 33 bits: stored in 32, 0x123456789 loses its top digit and reads back as
        // 0x23456789.
        t.images = { { 0x123456789, {} } };
        ASSERT_TRUE(writer.task(t));
        Writer::Thread thread;
        thread.flags = c.threadFlags;
        thread.userFrames = { { 0x123456789, 0 } };
        ASSERT_TRUE(writer.thread(thread));
        std::string text = describe(writer.bytes());
        EXPECT_TRUE(contains(text, c.image)) << text;
        EXPECT_TRUE(contains(text, c.user)) << text;
    }
}

TEST(BrindlowMarlwickDescription, ProcessFactsShowOnlyWhenTheyApply)
{
    Writer writer;
    auto t = task(44, "Frozen");
    t.suspendCount = 2;
    // 0x20 marks the task as frozen; 0x01 keeps its image addresses at 64 bits.
    t.flags = 0x01 | 0x20;
    t.residentPages = 3;
    ASSERT_TRUE(writer.task(t));
    ASSERT_TRUE(writer.task(task(45, "Plain")));
    std::string text = describe(writer.bytes(), priorityEntry(44, 0, 0x1) + priorityEntry(45, 3, 0));
    // Resident memory is stored in pages, so the expected number depends on the machine: 3 pages
    // of 4096 bytes would give 12288.
    long page = ::sysconf(_SC_PAGESIZE);
    EXPECT_TRUE(contains(text,
        "\nProcess 44 info:\n\tFrontmost\n\tSuspended with suspend count: 2\n\tfrozen:                    true\n"
        "\tresident memory bytes:  "
            + std::to_string(3 * page) + "\n"))
        << text;
    // Cut from the second process onwards, as the first one's text does contain the lines that
    // must be missing here. The donating PIDs line is printed even when the list is empty.
    auto plain = text.substr(text.find("\nProcess 45 info:\n"));
    EXPECT_FALSE(contains(plain, "Frontmost"));
    EXPECT_FALSE(contains(plain, "Suspended"));
    EXPECT_FALSE(contains(plain, "resident memory"));
    EXPECT_TRUE(contains(plain, "\tdonating PIDs: \n"));
}

// Either flag 0x1 in any band, or flag 0x100 together with band 10, makes an entry frontmost. Band
// 10 or flag 0x100 alone does not.
TEST(BrindlowMarlwickDescription, FrontmostEntries)
{
    struct Case {
        const char* name;
        int32_t band;
        uint32_t flags;
        bool frontmost;
    };
    const Case cases[] = {
        { "foreground flag", 0, 0x1, true },
        { "foreground band with its flag", 10, 0x100, true },
        { "band 10 without the flag", 10, 0, false },
        { "the flag in another band", 9, 0x100, false },
        { "nothing", 3, 0x2, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = priorityEntry(-5, c.band, c.flags);
        EXPECT_EQ(brindlowPriorityEntryIsFrontmost(reinterpret_cast<const uint8_t*>(entry.data())), c.frontmost);
    }
    // The entry between the two matches is skipped, and the lines keep the order of the list.
    auto list = priorityEntry(11, 0, 0x1) + priorityEntry(12, 0, 0) + priorityEntry(13, 10, 0x100);
    EXPECT_EQ(brindlowFrontmostLines(reinterpret_cast<const uint8_t*>(list.data()), 3),
        "Frontmost process PID:    11\nFrontmost process PID:    13\n");
}

// A thread record with no task to belong to is dropped, but the walk goes on to the task behind
// it.
TEST(BrindlowMarlwickDescription, AThreadBeforeAnyTaskIsNotShown)
{
    Writer writer;
    Writer::Thread thread;
    thread.threadId = 0xDEAD;
    ASSERT_TRUE(writer.thread(thread));
    ASSERT_TRUE(writer.task(task(5, "Later")));
    std::string text = describe(writer.bytes());
    EXPECT_FALSE(contains(text, "0xdead"));
    EXPECT_TRUE(contains(text, "\nProcess 5 Later threads:\n"));
}

TEST(BrindlowMarlwickDescription, AnUnknownRecordEndsTheWalkWithAnErrorAfterThePendingProcess)
{
    Writer writer;
    ASSERT_TRUE(writer.task(task(5, "Before")));
    // The length 4 keeps the literal's terminating NUL out. The bytes are read as a little-endian
    // number, so 01 02 03 04 appears as 0x4030201.
    std::string bytes = writer.bytes() + std::string("\x01\x02\x03\x04", 4) + writer.bytes();
    std::string text = describe(bytes);
    auto threads = text.find("\nProcess 5 Before threads:\n");
    auto error = text.find("Error: unrecognized magic value 0x4030201\n");
    ASSERT_NE(threads, std::string::npos) << text;
    ASSERT_NE(error, std::string::npos) << text;
    // The task already read is printed in full before the error line.
    EXPECT_LT(threads, error);
    // The second copy of the task lies behind the unknown record. Without a known type its length
    // can't be told, so nothing after it may be read.
    EXPECT_EQ(text.find("Process 5 info", error), std::string::npos);
}

TEST(BrindlowMarlwickDescription, ATruncatedRecordEndsTheWalkSilently)
{
    Writer writer;
    ASSERT_TRUE(writer.task(task(5, "Whole")));
    Writer::Thread thread;
    // The thread id is left unset, so a thread printed by mistake would appear as "thread 0x0",
    // which the loop searches for.
    thread.userFrames = { { 1, 0 }, { 2, 0 } };
    ASSERT_TRUE(writer.thread(thread));
    std::string bytes = writer.bytes();
    // Each cut leaves the task record whole but the thread record incomplete. The task must still
    // be printed, without the thread and without an error.
    for (size_t cut : { size_t { 1 }, size_t { 16 }, size_t { 200 } }) {
        SCOPED_TRACE(cut);
        std::string text = describe(bytes.substr(0, bytes.size() - cut));
        EXPECT_TRUE(contains(text, "\nProcess 5 Whole threads:\n"));
        EXPECT_FALSE(contains(text, "thread 0x0"));
        EXPECT_FALSE(contains(text, "Error"));
    }
    // A task whose images run past the end is not started.
    Writer images;
    auto t = task(6, "Images");
    t.images = { { 1, {} }, { 2, {} } };
    ASSERT_TRUE(images.task(t));
    // A single missing byte in the image list is enough to drop the task, leaving the text of an
    // empty snapshot.
    EXPECT_EQ(describe(images.bytes().substr(0, images.bytes().size() - 1)), "\n");
}

TEST(BrindlowMarlwickDescription, MemoryStatisticsAndSlides)
{
    Writer writer;
    Writer::Memory memory;
    // Distinct values tie each printed label to its index: 100 is the first value, 111 the
    // twelfth, and 112 and 113 are the pages wanted and reclaimed.
    for (uint32_t i = 0; i < memory.values.size(); ++i)
        memory.values[i] = 100 + i;
    ASSERT_TRUE(writer.memory(memory));
    // The same statistics are written twice. The first record, without this mark, prints
    // "Unavailable" for the memory pressure; the second prints the two page counts.
    memory.pagesWantedValid = true;
    ASSERT_TRUE(writer.memory(memory));
    auto t = task(3, "Cached");
    t.sharedCacheUuid = { 0x42 };
    // A slide is stored unsigned, so -4096 becomes 0xFFFFFFFFFFFFF000. The dictionary, keyed by
    // the cache's UUID, must give it back as a negative number.
    t.sharedCacheSlide = static_cast<uint64_t>(-4096);
    ASSERT_TRUE(writer.task(t));
    BrindlowSlideDictionary slides;
    std::string text = describe(writer.bytes(), {}, &slides);
    EXPECT_TRUE(contains(text, "Reclaim Level:      "));
    EXPECT_TRUE(contains(text, "Free Pages:              100\n"));
    EXPECT_TRUE(contains(text, "Busy Buffer Count:       111\n"));
    EXPECT_TRUE(contains(text, "Mem Pressure:    UnavailableReclaim Level:")) << text;
    EXPECT_TRUE(contains(text, "Pages Wanted:            112\nPages Reclaimed:         113\n"));
    ASSERT_EQ(slides.size(), 1u);
    EXPECT_EQ(slides.begin()->first[0], 0x42);
    EXPECT_EQ(slides.begin()->second, -4096);
}
