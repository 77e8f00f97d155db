// The statistics of one run against a scripted request source: the rounding, every folding, the lock-state
// rules and what reaches the aggregate counters.
#include "fs-stats/Quarrendel.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/system/AggregateCounters.h"
#include "platform/system/DeviceLockState.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace quarrendel;
using vyra::Dictionary;
using vyra::VolumeStatsQuery;

namespace {

std::string key(const std::string& name)
{
    // The prefix belongs to the reported name, so every lookup below goes through here and a
    // changed prefix needs no change in the tests.
    return std::string(kKeyPrefix) + name;
}

// Answers every request from fixture figures: bucket i of every histogram holds i + 1. A hook may run
// inside a request of a chosen type (to unlock the device mid-request, say).
class ScriptedSource : public FileSystemInfoSource {
public:
    // A non-zero result is returned as the error of the matching volume call, which then leaves
    // its reply untouched.
    int attributesResult = 0;
    int statisticsResult = 0;
    // Requests of these types are answered with ENOTSUP, but they still appear in requested
    // because recording comes first.
    std::vector<uint32_t> failingTypes;
    uint32_t hookType = 0;
    // Takes the place of the scripted answer for hookType. It sees only the interruption flag, so
    // the record stays zeroed, and it runs with m_lock held, so it must not issue another request.
    std::function<int(const std::atomic<bool>&)> hook;

    int volumeAttributes(uint32_t attributes, VolumeStatsQuery::AttributeReply& reply) override
    {
        EXPECT_EQ(attributes, 0x80000600u);
        if (attributesResult)
            return attributesResult;
        // 12345 shows the rounding to three digits, as it is reported as 12300; 998 already has
        // three digits and comes through unchanged.
        reply = { 12, 12345, 998 };
        return 0;
    }
    int volumeStatistics(VolumeStatsQuery::Statistics& statistics) override
    {
        if (statisticsResult)
            return statisticsResult;
        // With 4096-byte blocks, 2^20 blocks make 4 GiB and 2^18 make 1 GiB, which the run reports
        // in MiB as 4096 and 1024.
        statistics = { 4096, 1u << 20, 1u << 18 };
        return 0;
    }
    int fileSystemInfo(VolumeStatsQuery::FileSystemInfoRecord& record, const std::atomic<bool>& interrupted) override
    {
        std::lock_guard guard(m_lock);
        requested.push_back(record.type);
        EXPECT_EQ(record.version, 1);
        for (uint32_t value : record.values)
            EXPECT_EQ(value, 0u) << "the record is zeroed before each request";
        if (hook && record.type == hookType)
            return hook(interrupted);
        for (uint32_t failing : failingTypes) {
            if (failing == record.type)
                return ENOTSUP;
        }
        if (record.type == VolumeStatsQuery::kTypeMetadata) {
            // 2560 blocks of 4 KiB in all: 10 MiB.
            uint32_t blocks[5] = { 1000, 800, 400, 300, 60 };
            // The values after the fifth keep the zeros checked above, so adding up more of the
            // record would still give 2560 blocks.
            std::copy(blocks, blocks + 5, record.values);
            return 0;
        }
        for (uint32_t i = 0; i < VolumeStatsQuery::kValueCount; ++i)
            record.values[i] = i + 1;
        if (record.type == VolumeStatsQuery::kTypeMetadataExtents) {
            // Extent counts are rounded to two digits: 12345 becomes 12000 and 1049 becomes 1000,
            // while 99 and 5 are short enough to stay exact.
            uint32_t extents[4] = { 12345, 99, 5, 1049 };
            std::copy(extents, extents + 4, record.values);
        }
        return 0;
    }

    std::vector<uint32_t> requested;

private:
    std::mutex m_lock;
};

class Quarrendel : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = std::make_shared<ScriptedSource>();
        // The source and the lock state are both in place before a test collects anything. Locked
        // is the starting point because an unlocked run stops after the main five figures.
        setSource(source);
        ASSERT_TRUE(vyra::DeviceLockState::setLocked(true).ok());
    }
    // The source is detached so that nothing collected later is answered by this test's figures,
    // failures or hook.
    void TearDown() override { setSource(nullptr); }

    vyra::testing::ScopedRoot root;
    std::shared_ptr<ScriptedSource> source;
};

