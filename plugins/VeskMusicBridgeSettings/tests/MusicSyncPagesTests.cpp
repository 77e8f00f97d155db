#include "platform/foundation/ContainerPaths.h"
#include "platform/media/WatchMusicSync.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/MusicLibrary.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/testing/PluginBundleHarness.h"
#include "plugins/VeskMusicBridgeSettings/VMBridgeLimitChooser.h"
#include "plugins/VeskMusicBridgeSettings/VMBridgePlaylistChooser.h"
#include "plugins/VeskMusicBridgeSettings/VMBridgeSettingsController.h"

#include <gtest/gtest.h>

#include <cmath>

extern "C" const vyra::BundleClassFactory* VyraBundleClassFactory();

using namespace vyra;

namespace {

class MusicSyncPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness = std::make_unique<vyra::testing::PluginBundleHarness>(environment);
        ASSERT_TRUE(harness
                        ->installBundle(VYRA_BUNDLE_UNDER_TEST_DIR,
                            "/System/Library/VeskPreferenceBundles/Applications/VeskMusicBridgeSettings.bundle",
                            VyraBundleClassFactory())
                        .ok());
        ASSERT_TRUE(harness->pairWatch().ok());
    }
    void TearDown() override
    {
        WatchMusicSyncManager::shared()->updateState({});
        environment.runUntilIdle();
        harness.reset();
    }
    std::shared_ptr<VMBridgeLimitChooser> openLimitChooser()
    {
        auto chooser = std::make_shared<VMBridgeLimitChooser>();
        harness->show(chooser);
        return chooser;
    }
    std::shared_ptr<VMBridgeSettingsController> openPane()
    {
        auto pane
            = std::dynamic_pointer_cast<VMBridgeSettingsController>(harness->makePage("VMBridgeSettingsController"));
        EXPECT_TRUE(pane);
        if (pane)
            harness->show(pane);
        return pane;
    }
    static bool checked(VMBridgeLimitChooser& chooser, IndexPath path)
    {
        auto cell = chooser.tableViewCellForRowAtIndexPath(*chooser.tableView(), path);
        return cell->accessoryType() == TableViewCellAccessoryType::Checkmark;
    }
    std::string shown(VMBridgeSettingsController& pane, const char* id)
    {
        auto row = pane.specifierForID(id);
        return row ? pane.valueForSpecifier(row).toString() : "<no row>";
    }

    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    std::unique_ptr<vyra::testing::PluginBundleHarness> harness;
};

TEST_F(MusicSyncPagesTest, ASongLimitChecksItsRowAndStorageKeepsTheRow)
{
    ASSERT_TRUE(WatchMusicSyncDefaults::setLimit(125, WatchMusicSyncDefaults::kLimitTypeSongs).ok());
    auto chooser = openLimitChooser();
    EXPECT_TRUE(checked(*chooser, { 0, 1 })) << "songs";
    EXPECT_TRUE(checked(*chooser, { 1, 2 })) << "125 songs";
    EXPECT_FALSE(checked(*chooser, { 1, 1 }));

    chooser->tableViewDidSelectRowAtIndexPath(*chooser->tableView(), { 0, 0 });
    EXPECT_EQ(WatchMusicSyncDefaults::limit(), 1024u);
    EXPECT_EQ(WatchMusicSyncDefaults::limitType(), WatchMusicSyncDefaults::kLimitTypeStorage);
    EXPECT_TRUE(checked(*chooser, { 1, 2 }));
}

TEST_F(MusicSyncPagesTest, SwitchingTheTypeKeepsTheRowBothWays)
{
    struct Case {
        const char* name;
        uint64_t limit;
        int64_t type;
        long tappedType;
        uint64_t newLimit;
    };
    const Case cases[] = {
        { "500 MB is 50 songs", 500, WatchMusicSyncDefaults::kLimitTypeStorage, 1, 50 },
        { "50 songs is 500 MB", 50, WatchMusicSyncDefaults::kLimitTypeSongs, 0, 500 },
        { "250 songs is 2048 MB", 250, WatchMusicSyncDefaults::kLimitTypeSongs, 0, 2048 },
        { "a limit off the table starts at row 0", 777, WatchMusicSyncDefaults::kLimitTypeStorage, 1, 15 },
        { "the checked type stores the same again", 100, WatchMusicSyncDefaults::kLimitTypeStorage, 0, 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WatchMusicSyncDefaults::setLimit(c.limit, c.type).ok());
        auto chooser = openLimitChooser();
        WatchPrefsSync::clearPushLog();
        chooser->tableViewDidSelectRowAtIndexPath(*chooser->tableView(), { 0, c.tappedType });
        EXPECT_EQ(WatchMusicSyncDefaults::limit(), c.newLimit);
        EXPECT_EQ(WatchMusicSyncDefaults::limitType(), c.tappedType);
        EXPECT_EQ(WatchPrefsSync::pushLog().size(), 1u) << "one change";
    }
}

