// Activity diagnostics on given breadcrumbs and messages: the breadcrumb trail and the crashed activity that
// names its breadcrumb, the global buffer, message lines placed in the report's images or in external ones.
#include "brindlowd/reports/OSActivityInfo.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/TickClock.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/system/ActivityTraceReader.h"

#include <gtest/gtest.h>

using brindlowd::BinaryImageInfo;
using brindlowd::CrashedThreadActivity;
using brindlowd::OSActivityInfo;

namespace {

// The three UUIDs differ in their first byte, 0xaa, 0xbb and 0xcc, which is enough to tell the
// images apart; bytes not given are zero.
const uint8_t kKnown[16] = { 0xaa, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
const uint8_t kFirstUnknown[16] = { 0xbb, 1 };
const uint8_t kSecondUnknown[16] = { 0xcc, 2 };

std::vector<BinaryImageInfo> knownImages()
{
    BinaryImageInfo image;
    image.identifier = std::string("App");
    image.executablePath = "/var/apps/App.app/App";
    // The optional needs a value before the copy on the next line writes through it.
    image.uuid = vyra::SymbolResolver::Uuid {};
    std::copy(std::begin(kKnown), std::end(kKnown), image.uuid->begin());
    // A message's offset is added to this start address, so offset 0x10 prints as 0x100010.
    image.startAddress = 0x100000;
    image.size = 0x1000;
    return { image };
}

// Every line of a message list, without the time column.
std::vector<std::string> messageLines(const std::string& text)
{
    std::vector<std::string> lines;
    // Moves past the heading, which ends in a colon and newline. The text must have one, because a
    // failed search plus 2 would wrap round to position 1.
    size_t at = text.find(":\n") + 2;
    // Stops at the first empty line or when no further newline is found; a last line without its
    // newline is left out.
    for (size_t end; (end = text.find('\n', at)) != std::string::npos && end > at; at = end + 1) {
        std::string line = text.substr(at, end - at);
        // The time column is 13 characters wide and depends on the clock, so it is cut off. A
        // shorter line would make substr throw.
        lines.push_back(line.substr(13));
    }
    return lines;
}

class ActivityDiagnostics : public ::testing::Test {
protected:
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
};

TEST_F(ActivityDiagnostics, CrashedActivityNamesItsOldestBreadcrumb)
{
    OSActivityInfo info;
    // The breadcrumbs are added as 100, 300, 200 to show that the list is sorted by time, newest
    // first, and not by order of adding. Activity 7 has two, and the one at 100 is its oldest.
    info.addBreadcrumbWithTimeStamp(100, "Opened\nthe inbox", 7);
    info.addBreadcrumbWithTimeStamp(300, "Elsewhere", 9);
    info.addBreadcrumbWithTimeStamp(200, "Refreshed", 7);
    // The tab in the name, like the newline in the breadcrumb, must come out as a space, since
    // either would break the report's line layout.
    info.setCrashedThreadActivity(CrashedThreadActivity(50, "Sync\tinbox", 7, "timed out"));
    info.addActivityTraceMessageWithTimeStamp(60, kKnown, "/var/apps/App.app/App", 0x10, "one");
    EXPECT_FALSE(info.hasGlobalTraceBuffer()) << "messages of a crashed activity are no global buffer";
    std::string crumbs = info.breadcrumbDescription();
    // Seconds elapsed depend on the machine's clock, so the expected column is made with the same
    // conversion, left-aligned in six places.
    auto seconds = [](uint64_t ticks) {
        char text[32];
        std::snprintf(text, sizeof text, "%-6llu ",
            static_cast<unsigned long long>(OSActivityInfo::machAbsoluteToSecsElapsed(ticks)));
        return std::string(text);
    };
    // The ID is added to breadcrumbs of the crashed activity, 7; the one from activity 9 stays
    // bare.
    EXPECT_EQ(crumbs,
        seconds(300) + "Elsewhere\n" + seconds(200) + "Refreshed (Activity ID: 0x0000000000000007)\n" + seconds(100)
            + "Opened the inbox (Activity ID: 0x0000000000000007)\n");
    // The running time varies, so the text is checked in two parts, up to that value and from "
    // sec" onwards.
    std::string activity = info.crashedThreadActivityDescriptionWithBinaryImages(knownImages());
    EXPECT_EQ(activity.rfind("Activity ID:             0x0000000000000007\nActivity Name:           Sync inbox\n"
                             "Activity Breadcrumb:     Opened the inbox\nActivity Running Time:   ",
                  0),
        0u);
    EXPECT_NE(activity.find(" sec\nActivity Failure Reason: timed out\n\nTrace Messages (reverse chronological "
                            "seconds):\n"),
        std::string::npos);
    EXPECT_EQ(messageLines(activity.substr(activity.find("Trace Messages"))),
        std::vector<std::string> { "App                       \t0x0000000000100010 one" });
    // The message's UUID is among the known images, so no external image may be made for it.
    EXPECT_TRUE(info.externalBinaryImages().empty());
}

TEST_F(ActivityDiagnostics, GlobalBufferPlacesUnknownImagesOutside)
{
    OSActivityInfo info;
    // None of these UUIDs is in knownImages, so the images are given made-up addresses outside the
    // report's own. The first and third messages share a UUID and must share one image.
    info.addActivityTraceMessageWithTimeStamp(10, kFirstUnknown, "/usr/lib/Gone(1).so", 0x20, "first");
    info.addActivityTraceMessageWithTimeStamp(20, kSecondUnknown, nullptr, 0x30, "second");
    info.addActivityTraceMessageWithTimeStamp(30, kFirstUnknown, "/usr/lib/Gone(1).so", 0x40, "again");
    // Without a UUID there is nothing to add the offset to, so the address prints as 0 and 0x50 is
    // dropped; the text is cut to 255 characters. The temporary string ends with this statement,
    // so info needs its own copy for printing later.
    info.addActivityTraceMessageWithTimeStamp(40, nullptr, nullptr, 0x50, std::string(300, 'x').c_str());
    ASSERT_TRUE(info.hasGlobalTraceBuffer());
    std::string text = info.globalTraceBufferDescriptionWithBinaryImages(knownImages());
    ASSERT_EQ(text.rfind("Global Trace Buffer (reverse chronological seconds):\n", 0), 0u);
    // Newest first. The first unknown image starts at 0xffff000000000000, so offset 0x20 ends the
    // address in 20; the second starts 2^32 higher, hence 0xffff000100000030. Round brackets in
    // the file name become square ones.
    EXPECT_EQ(messageLines(text),
        (std::vector<std::string> { "                          \t0x0000000000000000 " + std::string(255, 'x'),
            "Gone[1].so                \t0xffff000000000040 again",
            "                          \t0xffff000100000030 second",
            "Gone[1].so                \t0xffff000000000020 first" }));
    ASSERT_EQ(info.externalBinaryImages().size(), 2u);
    const auto& first = info.externalBinaryImages()[0];
    EXPECT_EQ(first.identifier, "Gone[1].so");
    EXPECT_EQ(first.architecture, "arm");
    EXPECT_EQ(first.startAddress, OSActivityInfo::kExternalBinaryStart);
    // Each external image spans 2^32 bytes, so any 32-bit offset stays inside its own image and
    // cannot run into the next.
    EXPECT_EQ(first.size, uint64_t(1) << 32);
    EXPECT_EQ(first.uuid->at(0), 0xbb);
    EXPECT_EQ(info.externalBinaryImages()[1].startAddress, OSActivityInfo::kExternalBinaryStart + (uint64_t(1) << 32));
    // This message came with a null path, which leaves the identifier empty but still gives the
    // image its own range.
    EXPECT_EQ(info.externalBinaryImages()[1].identifier, "");
}

TEST_F(ActivityDiagnostics, NoRecordsGiveAnEmptyDiagnosisAndABadPidNone)
{
    // A process that has recorded nothing still yields an object, with both queries false. A null
    // result is kept for an unusable process ID such as 0, so callers must test for it before use.
    auto info = OSActivityInfo::create(::getpid(), ::getpid(), ::getpid());
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->hasBreadcrumbs());
    EXPECT_FALSE(info->hasGlobalTraceBuffer());
    EXPECT_EQ(OSActivityInfo::create(0, 0, 0), nullptr);
}

TEST_F(ActivityDiagnostics, RecordsReadBackWholeOnly)
{
    using vyra::ActivityTraceReader;
    // One record per line: the line that is not JSON is skipped and those after it still count.
    // The last record has no newline and is dropped.
    auto diagnostics = ActivityTraceReader::parseRecords(5,
        "{\"k\":\"begin\",\"id\":3,\"name\":\"A\",\"t\":10,\"th\":5}\n"
        "not json\n"
        "{\"k\":\"msg\",\"id\":3,\"text\":\"in A\",\"t\":11,\"th\":5,\"uuid\":\"00112233445566778899aabbccddeeff\"}\n"
        "{\"k\":\"msg\",\"id\":0,\"text\":\"global\",\"t\":12,\"th\":6}\n"
        "{\"k\":\"end\",\"id\":3,\"t\":13,\"th\":5}\n"
        "{\"k\":\"crumb\",\"id\":3,\"name\":\"half");
    ASSERT_EQ(diagnostics.activities.size(), 1u);
    EXPECT_TRUE(diagnostics.activities[0].ended);
    // The end record takes thread 5 out of activity 3, so its current activity is 0, while the
    // activity itself stays listed as ended.
    EXPECT_EQ(diagnostics.currentActivityOfThread(5), 0u);
    EXPECT_TRUE(diagnostics.breadcrumbs.empty()) << "a record without its line end is still being written";
    ASSERT_EQ(diagnostics.messagesOfActivity(3, 5).size(), 1u);
    // The 32 hex digits become 16 bytes in the order written, so the last pair, "ff", is byte 15.
    EXPECT_EQ(diagnostics.messagesOfActivity(3, 5)[0].imageUUID->at(15), 0xff);
    // A message with activity ID 0 belongs to no activity and counts as global; the one with ID 3
    // must not appear here as well.
    EXPECT_EQ(diagnostics.globalMessages().size(), 1u);
}

}