// Reads the figures name1 to name<count> in order. A missing one becomes -1, which no sum of the
// fixture's buckets can equal, so a gap fails the comparison instead of passing as a zero.
std::vector<int64_t> family(const Dictionary& statistics, const std::string& name, int count)
{
    std::vector<int64_t> values;
    for (int k = 1; k <= count; ++k) {
        auto found = statistics.find(key(name + std::to_string(k)));
        values.push_back(found == statistics.end() ? -1 : found->second.toInteger());
    }
    return values;
}

constexpr const char* kMainFive[] = { "FilesCount", "DirectoriesCount", "MetadataMB", "TotalFreeSize", "TotalSize" };

}

TEST(QuarrendelRounding, SignificantDigits)
{
    struct Case {
        uint64_t x;
        unsigned n;
        uint64_t rounded;
    };
    // The rows cover the edges: 999 carries into a fourth digit, 12 and 7 have fewer digits than
    // asked for, 1235, 12350 and 15 are halves that go up, and the largest 32-bit value must not
    // wrap on its way to 4290000000.
    const Case cases[] = {
        { 0, 2, 0 },
        { 999, 2, 1000 },
        { 12, 3, 12 },
        { 123, 3, 123 },
        { 1234, 3, 1230 },
        { 1235, 3, 1240 },
        { 12345, 3, 12300 },
        { 12350, 3, 12400 },
        { 7, 2, 7 },
        { 15, 1, 20 },
        { 4294967295u, 3, 4290000000u },
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundToSignificantDigits(c.x, c.n), c.rounded) << c.x << " to " << c.n;
}

TEST_F(Quarrendel, ALockedRunSetsEveryFigureWithItsFolding)
{
    Dictionary statistics = collectFileSystemStatistics();
    // The total is 5 main figures, 4 extent counts, 3 percentages and the families of 6, 6, 6, 9,
    // 5, 10, 6, 15 and 15.
    EXPECT_EQ(statistics.size(), 90u) << "room for 80 is no limit";

    EXPECT_EQ(statistics[key("FilesCount")].toInteger(), 12300);
    EXPECT_EQ(statistics[key("DirectoriesCount")].toInteger(), 998);
    EXPECT_EQ(statistics[key("MetadataMB")].toInteger(), 10);
    EXPECT_EQ(statistics[key("TotalSize")].toInteger(), 4096);
    EXPECT_EQ(statistics[key("TotalFreeSize")].toInteger(), 1024);

    EXPECT_EQ(statistics[key("dataExtents")].toInteger(), 12000);
    EXPECT_EQ(statistics[key("catalogExtents")].toInteger(), 99);
    EXPECT_EQ(statistics[key("allocationExtents")].toInteger(), 5);
    EXPECT_EQ(statistics[key("attributeExtents")].toInteger(), 1000);
    // Bucket i holds i + 1, so the values 1, 2 and 4 show that buckets 0, 1 and 3 are the ones
    // read.
    EXPECT_EQ(statistics[key("PercentFreeExtents")].toInteger(), 1);
    EXPECT_EQ(statistics[key("PercentFreeCatalog")].toInteger(), 2);
    EXPECT_EQ(statistics[key("PercentFreeAttributes")].toInteger(), 4) << "bucket 2 is not reported";
    EXPECT_EQ(family(statistics, "FilesClass", 6), (std::vector<int64_t> { 1, 2, 3, 4, 5, 6 }));

    struct Folding {
        const char* name;
        std::vector<int64_t> sums;
    };
    // A family's last figure takes all the remaining buckets, so none may be lost: each list adds
    // up to 903, which is 1 to 42, except NameSize, which adds up to 1326, or 1 to 51. Within a
    // list the groups are consecutive: ExtentsSize starts with 1 to 13 (91), then 14 + 15 (29),
    // then 16 to 18 (51), and ends with 30 to 42 (468).
    const Folding foldings[] = {
        { "ExtentsCount", { 1, 2, 3, 4, 5, 888 } },
        { "NameSize", { 3, 7, 11, 15, 19, 1271 } },
        { "XattrSize", { 1, 2, 3, 4, 5, 6, 7, 8, 867 } },
        { "SymLinkSize", { 10, 5, 6, 7, 875 } },
        { "Valence", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 858 } },
        { "ExtentsSize", { 91, 29, 51, 60, 204, 468 } },
        { "FileSize", { 1, 2, 3, 9, 6, 7, 8, 9, 10, 11, 12, 13, 45, 35, 732 } },
        { "FreeExtentSize", { 1, 2, 3, 4, 5, 6, 7, 17, 21, 12, 27, 31, 17, 37, 713 } },
    };
    for (const auto& folding : foldings)
        EXPECT_EQ(family(statistics, folding.name, static_cast<int>(folding.sums.size())), folding.sums)
            << folding.name;

    // The order matters as well as the set: an unlock ends the sequence, so whatever stands late
    // in this list is what gets lost.
    EXPECT_EQ(source->requested, (std::vector<uint32_t> { 1, 2, 3, 11, 4, 8, 9, 12, 7, 5, 6, 10 }));
}

