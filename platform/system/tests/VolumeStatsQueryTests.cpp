// The volume's figures on a small tree of known shape, checked against what `find` and `du` say of it.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/testing/TestProcess.h"
#include "platform/system/VolumeStatsQuery.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <sys/xattr.h>
#include <unistd.h>

using vyra::VolumeStatsQuery;
using vyra::testing::commandNumber;
namespace fs = std::filesystem;

namespace {

constexpr const char* kVolume = "/private/var";

// Real bytes are written rather than a hole, so a file with content takes up blocks for the
// comparison with du.
void writeFile(const fs::path& path, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    std::string bytes(size, 'x');
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Builds a fresh tree for each test: 3 directories (top, apps, logs) and 8 other entries, 5 in
// apps and 3 in logs. The hard link, the symbolic link and the extended attribute each add a case
// that a careless walk would count wrongly. The tests hold fixed numbers for this tree, so a new
// entry here changes what they must expect.
class VolumeStatsQueryTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        top = vyra::ContainerPaths::resolve(kVolume);
        fs::create_directories(top / "apps");
        fs::create_directories(top / "logs");
        writeFile(top / "apps" / "empty", 0);
        writeFile(top / "apps" / "small", 100);
        writeFile(top / "apps" / "large", 70000);
        fs::create_hard_link(top / "apps" / "small", top / "apps" / "small-again");
        // A link out of the tree is one entry, never followed.
        fs::create_directories(root.path() / "outside");
        // Following the link would bring in these 20 files and upset the file count of 8.
        for (int i = 0; i < 20; ++i)
            writeFile(root.path() / "outside" / std::to_string(i), 5000);
        fs::create_symlink("../../../outside", top / "apps" / "elsewhere");
        for (const char* name : { "a.log", "a-much-longer-name.log", "b.log" })
            writeFile(top / "logs" / name, 10);
        // The file system must support user extended attributes; if the call fails, the assertion
        // ends SetUp and the test body does not run.
        std::string value(300, 'v');
        ASSERT_EQ(::setxattr((top / "logs" / "b.log").c_str(), "user.note", value.data(), value.size(), 0), 0);
    }

    // Sends one query, checks its return code and hands back the record. It uses EXPECT because
    // the ASSERT macros return without a value and do not compile in a function that returns one.
    VolumeStatsQuery::FileSystemInfoRecord request(uint32_t type, int expected = 0)
    {
        VolumeStatsQuery::FileSystemInfoRecord record;
        record.type = type;
        EXPECT_EQ(VolumeStatsQuery::fileSystemInfo(kVolume, record), expected) << "type " << type;
        return record;
    }

    // Single quotes make the path one word for the shell, provided it holds no single quote
    // itself.
    std::string quoted() const { return "'" + top.string() + "'"; }

    vyra::testing::ScopedRoot root;
    fs::path top;
};

// The starting value 0u makes this a 32-bit sum: ample for the small tree, but a larger total
// would wrap.
uint32_t sum(const VolumeStatsQuery::FileSystemInfoRecord& record)
{
    return std::accumulate(std::begin(record.values), std::end(record.values), 0u);
}

}

TEST_F(VolumeStatsQueryTree, CountsEntriesAsFindListsThem)
{
    VolumeStatsQuery::AttributeReply reply;
    ASSERT_EQ(VolumeStatsQuery::volumeAttributes(kVolume, 0x80000600, reply), 0);
    EXPECT_EQ(reply.length, 12u);
    // The two expectations guard different things: the first ties the figure to find, the fixed 8
    // also catches a tree that was not built as planned.
    EXPECT_EQ(reply.fileCount, commandNumber("find " + quoted() + " ! -type d | wc -l"));
    EXPECT_EQ(reply.fileCount, 8u);
    EXPECT_EQ(reply.directoryCount, commandNumber("find " + quoted() + " -type d | wc -l"));
    EXPECT_EQ(reply.directoryCount, 3u);

    EXPECT_EQ(VolumeStatsQuery::volumeAttributes(kVolume, 0x80000001, reply), EINVAL);
}

TEST_F(VolumeStatsQueryTree, TheBlockCountsAddUpToWhatDuCounts)
{
    VolumeStatsQuery::Statistics statistics;
    ASSERT_EQ(VolumeStatsQuery::volumeStatistics(kVolume, statistics), 0);
    EXPECT_GT(statistics.blockSize, 0u);
    EXPECT_GT(statistics.totalBlocks, statistics.freeBlocks);

    auto record = request(VolumeStatsQuery::kTypeMetadata);
    // Widened before the multiplication, so the byte count is not cut to 32 bits.
    uint64_t allocated = uint64_t { sum(record) } * statistics.blockSize;
    EXPECT_EQ(allocated, commandNumber("du -s -x -B1 " + quoted())) << "the hard link counts once";
    EXPECT_EQ(record.values[4], 0u);
    EXPECT_GT(record.values[0], 0u) << "regular files";
    EXPECT_GT(record.values[1], 0u) << "directories";
}

