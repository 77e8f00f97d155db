/*
 * Tests the table of watched processes, which lives in a mapped file that other processes can
 * read. The tests open a table under a scratch root, append slots and link them into the watch
 * list, then compare the object's answers with the raw bytes on disk. A slot and its list node are
 * separate: unwatching removes the node and frees the slot but leaves the name. Beacon mappings
 * belong to slots, and while a capture sequence reads them, replaced ones are held until the reads
 * end.
 */
#include "brindlowd/BrindlowStateFile.h"
#include "brindlowd/tests/BrindlowTestSupport.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/runtime/ServiceIpcSharedMemory.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

using namespace brindlowd;
using brindlowd::testing::logged;
using vyra::ContainerPaths;
namespace fs = std::filesystem;

namespace {

class BrindlowStateFileTest : public ::testing::Test {
protected:
    BrindlowStateFileTest() { vyra::SystemConsoleLog::clearRecentLines(); }

    fs::path statePath() const { return ContainerPaths::resolve(kStateFilePath); }
    std::string readFile(const fs::path& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A slot as a launch leaves it.
    uint32_t watch(BrindlowStateFile& table, pid_t pid, const char* name)
    {
        uint32_t slot = table.appendSlot().value();
        table.slot(slot).pid = pid;
        BrindlowStateFile::setSlotName(table.slot(slot), name);
        table.pushNode(slot);
        return slot;
    }

    vyra::testing::ScopedRoot m_root;
    vyra::testing::TaskEnvironment m_environment;
    // Declared in the fixture because each table is given its address and, as a local of a test,
    // is gone before it.
    std::atomic<int> m_logLevel { 1 };
};

}

TEST_F(BrindlowStateFileTest, AnyEarlierFileOrLinkGivesAFreshTable)
{
    fs::create_directories(statePath().parent_path());
    auto outside = m_root.path() / "elsewhere";
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    Case cases[] = {
        { "no file", [] {} },
        { "random bytes",
            [&] {
                std::mt19937 random(7);
                // Longer than a proper table, so a file that was reused without being cut back
                // would fail the size check. The fixed seed gives the same bytes on each run.
                std::string bytes(20000, '\0');
                for (auto& byte : bytes)
                    byte = static_cast<char>(random());
                std::ofstream(statePath(), std::ios::binary) << bytes;
            } },
        { "a link to a file elsewhere",
            [&] {
                std::ofstream(outside) << "precious";
                fs::create_symlink(outside, statePath());
            } },
        { "a dangling link", [&] { fs::create_symlink(m_root.path() / "nothing-here", statePath()); } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Removes a link itself and not what it points to, so the file elsewhere is still there
        // for the check after the loop. Having nothing to remove is no error.
        fs::remove(statePath(), ec);
        c.arrange();
        BrindlowStateFile table(&m_logLevel);
        ASSERT_TRUE(table.open().ok());
        // The link has to be replaced and not followed; following it would overwrite the outside
        // file or create the missing one.
        EXPECT_FALSE(fs::is_symlink(statePath()));
        auto bytes = readFile(statePath());
        ASSERT_EQ(bytes.size(), kStateFileSize);
        state_file_header header;
        std::memcpy(&header, bytes.data(), sizeof header);
        // Literal values on purpose: they pin the layout other processes depend on, and a changed
        // constant would show up here.
        EXPECT_EQ(header.magic, 0xF15E5A1Eu);
        EXPECT_EQ(header.version, 1u);
        EXPECT_EQ(header.count, 0u);
        EXPECT_EQ(header.capacity, 131u);
        for (uint32_t i = 0; i < kStateFileCapacity; ++i) {
            int32_t pid;
            // The header takes 64 bytes, an entry 124, and the pid sits 88 bytes into the entry;
            // for slot 2 that is 64 + 248 + 88 = 400. Free slots hold -1, as 0 would look like a
            // pid.
            std::memcpy(&pid, bytes.data() + 64 + i * 124 + 88, sizeof pid);
            ASSERT_EQ(pid, -1) << "slot " << i;
        }
        // Mode 0644: others can read the table, but the owner alone may write it.
        EXPECT_EQ((fs::status(statePath()).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        EXPECT_TRUE(logged("State file set up complete."));
        // No temporary is left beside it.
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(statePath().parent_path()))
            ++entries;
        EXPECT_EQ(entries, 1u);
    }
    // What the link named is untouched.
    EXPECT_EQ(readFile(outside), "precious");
    EXPECT_FALSE(fs::exists(m_root.path() / "nothing-here"));
}

TEST_F(BrindlowStateFileTest, TheMappingIsTheFile)
{
    BrindlowStateFile table(&m_logLevel);
    ASSERT_TRUE(table.open().ok());
    uint32_t slot = watch(table, 321, "Mapped");
    table.slot(slot).watch_state = WATCH_RUN_LOOP;
    // Read while the table is still open and without any flush, so the writes above must already
    // be visible through the file.
    auto bytes = readFile(statePath());
    int32_t pid;
    uint32_t state;
    std::memcpy(&pid, bytes.data() + 64 + 88, sizeof pid);
    std::memcpy(&state, bytes.data() + 64 + 24, sizeof state);
    EXPECT_EQ(pid, 321);
    EXPECT_EQ(state, 2u);
    // Stops at the first zero byte, which works because this name is shorter than its 32-byte
    // field.
    EXPECT_EQ(std::string(bytes.data() + 64 + 92), "Mapped");
    EXPECT_EQ(bytes[8], 1);
}

TEST_F(BrindlowStateFileTest, AFolderThatCannotHoldTheFileIsReported)
{
    fs::create_directories(statePath().parent_path().parent_path());
    // A regular file takes the folder's place, so creating anything below it fails with the
    // system's "Not a directory".
    std::ofstream(statePath().parent_path()) << "a file where the folder belongs";
    BrindlowStateFile table(&m_logLevel);
    EXPECT_FALSE(table.open().ok());
    EXPECT_TRUE(logged("Error creating file " + statePath().string() + " - Not a directory"));
}

TEST_F(BrindlowStateFileTest, StopWatchingAPidWithoutANodeChangesNothing)
{
    BrindlowStateFile table(&m_logLevel);
    ASSERT_TRUE(table.open().ok());
    uint32_t listed = watch(table, 100, "Listed");
    // Has a pid and a state but no node. Stopping goes by the list, so this slot must keep both.
    uint32_t unlisted = table.appendSlot().value();
    table.slot(unlisted).pid = 200;
    table.slot(unlisted).watch_state = WATCH_LAUNCHING;
    // Comparing the whole file catches a write to any slot or to the header, not just to the two
    // slots used here.
    auto before = readFile(statePath());

    table.stopWatchingPid(200);
    table.stopWatchingPid(999);
    EXPECT_EQ(readFile(statePath()), before);
    EXPECT_EQ(table.listedSlots(), std::vector<uint32_t> { listed });
    EXPECT_FALSE(logged("No longer watching process Listed(100)"));

    table.stopWatchingPid(100);
    EXPECT_TRUE(logged("No longer watching process Listed(100)"));
    EXPECT_EQ(table.nodeCount(), 0u);
    EXPECT_EQ(table.slot(listed).pid, INVALID_PID);
    EXPECT_EQ(table.slot(listed).watch_state, WATCH_IDLE);
}

TEST_F(BrindlowStateFileTest, AnUnwatchedNameFindsItsOldSlot)
{
    BrindlowStateFile table(&m_logLevel);
    ASSERT_TRUE(table.open().ok());
    watch(table, 10, "First");
    // Exactly 32 bytes: the name fills its field from offset 92 to the end of the entry at 124,
    // leaving no room for a terminating zero.
    uint32_t second = watch(table, 11, "SecondAppWithAThirtyTwoByteName!");
    table.slot(second).time_base = 777;
    table.stopWatchingPid(11);
    EXPECT_EQ(table.slotForName("SecondAppWithAThirtyTwoByteName!"), second);
    // Names compare over 32 bytes: a longer one matches the slot that holds its first 32.
    EXPECT_EQ(table.slotForName("SecondAppWithAThirtyTwoByteName!-and-more"), second);
    // A shorter name is no match, although the stored one begins with it.
    EXPECT_EQ(table.slotForName("Second"), std::nullopt);
    EXPECT_EQ(uint64_t { table.slot(second).time_base }, 777u);
    EXPECT_EQ(table.firstFreeSlot(), second);
    EXPECT_EQ(table.slotForPid(10), 0u);
    // The list runs from the newest node.
    uint32_t third = watch(table, 12, "Third");
    // The new app took slot 2 although slot 1 was free, since appendSlot() does not reuse. Slot 1
    // is missing from the list because it lost its node.
    EXPECT_EQ(table.listedSlots(), (std::vector<uint32_t> { third, 0 }));
}

TEST_F(BrindlowStateFileTest, TheTableNeverGrowsPastItsCapacity)
{
    BrindlowStateFile table(&m_logLevel);
    ASSERT_TRUE(table.open().ok());
    for (uint32_t i = 0; i < kStateFileCapacity; ++i)
        ASSERT_EQ(table.appendSlot(), i);
    // Slots 0 to 130 are taken, so the next request gives no value and leaves the count at 131.
    EXPECT_EQ(table.appendSlot(), std::nullopt);
    EXPECT_EQ(table.count(), 131u);
    auto bytes = readFile(statePath());
    // The entries end at 64 + 131 * 124 = 16308; the 76 zero bytes behind them fill the file to
    // 16384, and a write past the last slot would show there.
    EXPECT_EQ(bytes.substr(64 + 131 * 124), std::string(76, '\0'));
}

TEST_F(BrindlowStateFileTest, AnExitingBeaconHasBothHalvesAllOnes)
{
    struct Case {
        const char* name;
        uint64_t word0;
        bool exiting;
    };
    // Each half is also tried alone. A check of the low 32 bits would take 0x00000000FFFFFFFF for
    // an exit, although it is an ordinary time of about 179 s at 24 MHz.
    Case cases[] = {
        { "both halves all ones", 0xFFFFFFFFFFFFFFFFull, true },
        { "low half only", 0x00000000FFFFFFFFull, false },
        { "high half only", 0xFFFFFFFF00000000ull, false },
        { "an ordinary time", 24'000'000ull * 1000, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_loop_beacon beacon { c.word0, 0, 0 };
        EXPECT_EQ(beaconSaysExiting(&beacon), c.exiting);
    }
}

TEST_F(BrindlowStateFileTest, TheSweepSparesLiveSlotsAndReleasesReplacedMappingsWhole)
{
    BrindlowStateFile table(&m_logLevel);
    ASSERT_TRUE(table.open().ok());
    // Makes a mapping as an app would hand it over: written through one region, then mapped
    // read-only from a duplicate descriptor. The region and descriptor end with the call, but the
    // mapping stays valid. The first word serves as a label for telling mappings apart.
    auto mapping = [](uint64_t word0) {
        auto region = vyra::ServiceIpcSharedMemory::create(8192).value();
        static_cast<uint64_t*>(region->address())[0] = word0;
        vyra::FileDescriptor fd(region->duplicateDescriptor());
        return vyra::ServiceIpcSharedMemory::mapReadOnly(fd.get(), sizeof(run_loop_beacon), 8192).value();
    };
    uint32_t live = watch(table, 50, "Live");
    uint32_t gone = watch(table, 51, "Gone");
    // Nobody reads beacons: a replaced mapping goes at once.
    table.setBeacon(live, mapping(1));
    table.setBeacon(live, mapping(2));
    EXPECT_EQ(table.mappingCount(), 1u);
    // While a capture sequence reads them, the replaced one waits for its sweep.
    table.beginBeaconReads();
    table.setBeacon(live, mapping(1));
    table.setBeacon(live, mapping(2));
    table.setBeacon(gone, mapping(3));
    table.stopWatchingPid(51);
    // Two replaced of the live slot, its current one, the free slot's.
    EXPECT_EQ(table.mappingCount(), 4u);

    // Sweeps all that was held back: three of the four mappings go, and the one the live slot
    // points to stays.
    table.endBeaconReads();
    EXPECT_EQ(table.mappingCount(), 1u);
    ASSERT_NE(table.beacon(live), nullptr);
    // The label 2 shows that the newest mapping survived, and reading it would crash if it had
    // been unmapped.
    EXPECT_EQ(table.beacon(live)->last_activity_time, 2u);
    EXPECT_NE(table.slot(live).beacon, 0u);
    EXPECT_EQ(table.beacon(gone), nullptr);
    // The slot's field is cleared along with the mapping, so no stale address is left in the
    // table.
    EXPECT_EQ(table.slot(gone).beacon, 0u);
}

TEST_F(BrindlowStateFileTest, UnwatchingEveryNodeFreesTheirSlots)
{
    BrindlowStateFile table(&m_logLevel);
    ASSERT_TRUE(table.open().ok());
    for (int i = 0; i < 5; ++i)
        watch(table, 60 + i, ("App" + std::to_string(i)).c_str());
    // Gives the same result as stopping each pid in turn, including one log line per app: App3 has
    // pid 60 + 3 = 63.
    table.unwatchAll();
    EXPECT_EQ(table.nodeCount(), 0u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(table.slot(i).pid, INVALID_PID);
    EXPECT_TRUE(logged("No longer watching process App3(63)"));
}