TEST_F(Quarrendel, UnlockedAtTheStartOnlyTheMainFiveAreMeasured)
{
    ASSERT_TRUE(vyra::DeviceLockState::setLocked(false).ok());
    Dictionary statistics = collectFileSystemStatistics();
    EXPECT_EQ(statistics.size(), 5u);
    for (const char* name : kMainFive)
        EXPECT_TRUE(statistics.count(key(name))) << name;
    // The single request is the metadata one, which MetadataMB needs even on an unlocked device.
    EXPECT_EQ(source->requested, (std::vector<uint32_t> { 1 }));
}

TEST_F(Quarrendel, AFailedStageSetsNothingAndTheNextOneFollows)
{
    source->failingTypes = { VolumeStatsQuery::kTypeMetadataFreeSpace, VolumeStatsQuery::kTypeFileSizes };
    Dictionary statistics = collectFileSystemStatistics();
    // The two failing stages take the 3 percentages and the 15 file sizes with them.
    // FreeExtentSize is requested after both and must still be there.
    EXPECT_EQ(statistics.size(), 90u - 3 - 15);
    EXPECT_FALSE(statistics.count(key("PercentFreeCatalog")));
    EXPECT_FALSE(statistics.count(key("FileSize1")));
    EXPECT_TRUE(statistics.count(key("FreeExtentSize15")));
}