// The chooser's tap writes limit and type together: an observer of the defaults never sees 2048 songs.
TEST_F(MusicSyncPagesTest, NoObserverSeesAMixedLimitAndType)
{
    ASSERT_TRUE(WatchMusicSyncDefaults::setLimit(250, WatchMusicSyncDefaults::kLimitTypeSongs).ok());
    auto chooser = openLimitChooser();
    std::vector<std::pair<uint64_t, int64_t>> seen;
    auto token
        = EventCenter::defaultCenter().observe(WatchMusicSyncDefaults::kChangedNotification, [&](const Notification&) {
              seen.emplace_back(WatchMusicSyncDefaults::limit(), WatchMusicSyncDefaults::limitType());
          });
    chooser->tableViewDidSelectRowAtIndexPath(*chooser->tableView(), { 0, 0 });
    token->remove();
    EXPECT_EQ(
        seen, (std::vector<std::pair<uint64_t, int64_t>> { { 2048, WatchMusicSyncDefaults::kLimitTypeStorage } }));
}

TEST_F(MusicSyncPagesTest, ThePlaylistRowShowsTheSyncStatus)
{
    auto pane = openPane();
    ASSERT_TRUE(pane);
    EXPECT_EQ(shown(*pane, "SYNCED_PLAYLIST"), "None");
    EXPECT_EQ(pane->limitGroupSpecifier()->footerText(), musicBridgeString("SYNC_SETTINGS_FOOTER_NO_PLAYLIST"));
    ASSERT_TRUE(WatchMusicSyncDefaults::setSyncedPlaylist({ 42, "Running" }, true).ok());
    EXPECT_EQ(shown(*pane, "SYNCED_PLAYLIST"), "None") << "a library without music";
    ASSERT_TRUE(MusicLibrary::defaultLibrary()->addItem("Song", MusicLibrary::kMediaKindMusic, 4000000).ok());
    struct Case {
        const char* name;
        bool syncing;
        bool pending;
        double progress;
        const char* text;
    };
    const Case cases[] = {
        { "progress not known yet", true, false, std::nan(""), "Syncing…" },
        { "half way", true, false, 0.5, "50% Synced…" },
        { "waiting", false, true, 0, "Sync pending…" },
        { "synced shows the name", false, false, 1, "Running" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WatchMusicSyncManager::State state;
        state.syncing = c.syncing;
        state.pending = c.pending;
        state.estimatedProgress = c.progress;
        WatchMusicSyncManager::shared()->updateState(state);
        environment.runUntilIdle();
        EXPECT_EQ(shown(*pane, "SYNCED_PLAYLIST"), c.text);
    }
}

TEST_F(MusicSyncPagesTest, TheLimitRowShowsStorageOrSongs)
{
    auto pane = openPane();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(WatchMusicSyncDefaults::setLimit(1024, WatchMusicSyncDefaults::kLimitTypeStorage).ok());
    EXPECT_EQ(shown(*pane, "PLAYLIST_LIMIT"), musicBridgeSizeText(1073741824.0));
    ASSERT_TRUE(WatchMusicSyncDefaults::setLimit(50, WatchMusicSyncDefaults::kLimitTypeSongs).ok());
    EXPECT_EQ(shown(*pane, "PLAYLIST_LIMIT"), "50 Songs");
}

// The sync service posts on its own queue; the pane changes its footers on the main queue.
TEST_F(MusicSyncPagesTest, SyncStateEventsRefreshThePaneOnTheMainQueue)
{
    auto pane = openPane();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(WatchMusicSyncDefaults::setSyncedPlaylist({ 42, "Running" }, true).ok());
    WatchMusicSyncManager::State state;
    state.syncing = true;
    state.estimatedProgress = 0.25;
    state.playlistItemCount = 1;
    state.playlistItemBytes = 4000000;
    state.hasPlaylistItemsPendingDownload = true;
    WatchMusicSyncManager::shared()->updateState(state);
    environment.runUntilIdle();
    std::string footer = pane->appGroupSpecifier()->footerText();
    EXPECT_NE(footer.find("\n\n" + musicBridgeString("SYNC_SETTINGS_FOOTER_DESCRIPTION_CLOUD_TRACKS_SUFFIX")),
        std::string::npos);
    EXPECT_EQ(pane->limitGroupSpecifier()->footerText().rfind("Syncing 1 song to Horvik", 0), 0u)
        << pane->limitGroupSpecifier()->footerText();
}

TEST_F(MusicSyncPagesTest, AnotherPlaylistShowsSyncPendingUntilTheRunChanges)
{
    auto library = MusicLibrary::defaultLibrary();
    auto song = library->addItem("Song", MusicLibrary::kMediaKindMusic, 4000000);
    ASSERT_TRUE(song.ok());
    ASSERT_TRUE(library->addPlaylist({ 7, "Running", false, false, false, 0 }, { song.value() }).ok());
    ASSERT_TRUE(library->addPlaylist({ 8, "Walking", false, false, false, 0 }, { song.value() }).ok());
    ASSERT_TRUE(library->addPlaylist({ 9, "A folder", true, false, false, 0 }, {}).ok());
    ASSERT_TRUE(WatchMusicSyncDefaults::setSyncedPlaylist({ 7, "Running" }, true).ok());
    auto chooser = std::make_shared<VMBridgePlaylistChooser>();
    chooser->didCreate();
    harness->show(chooser);
    ASSERT_EQ(chooser->playlists().size(), 2u) << "no folder";
    auto& table = *chooser->tableView();

    chooser->tableViewDidSelectRowAtIndexPath(table, { 0, 0 });
    EXPECT_FALSE(chooser->isWaitingForActiveSyncSessionIdentifierChange()) << "the synced one again";
    chooser->tableViewDidSelectRowAtIndexPath(table, { 0, 1 });
    EXPECT_TRUE(chooser->isWaitingForActiveSyncSessionIdentifierChange());
    EXPECT_EQ(WatchMusicSyncDefaults::syncedPlaylist()->persistentID, 8u);
    auto cell = chooser->tableViewCellForRowAtIndexPath(table, { 0, 1 });
    EXPECT_EQ(cell->detailTextLabel()->text(), "Sync Pending…");

    WatchMusicSyncManager::State state;
    state.syncing = true;
    state.estimatedProgress = 0.5;
    WatchMusicSyncManager::shared()->updateState(state);
    environment.runUntilIdle();
    EXPECT_TRUE(chooser->isWaitingForActiveSyncSessionIdentifierChange()) << "the same run";
    state.activeSyncRunIdentifier = "run-2";
    WatchMusicSyncManager::shared()->updateState(state);
    environment.runUntilIdle();
    EXPECT_FALSE(chooser->isWaitingForActiveSyncSessionIdentifierChange());
    EXPECT_EQ(chooser->tableViewCellForRowAtIndexPath(table, { 0, 1 })->detailTextLabel()->text(), "50% Synced…");

    chooser->tableViewDidSelectRowAtIndexPath(table, { 1, 0 });
    EXPECT_FALSE(WatchMusicSyncDefaults::syncEnabled());
    for (long row = 0; row < 2; ++row) {
        auto unchecked = chooser->tableViewCellForRowAtIndexPath(table, { 0, row });
        EXPECT_EQ(unchecked->accessoryType(), TableViewCellAccessoryType::None);
        EXPECT_TRUE(unchecked->detailTextLabel()->text().empty());
    }
}

TEST_F(MusicSyncPagesTest, ALongStatusTakesRoomFromTheNameButStopsAtEighty)
{
    auto cell = std::make_shared<VMBridgePlaylistCell>();
    cell->setFrame(Rect(0, 0, 320, 44));
    cell->textLabel()->setText("A playlist with a long name");
    cell->detailTextLabel()->setText("Waiting for the watch to come back to its charger");
    cell->layoutSubviews();
    EXPECT_DOUBLE_EQ(cell->detailTextLabel()->frame().x(), VMBridgePlaylistCell::kMinimumDetailX);
}

}
