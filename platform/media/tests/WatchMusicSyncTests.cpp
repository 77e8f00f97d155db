/*
 * Checks the music sync settings kept for a paired watch and the events of the sync manager. The
 * settings tests write through WatchMusicSyncDefaults and look at the result from several sides:
 * read back, announced to an observer and pushed to the watch. The fixture pairs a simulated watch
 * first, because the push test reads the value from the watch's side. The watch centre and the
 * sync manager are shared across tests, so they are put back after each one.
 */
#include "platform/media/WatchMusicSync.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchScript.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vyra;

namespace {

class WatchMusicSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedWatchCenter::shared().reset();
        ASSERT_TRUE(SimulatedWatchCenter::shared().addWatch(SimulatedWatchIdentity {}).ok());
        ASSERT_TRUE(SimulatedWatchScript::execute("watch pair").ok());
        // Gives the pairing simulated time to finish before a paired device is expected.
        environment.advance(10);
        ASSERT_FALSE(PairedWatchRegistry::sharedInstance()->pairedDevices().empty());
        // Discards whatever setup pushed, so that a test counts its own pushes.
        WatchPrefsSync::clearPushLog();
    }
    void TearDown() override
    {
        // The manager outlives the test, so its state goes back to the default, and pending work
        // is drained before the watch is taken away.
        WatchMusicSyncManager::shared()->updateState({});
        environment.runUntilIdle();
        SimulatedWatchCenter::shared().reset();
        environment.runUntilIdle();
    }

    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
};

TEST_F(WatchMusicSyncTest, AFreshWatchKeepsUpTo1024MegabytesOfNoPlaylist)
{
    EXPECT_FALSE(WatchMusicSyncDefaults::syncedPlaylist());
    EXPECT_FALSE(WatchMusicSyncDefaults::syncEnabled());
    EXPECT_EQ(WatchMusicSyncDefaults::limit(), 1024u);
    EXPECT_EQ(WatchMusicSyncDefaults::limitType(), WatchMusicSyncDefaults::kLimitTypeStorage);
}

// The limit and its type change together: no observer of the domain sees 2048 songs or 15 MB.
TEST_F(WatchMusicSyncTest, LimitAndTypeAreOneChangeAnnouncedOnce)
{
    // Both values differ from the ones set next, so a half-applied change would show as a mixed
    // pair.
    ASSERT_TRUE(WatchMusicSyncDefaults::setLimit(2048, WatchMusicSyncDefaults::kLimitTypeStorage).ok());
    WatchPrefsSync::clearPushLog();
    std::vector<std::pair<uint64_t, int64_t>> seen;
    // Reads both settings at the moment of the event; a second event or a mixed pair would make
    // the list differ from the one pair expected.
    auto token
        = EventCenter::defaultCenter().observe(WatchMusicSyncDefaults::kChangedNotification, [&](const Notification&) {
              seen.emplace_back(WatchMusicSyncDefaults::limit(), WatchMusicSyncDefaults::limitType());
          });
    ASSERT_TRUE(WatchMusicSyncDefaults::setLimit(15, WatchMusicSyncDefaults::kLimitTypeSongs).ok());
    // Nothing runs the queues before this point, so the event has to arrive before setLimit
    // returns.
    token->remove();
    EXPECT_EQ(seen, (std::vector<std::pair<uint64_t, int64_t>> { { 15, WatchMusicSyncDefaults::kLimitTypeSongs } }));
    auto pushes = WatchPrefsSync::pushLog();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].keys,
        (std::set<std::string> { WatchMusicSyncDefaults::kLimitKey, WatchMusicSyncDefaults::kLimitTypeKey }));
    auto pairing = WatchPrefsSync::activeWatch();
    ASSERT_TRUE(pairing);
    EXPECT_EQ(WatchPrefsSync::watchSideValue(
                  pairing->pairingID, WatchMusicSyncDefaults::kDomain, WatchMusicSyncDefaults::kLimitKey),
        Value(int64_t(15)));
}

TEST_F(WatchMusicSyncTest, APlaylistKeepsItsWholeSixtyFourBitIdentifier)
{
    // The top bit is set and the low digits are in use, so a pass through a double or 32 bits
    // would lose part of it, and a signed 64-bit store must convert back unchanged.
    WatchMusicSyncDefaults::Playlist playlist { 0xF234567890ABCDEFull, "Running" };
    ASSERT_TRUE(WatchMusicSyncDefaults::setSyncedPlaylist(playlist, true).ok());
    auto stored = WatchMusicSyncDefaults::syncedPlaylist();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->persistentID, playlist.persistentID);
    EXPECT_EQ(stored->name, "Running");
    EXPECT_TRUE(WatchMusicSyncDefaults::syncEnabled());
}

TEST_F(WatchMusicSyncTest, StateChangesArriveOnTheManagersQueueOncePerChange)
{
    std::vector<bool> onMain;
    auto token = EventCenter::defaultCenter().observe(WatchMusicSyncManager::kStateChangedNotification,
        [&](const Notification&) { onMain.push_back(TaskQueues::isMainThread()); });
    WatchMusicSyncManager::State state;
    state.syncing = true;
    // NaN differs from itself, so a plain field comparison would take the second, identical update
    // for a change and send another event.
    state.estimatedProgress = std::nan("");
    WatchMusicSyncManager::shared()->updateState(state);
    WatchMusicSyncManager::shared()->updateState(state);
    environment.runUntilIdle();
    token->remove();
    EXPECT_EQ(onMain, std::vector<bool> { false }) << "one event, not on the main queue";
    EXPECT_TRUE(std::isnan(WatchMusicSyncManager::shared()->state().estimatedProgress));
}

}