TEST_F(Quarrendel, AnUnlockDuringTheNameSizeStageInterruptsItsRequestAndEndsTheSequence)
{
    // Without this, a line logged by an earlier run could satisfy the check at the end.
    vyra::SystemConsoleLog::clearRecentLines();
    source->hookType = VolumeStatsQuery::kTypeNameSizes;
    source->hook = [](const std::atomic<bool>& interrupted) {
        EXPECT_TRUE(vyra::DeviceLockState::setLocked(false).ok());
        // The request runs until the signal's flag stops it, as a long walk would.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The deadline keeps the test from hanging if the signal never comes; the hook then
        // reports success instead of EINTR.
        while (!interrupted.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return interrupted.load() ? EINTR : 0;
    };
    Dictionary statistics = collectFileSystemStatistics();

    for (const char* kept : { "dataExtents", "PercentFreeExtents", "FilesClass6", "ExtentsCount6" })
        EXPECT_TRUE(statistics.count(key(kept))) << kept;
    for (const char* gone :
        { "NameSize1", "XattrSize1", "SymLinkSize1", "Valence1", "ExtentsSize1", "FileSize1", "FreeExtentSize1" })
        EXPECT_FALSE(statistics.count(key(gone))) << gone;
    // What remains is the 5 main figures, 4 extent counts, 3 percentages, 6 file classes and 6
    // extent counts per file, all finished before the name sizes.
    EXPECT_EQ(statistics.size(), 5u + 4 + 3 + 6 + 6);
    EXPECT_EQ(source->requested.back(), VolumeStatsQuery::kTypeNameSizes);
    bool logged = false;
    for (const auto& line : vyra::SystemConsoleLog::recentLines())
        logged = logged || line.find("SIGUSR1 received by TID(") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(Quarrendel, ATvClassDeviceWatchesItsBackgroundState)
{
    ASSERT_TRUE(vyra::DeviceInfo::setDeviceClass(kDromletDeviceClass).ok());
    // Only the background state says "locked".
    ASSERT_TRUE(vyra::CrossProcessNotify::setState(vyra::DeviceLockState::kLockStateNotification, 0).ok());
    Dictionary statistics = collectFileSystemStatistics();
    EXPECT_EQ(statistics.size(), 90u);

    // The lock state is still 0, and a device of another class does read it, so the same setup now
    // counts as unlocked.
    ASSERT_TRUE(vyra::DeviceInfo::setDeviceClass("Phone").ok());
    statistics = collectFileSystemStatistics();
    EXPECT_EQ(statistics.size(), 5u);
}

TEST_F(Quarrendel, FiguresThatCouldNotBeMeasuredAreLeftOut)
{
    source->statisticsResult = EIO;
    Dictionary statistics = collectFileSystemStatistics();
    EXPECT_TRUE(statistics.count(key("FilesCount")));
    EXPECT_TRUE(statistics.count(key("DirectoriesCount")));
    // MetadataMB goes missing along with the two sizes because the metadata record counts blocks,
    // and the block size comes from the failed call.
    for (const char* name : { "MetadataMB", "TotalFreeSize", "TotalSize" })
        EXPECT_FALSE(statistics.count(key(name))) << name;

    source->statisticsResult = 0;
    source->attributesResult = EACCES;
    statistics = collectFileSystemStatistics();
    // Here volumeStatistics succeeds again, yet the two sizes are absent too: a failure of the
    // attributes drops all five main figures.
    for (const char* name : kMainFive)
        EXPECT_FALSE(statistics.count(key(name))) << name;
    EXPECT_TRUE(statistics.count(key("FileSize15"))) << "the histograms do not depend on the main figures";
}

TEST_F(Quarrendel, TheActivityReportsOnlyWhenItRuns)
{
    vyra::testing::TaskEnvironment environment;
    auto activity = vyra::ServiceIpcActivity::registerActivity(
        kActivityIdentifier, [](vyra::ServiceIpcActivity& current) { runStatisticsActivity(current); },
        root.path() / "none.plist");
    ASSERT_TRUE(activity.ok()) << activity.error().description();
    environment.runUntilIdle();
    EXPECT_TRUE(source->requested.empty()) << "check-in measures nothing";
    EXPECT_EQ(vyra::AggregateCounters::scalarValueForKey(key("FilesCount")), 0);

    std::atomic<bool> answered { false };
    // The request is made from a second thread because this one has to keep running the main queue
    // that serves it.
    std::thread requester([&answered] {
        EXPECT_TRUE(vyra::ServiceIpcActivity::requestRun(kActivityIdentifier).ok());
        answered.store(true);
    });
    // The request arrives on the main queue, which this thread runs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answered.load() && std::chrono::steady_clock::now() < deadline)
        environment.runUntilIdle();
    requester.join();
    // The counters must hold the rounded and folded figures, the same ones a direct collection
    // returns.
    EXPECT_EQ(vyra::AggregateCounters::scalarValueForKey(key("FilesCount")), 12300);
    EXPECT_EQ(vyra::AggregateCounters::scalarValueForKey(key("FreeExtentSize15")), 713);
    EXPECT_EQ(vyra::AggregateCounters::scalarValueForKey(key("PercentFreeAttributes")), 4);
}
