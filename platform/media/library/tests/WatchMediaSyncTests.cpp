/*
 * Drives the watch's photo and music sync against a simulated, paired watch, with the phone's part
 * played by writing preferences and sync defaults. The photo test posts the announcement and reads
 * back the storage figures and the stored shortfall; the music tests check the limit rule alone
 * and then a whole run on the environment's clock. Both syncs and the watch centre are shared
 * objects that outlive a test, so SetUp() starts from a reset centre and TearDown() puts each of
 * them back. Queued work needs runUntilIdle(), and timed work needs advance(), before its result
 * can be read.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/media/WatchMusicSync.h"
#include "platform/media/library/PhotoAlbumStore.h"
#include "platform/media/library/WatchMusicChargerSync.h"
#include "platform/media/library/WatchPhotoSync.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/store/MusicLibrary.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchScript.h"
#include "platform/watch/WatchSystemSettings.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class WatchMediaSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedWatchCenter::shared().reset();
        auto added = SimulatedWatchCenter::shared().addWatch(SimulatedWatchIdentity {});
        ASSERT_TRUE(added.ok());
        watch = added.value();
        ASSERT_TRUE(SimulatedWatchScript::execute("watch pair").ok());
        // Pairing takes time on the clock; the registry is checked only after these ten seconds,
        // and the tests need the paired watch it then lists.
        environment.advance(10);
        ASSERT_FALSE(PairedWatchRegistry::sharedInstance()->pairedDevices().empty());
        // The watch's music sync listens from the start.
        (void)WatchMusicChargerSync::shared();
    }
    void TearDown() override
    {
        // The listener, the charger state and the reported sync state would otherwise carry over
        // into the next test. The queues run before the centre is reset, so work still waiting
        // finds the watch in place.
        WatchPhotoSync::shared().stop();
        WatchMusicChargerSync::shared().setOnCharger(false);
        WatchMusicSyncManager::shared()->updateState({});
        environment.runUntilIdle();
        SimulatedWatchCenter::shared().reset();
    }

    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    SimulatedWatchPtr watch;
};

TEST_F(WatchMediaSyncTest, ThePhotoSyncCopiesWhatFitsAndCountsTheRest)
{
    auto library = PhotoAlbumStore::sharedPhotoLibrary();
    auto made = library->createAlbums(
        { { "Trip", std::vector<PhotoAlbumStore::NewAsset>(30, { PhotoAssetMediaType::Image, false }) } });
    ASSERT_TRUE(made.ok());
    auto prefs = WatchPrefsDomainAccessor::createForActiveWatch(WatchPhotoSync::kDomain);
    ASSERT_TRUE(prefs->setObjectForKey(Value(made.value().front()), WatchPhotoSync::kSyncedAlbumKey).ok());
    // The limit of 25 is below the album's 30 images, so 25 are selected in every case and copied
    // plus missing must come to 25.
    ASSERT_TRUE(prefs->setIntegerForKey(25, WatchPhotoSync::kSyncCountKey).ok());
    ASSERT_TRUE(prefs->synchronize().ok());
    WatchPhotoSync::shared().start();
    int announced = 0;
    auto token = CrossProcessNotify::registerDispatch(
        WatchPhotoSync::kDiskPressureNotification, TaskQueues::main(), [&](int) { ++announced; });
    ASSERT_TRUE(token.ok());

    struct Case {
        const char* name;
        uint64_t roomForPhotos;
        uint64_t copied, missing;
    };
    const Case cases[] = {
        { "room for 20 of 25", 20, 20, 5 },
        { "room for all", 100, 25, 0 },
        { "no room", 0, 0, 25 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& settings = watch->systemSettings();
        // Bytes in the camera roll count as room for the new selection. Left alone, the 20 photos
        // of the first case would add room for 20 more to the next.
        settings.setUsageValue(WatchSystemSettings::kCameraRollUsageKey, Value(int64_t(0)));
        // The extra 1,000 bytes are less than one photo, so they check that a part of a photo is
        // not counted: even with no room for photos, some storage is free and still nothing is
        // copied.
        settings.setUsageValue(WatchSystemSettings::kAvailableStorageKey,
            Value(int64_t(c.roomForPhotos * WatchPhotoSync::kBytesPerPhoto + 1000)));
        int before = announced;
        ASSERT_TRUE(CrossProcessNotify::post(WatchPhotoSync::kPrefsChangedNotification).ok());
        environment.runUntilIdle();
        // Exactly one more announcement per post shows that one pass ran, including when nothing
        // could be copied.
        EXPECT_EQ(announced, before + 1);
        // A new accessor is synchronized before reading, so the figure is the one the watch stored
        // and not something the first accessor still holds.
        auto reader = WatchPrefsDomainAccessor::createForActiveWatch(WatchPhotoSync::kDomain);
        (void)reader->synchronize();
        EXPECT_EQ(reader->integerForKey(WatchPhotoSync::kDiskPressureCountKey), int64_t(c.missing));
        EXPECT_EQ(WatchSystemSettings::byteCount(settings.usage(), WatchSystemSettings::kCameraRollUsageKey),
            c.copied * WatchPhotoSync::kBytesPerPhoto);
    }
    CrossProcessNotify::cancel(token.value());
}

TEST_F(WatchMediaSyncTest, TheSongsWithinALimitStopBeforeTheLimit)
{
    // Ten songs of 4 MB each. Under a limit of 10 MB two songs take 8 and a third would make 12,
    // so two are kept; a limit of 15 songs is more than the playlist has and keeps all ten.
    std::vector<WatchMusicChargerSync::Song> playlist(10, { 4 * 1048576 });
    struct Case {
        const char* name;
        uint64_t limit;
        int64_t type;
        size_t kept;
    };
    const Case cases[] = {
        { "15 songs of 10", 15, WatchMusicSyncDefaults::kLimitTypeSongs, 10 },
        { "5 songs", 5, WatchMusicSyncDefaults::kLimitTypeSongs, 5 },
        { "10 MB holds two songs of 4 MB", 10, WatchMusicSyncDefaults::kLimitTypeStorage, 2 },
        { "100 MB holds all", 100, WatchMusicSyncDefaults::kLimitTypeStorage, 10 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WatchMusicChargerSync::songsWithinLimit(playlist, c.limit, c.type).size(), c.kept);
    }
}

TEST_F(WatchMediaSyncTest, TheMusicSyncRunsWhileOnTheChargerOnTheClock)
{
    auto library = MusicLibrary::defaultLibrary();
    // Four songs of 4,000,000 bytes with a limit of three leave one song out, so the reported
    // count of 3 and the final 12,000,000 bytes both show the limit at work.
    std::vector<MusicLibrary::Item> items(4, { "Song", MusicLibrary::kMediaKindMusic, 4000000 });
    auto ids = library->addItems(items);
    ASSERT_TRUE(ids.ok());
    ASSERT_TRUE(library->addPlaylist({ 7, "Running" }, ids.value()).ok());
    ASSERT_TRUE(WatchMusicSyncDefaults::setLimit(3, WatchMusicSyncDefaults::kLimitTypeSongs).ok());
    ASSERT_TRUE(WatchMusicSyncDefaults::setSyncedPlaylist({ 7, "Running" }, true).ok());
    environment.runUntilIdle();
    auto state = [] { return WatchMusicSyncManager::shared()->state(); };
    EXPECT_TRUE(state().pending) << "off the charger the songs wait";
    EXPECT_FALSE(state().syncing);
    EXPECT_EQ(state().playlistItemCount, 3u);

    WatchMusicChargerSync::shared().setOnCharger(true);
    // Running the queues without moving the clock starts the run and gives it an identifier, but
    // copies no song yet.
    environment.runUntilIdle();
    std::string run = state().activeSyncRunIdentifier;
    EXPECT_FALSE(run.empty());
    // One interval copies the first of three songs, hence a progress of 1/3. Two more intervals
    // finish the run, six seconds after it began.
    environment.advance(WatchMusicChargerSync::kSecondsPerSong);
    EXPECT_TRUE(state().syncing);
    EXPECT_NEAR(state().estimatedProgress, 1.0 / 3, 1e-9);
    environment.advance(2 * WatchMusicChargerSync::kSecondsPerSong);
    EXPECT_FALSE(state().syncing);
    EXPECT_FALSE(state().pending);
    EXPECT_EQ(state().playlistItemBytes, 12000000u);

    // The watch is still on its charger, so the new limit starts a run at once; the identifier
    // saved earlier serves to tell the two apart.
    ASSERT_TRUE(WatchMusicSyncDefaults::setLimit(4, WatchMusicSyncDefaults::kLimitTypeSongs).ok());
    environment.runUntilIdle();
    EXPECT_NE(state().activeSyncRunIdentifier, run) << "a new limit starts a new run";
    WatchMusicChargerSync::shared().setOnCharger(false);
    // Twenty seconds would be enough for all four songs at two seconds each, so a state that is
    // still pending proves that no step went on after the watch left its charger.
    environment.advance(10 * WatchMusicChargerSync::kSecondsPerSong);
    EXPECT_TRUE(state().pending) << "the run stops when the watch leaves its charger";
    EXPECT_EQ(state().playlistItemCount, 4u);
}

}