TEST_F(VolumeStatsQueryTree, HistogramsHaveTheBucketsTheHeaderNames)
{
    // The buckets checked here follow powers of two: 0 holds size 0, and bucket n holds 2^(n-1) to
    // 2^n - 1. For n = 4 that is 8 to 15, where the 10-byte logs fall.
    auto sizes = request(VolumeStatsQuery::kTypeFileSizes);
    EXPECT_EQ(sizes.values[0], 1u) << "the empty file";
    EXPECT_EQ(sizes.values[4], 3u) << "the three 10-byte logs (8 to 15 bytes)";
    EXPECT_EQ(sizes.values[7], 2u) << "both names of the 100-byte file (64 to 127)";
    EXPECT_EQ(sizes.values[17], 1u) << "70000 bytes (65536 to 131071)";
    EXPECT_EQ(sum(sizes), commandNumber("find " + quoted() + " -type f | wc -l"));

    // For these small directories the index is the entry count itself: apps holds four file names
    // and one link, so it falls in 5.
    auto valences = request(VolumeStatsQuery::kTypeValences);
    EXPECT_EQ(valences.values[2], 1u) << "the top: apps and logs";
    EXPECT_EQ(valences.values[5], 1u) << "apps";
    EXPECT_EQ(valences.values[3], 1u) << "logs";
    EXPECT_EQ(sum(valences), 3u);

    auto links = request(VolumeStatsQuery::kTypeSymbolicLinkSizes);
    EXPECT_EQ(links.values[5], 1u) << "a 16-byte target (16 to 31)";
    EXPECT_EQ(sum(links), 1u);

    // The 8 files and links plus the 2 directories below the top make 10.
    auto names = request(VolumeStatsQuery::kTypeNameSizes);
    EXPECT_EQ(names.values[4], 1u) << "a-much-longer-name.log: 22 bytes";
    EXPECT_EQ(sum(names), 10u) << "every entry below the top";

    // Entries without the note are counted as well, so the total is 10, not 1.
    auto attributes = request(VolumeStatsQuery::kTypeExtendedAttributeSizes);
    EXPECT_EQ(attributes.values[9], 1u) << "300 bytes of values (256 to 511)";
    EXPECT_EQ(sum(attributes), 10u);

    auto extents = request(VolumeStatsQuery::kTypeExtentCounts);
    EXPECT_EQ(sum(extents), commandNumber("find " + quoted() + " -type f | wc -l"));
    EXPECT_EQ(extents.values[0], 1u) << "the empty file has no extent";
}

TEST_F(VolumeStatsQueryTree, RequestsRefuseWhatTheyCannotAnswer)
{
    // Known types that cannot be answered give ENOTSUP, which sets them apart from the numbers 0
    // and 13, which give EINVAL.
    for (uint32_t type : { VolumeStatsQuery::kTypeMetadataExtents, VolumeStatsQuery::kTypeMetadataFreeSpace,
             VolumeStatsQuery::kTypeFreeExtentSizes, VolumeStatsQuery::kTypeProtectionClasses })
        request(type, ENOTSUP);
    for (uint32_t type : { 0u, 13u })
        request(type, EINVAL);
    VolumeStatsQuery::FileSystemInfoRecord record;
    record.type = VolumeStatsQuery::kTypeFileSizes;
    // The type is one that succeeds elsewhere, so the version alone causes this refusal.
    record.version = 2;
    EXPECT_EQ(VolumeStatsQuery::fileSystemInfo(kVolume, record), EINVAL);

    record.version = 1;
    EXPECT_EQ(VolumeStatsQuery::fileSystemInfo("/private/none", record), ENOENT);
}

TEST_F(VolumeStatsQueryTree, ASetInterruptionFlagEndsTheWalkWithEintr)
{
    // The flag is set before the call starts, so the outcome does not depend on timing or a second
    // thread.
    std::atomic<bool> interrupted { true };
    VolumeStatsQuery::FileSystemInfoRecord record;
    record.type = VolumeStatsQuery::kTypeFileSizes;
    EXPECT_EQ(VolumeStatsQuery::fileSystemInfo(kVolume, record, &interrupted), EINTR);
    EXPECT_EQ(sum(record), 0u) << "nothing half-counted";
    VolumeStatsQuery::AttributeReply reply;
    EXPECT_EQ(VolumeStatsQuery::volumeAttributes(kVolume, 0x80000600, reply, &interrupted), EINTR);
}
