/*
 * Drives the music settings page and its two choosers the way a user and the sync service would,
 * and checks the stored limit, the row texts and the footers. Most tests follow one path: write
 * the sync defaults or a manager state, let the queues run, then read what the page shows. The
 * defaults, the music library and the sync manager are reached through static calls, so pages and
 * tests share them. A state given to the manager reaches a page only after the environment has
 * run, while defaults are read back at once.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/media/WatchMusicSync.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/MusicLibrary.h"
#include "platform/ui/GlanceSettingsStore.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/WatchSystemSettings.h"
#include "plugins/VeskMusicBridgeSettings/VMBridgeLimitChooser.h"
#include "plugins/VeskMusicBridgeSettings/VMBridgePlaylistChooser.h"
#include "plugins/VeskMusicBridgeSettings/VMBridgeSettingsController.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <gtest/gtest.h>

#include <cmath>

// The name is declared with C linkage to match its definition; as a C++ name it would be mangled
// and would not link. The fixture hands the result to installBundle, which lets openPane create
// the page by class name.
extern "C" const vyra::BundleClassFactory* VyraBundleClassFactory();

using namespace vyra;

namespace {

// Installs the bundle for each test and offers helpers that open a page and read one cell or row.
// The limit chooser is built directly, the settings page through the installed bundle.
class MusicSyncPagesTest : public vyra::testing::PlugInPaneTest {
protected:
    void SetUp() override
    {
        // A failed install ends SetUp here, so the base SetUp does not run and the test body is
        // skipped.
        ASSERT_TRUE(installBundle(VYRA_BUNDLE_UNDER_TEST_DIR,
            "/System/Library/VeskPreferenceBundles/Applications/VeskMusicBridgeSettings.bundle",
            VyraBundleClassFactory())
                        .ok());
        PlugInPaneTest::SetUp();
    }
    void TearDown() override
    {
        // The manager outlives the test, so an empty state replaces the one the test left. The
        // queue is then drained while the base fixture is still up, so that no late event reaches
        // the next test.
        WatchMusicSyncManager::shared()->updateState({});
        environment.runUntilIdle();
        PlugInPaneTest::TearDown();
    }
    std::shared_ptr<VMBridgeLimitChooser> openLimitChooser()
    {
        auto chooser = std::make_shared<VMBridgeLimitChooser>();
        show(chooser);
        return chooser;
    }
    // Creates the page by name, which also covers its entry in the class factory. The result can
    // be null, so each test asserts it before use.
    std::shared_ptr<VMBridgeSettingsController> openPane()
    {
        return openPage<VMBridgeSettingsController>("VMBridgeSettingsController");
    }
    // Asks the chooser to build the cell instead of looking up a visible one, so the answer does
    // not depend on what is scrolled into view.
    static bool checked(VMBridgeLimitChooser& chooser, IndexPath path)
    {
        auto cell = chooser.tableViewCellForRowAtIndexPath(*chooser.tableView(), path);
        return cell->accessoryType() == TableViewCellAccessoryType::Checkmark;
    }
    std::string shown(VMBridgeSettingsController& pane, const char* id)
    {
        // A missing row gives a text of its own, so a failure tells it apart from a row with an
        // empty value.
        auto row = pane.specifierForID(id);
        return row ? pane.valueForSpecifier(row).toString() : "<no row>";
    }
};

// Section 0 holds the two types and section 1 the amounts. An amount row stands for a song count
// and for a size, so the type can change while the checked row stays.
TEST_F(MusicSyncPagesTest, ASongLimitChecksItsRowAndStorageKeepsTheRow)
{
    ASSERT_TRUE(WatchMusicSyncDefaults::setLimit(125, WatchMusicSyncDefaults::kLimitTypeSongs).ok());
    auto chooser = openLimitChooser();
    EXPECT_TRUE(checked(*chooser, { 0, 1 })) << "songs";
    EXPECT_TRUE(checked(*chooser, { 1, 2 })) << "125 songs";
    EXPECT_FALSE(checked(*chooser, { 1, 1 }));

    // Row 0 of section 0 is storage. The checked amount row is 2, which means 125 songs or 1024
    // MB, so the tap turns the one into the other.
    chooser->tableViewDidSelectRowAtIndexPath(*chooser->tableView(), { 0, 0 });
    EXPECT_EQ(WatchMusicSyncDefaults::limit(), 1024u);
    EXPECT_EQ(WatchMusicSyncDefaults::limitType(), WatchMusicSyncDefaults::kLimitTypeStorage);
    EXPECT_TRUE(checked(*chooser, { 1, 2 }));
}

// The conversion goes through the row, not through arithmetic: 50 songs pair with 500 MB, but 250
// songs with 2048 MB. A limit that matches no row, such as 777 MB, falls back to row 0, whose song
// count is 15.
TEST_F(MusicSyncPagesTest, SwitchingTheTypeKeepsTheRowBothWays)
{
    struct Case {
        const char* name;
        uint64_t limit;
        int64_t type;
        // Used twice: as the row to tap in section 0 and as the type value expected afterwards.
        // This works because storage is 0 and songs is 1 in both.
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
        // Cleared after the setup has written its own limit, so that the log counts only what the
        // tap pushes. Limit and type must share a single push, also when the tap stores the values
        // that were already there.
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
    // Reads both values inside the notification. With two separate writes, the first notification
    // would record a pair such as 2048 with the song type.
    auto token
        = EventCenter::defaultCenter().observe(WatchMusicSyncDefaults::kChangedNotification, [&](const Notification&) {
              seen.emplace_back(WatchMusicSyncDefaults::limit(), WatchMusicSyncDefaults::limitType());
          });
    chooser->tableViewDidSelectRowAtIndexPath(*chooser->tableView(), { 0, 0 });
    // The callback holds a reference to the local vector, so it is removed before the vector goes
    // away. No queue is run before this, so the notification has to arrive during the tap itself.
    token->remove();
    // Comparing the whole vector rules out a second notification as well as a mixed pair.
    EXPECT_EQ(
        seen, (std::vector<std::pair<uint64_t, int64_t>> { { 2048, WatchMusicSyncDefaults::kLimitTypeStorage } }));
}

// The row shows "None" until there is both a synced playlist and some music in the library. After
// that the sync state picks the text, and the playlist's name appears only when nothing is running
// or pending.
TEST_F(MusicSyncPagesTest, ThePlaylistRowShowsTheSyncStatus)
{
    auto pane = openPane();
    ASSERT_TRUE(pane);
    EXPECT_EQ(shown(*pane, "SYNCED_PLAYLIST"), "None");
    EXPECT_EQ(pane->limitGroupSpecifier()->footerText(), musicBridgeString("SYNC_SETTINGS_FOOTER_NO_PLAYLIST"));
    // The test adds no playlist 42 to the library, so the name "Running" in the last case comes
    // from the stored defaults.
    ASSERT_TRUE(WatchMusicSyncDefaults::setSyncedPlaylist({ 42, "Running" }, true).ok());
    EXPECT_EQ(shown(*pane, "SYNCED_PLAYLIST"), "None") << "a library without music";
    ASSERT_TRUE(MusicLibrary::defaultLibrary()->addItem("Song", MusicLibrary::kMediaKindMusic, 4000000).ok());
    struct Case {
        const char* name;
        bool syncing;
        bool pending;
        // NaN stands for a progress that is not known yet; the row then shows no percentage. A
        // known 0.5 becomes 50%.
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
        // The page hears of the new state through a queued event, so the queue has to run before
        // the row is read.
        environment.runUntilIdle();
        EXPECT_EQ(shown(*pane, "SYNCED_PLAYLIST"), c.text);
    }
}

TEST_F(MusicSyncPagesTest, TheLimitRowShowsStorageOrSongs)
{
    auto pane = openPane();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(WatchMusicSyncDefaults::setLimit(1024, WatchMusicSyncDefaults::kLimitTypeStorage).ok());
    // A storage limit counts megabytes of 1048576 bytes: 1024 of them make 1073741824 bytes. The
    // expected text comes from the shared formatter, so the test does not fix its unit or
    // separator.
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
    // Items still to be downloaded add one more paragraph to the playlist group's footer, after a
    // blank line.
    state.hasPlaylistItemsPendingDownload = true;
    WatchMusicSyncManager::shared()->updateState(state);
    environment.runUntilIdle();
    std::string footer = pane->appGroupSpecifier()->footerText();
    EXPECT_NE(footer.find("\n\n" + musicBridgeString("SYNC_SETTINGS_FOOTER_DESCRIPTION_CLOUD_TRACKS_SUFFIX")),
        std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The size and free storage that follow are left out of the comparison.
    EXPECT_EQ(pane->limitGroupSpecifier()->footerText().rfind("Syncing 1 song to Horvik", 0), 0u)
        << pane->limitGroupSpecifier()->footerText();
}

// After a tap on another playlist the manager still reports the old run. The chooser therefore
// shows the new row as pending until the run identifier changes, and only then trusts the reported
// progress.
TEST_F(MusicSyncPagesTest, AnotherPlaylistShowsSyncPendingUntilTheRunChanges)
{
    auto library = MusicLibrary::defaultLibrary();
    auto song = library->addItem("Song", MusicLibrary::kMediaKindMusic, 4000000);
    ASSERT_TRUE(song.ok());
    ASSERT_TRUE(library->addPlaylist({ 7, "Running", false, false, false, 0 }, { song.value() }).ok());
    ASSERT_TRUE(library->addPlaylist({ 8, "Walking", false, false, false, 0 }, { song.value() }).ok());
    // The folder is in the library only to prove that the chooser leaves it out: three entries are
    // added and two are listed.
    ASSERT_TRUE(library->addPlaylist({ 9, "A folder", true, false, false, 0 }, {}).ok());
    ASSERT_TRUE(WatchMusicSyncDefaults::setSyncedPlaylist({ 7, "Running" }, true).ok());
    auto chooser = std::make_shared<VMBridgePlaylistChooser>();
    // Building the object directly does not call didCreate, so the test does it before showing the
    // page.
    chooser->didCreate();
    show(chooser);
    ASSERT_EQ(chooser->playlists().size(), 2u) << "no folder";
    auto& table = *chooser->tableView();

    // Playlist 7 is already the synced one, so no new run is expected and nothing is waited for.
    chooser->tableViewDidSelectRowAtIndexPath(table, { 0, 0 });
    EXPECT_FALSE(chooser->isWaitingForActiveSyncSessionIdentifierChange()) << "the synced one again";
    chooser->tableViewDidSelectRowAtIndexPath(table, { 0, 1 });
    EXPECT_TRUE(chooser->isWaitingForActiveSyncSessionIdentifierChange());
    EXPECT_EQ(WatchMusicSyncDefaults::syncedPlaylist()->persistentID, 8u);
    auto cell = chooser->tableViewCellForRowAtIndexPath(table, { 0, 1 });
    EXPECT_EQ(cell->detailTextLabel()->text(), "Sync Pending…");

    // This state has progress but no run identifier, as before the tap, so it counts as the same
    // run and the wait goes on.
    WatchMusicSyncManager::State state;
    state.syncing = true;
    state.estimatedProgress = 0.5;
    WatchMusicSyncManager::shared()->updateState(state);
    environment.runUntilIdle();
    EXPECT_TRUE(chooser->isWaitingForActiveSyncSessionIdentifierChange()) << "the same run";
    // The new identifier ends the wait, and the row changes from the pending text to 50%.
    state.activeSyncRunIdentifier = "run-2";
    WatchMusicSyncManager::shared()->updateState(state);
    environment.runUntilIdle();
    EXPECT_FALSE(chooser->isWaitingForActiveSyncSessionIdentifierChange());
    EXPECT_EQ(chooser->tableViewCellForRowAtIndexPath(table, { 0, 1 })->detailTextLabel()->text(), "50% Synced…");

    // Section 1 holds the row that turns syncing off. Both playlist rows then lose their checkmark
    // and their status text.
    chooser->tableViewDidSelectRowAtIndexPath(table, { 1, 0 });
    EXPECT_FALSE(WatchMusicSyncDefaults::syncEnabled());
    for (long row = 0; row < 2; ++row) {
        auto unchecked = chooser->tableViewCellForRowAtIndexPath(table, { 0, row });
        EXPECT_EQ(unchecked->accessoryType(), TableViewCellAccessoryType::None);
        EXPECT_TRUE(unchecked->detailTextLabel()->text().empty());
    }
}

// The status is far too wide for a 320 point cell. Its left edge moves towards the name but may
// not pass kMinimumDetailX, which keeps some room for the name.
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

namespace {

// Adds a watch with a known amount of free storage and a synced playlist, so that each footer can
// be computed exactly. Every song counts as 4000000 bytes, so 12 songs make 48000000.
class MusicFooterTest : public MusicSyncPagesTest {
protected:
    void SetUp() override
    {
        MusicSyncPagesTest::SetUp();
        watch = SimulatedWatchCenter::shared().defaultWatch();
        ASSERT_TRUE(watch);
        // Stored on the watch before a page opens, since a page learns the value only by asking
        // the watch.
        watch->systemSettings().setUsageValue(WatchSystemSettings::kAvailableStorageKey, Value(int64_t(kFree)));
        ASSERT_TRUE(WatchMusicSyncDefaults::setSyncedPlaylist({ 42, "Running" }, true).ok());
    }
    void setState(bool syncing, bool pending, uint64_t songs)
    {
        WatchMusicSyncManager::State state;
        state.syncing = syncing;
        state.pending = pending;
        state.estimatedProgress = 0.5;
        state.playlistItemCount = songs;
        state.playlistItemBytes = songs * kSongBytes;
        WatchMusicSyncManager::shared()->updateState(state);
        environment.runUntilIdle();
    }
    // Builds the footer from the same strings table the page uses. The size fills the first "%@"
    // and the free storage the next one, so the order of the replacements matters. The text must
    // hold as many "%@" as are filled here, because replacing at a position that was not found
    // throws.
    std::string expected(const char* key, uint64_t songs, bool withFree)
    {
        std::string text = musicBridgeString(key);
        // The count is optional, since a text for a single song need not have a placeholder for
        // it.
        if (auto at = text.find("%tu"); at != std::string::npos)
            text.replace(at, 3, std::to_string(songs));
        std::string size = musicBridgeSizeText(double(songs * kSongBytes));
        text.replace(text.find("%@"), 2, size);
        if (withFree)
            text.replace(text.find("%@"), 2, musicBridgeSizeText(double(kFree)));
        return text;
    }

    static constexpr uint64_t kFree = 2000000000;
    static constexpr uint64_t kSongBytes = 4000000;
    SimulatedWatchPtr watch;
};

// The sync state and the song count pick the text, with a separate one for a single song. All
// cases run within the time the watch's one answer stays fresh, so each expects the free storage.
TEST_F(MusicFooterTest, TheFooterNamesTheFreeStorageWhileTheAnswerIsFresh)
{
    struct Case {
        const char* name;
        bool syncing, pending;
        uint64_t songs;
        const char* key;
    };
    const Case cases[] = {
        { "one song synced", false, false, 1, "SYNC_SETTINGS_FOOTER_SYNCED_1_SONG" },
        { "many songs synced", false, false, 12, "SYNC_SETTINGS_FOOTER_SYNCED_MB_N_SONGS" },
        { "syncing", true, false, 12, "SYNC_SETTINGS_FOOTER_SYNCING_N_SONGS" },
        { "one song waiting", false, true, 1, "SYNC_SETTINGS_FOOTER_SYNC_PENDING_1_SONG" },
    };
    auto pane = openPane();
    ASSERT_TRUE(pane);
    environment.advance(1); // the watch answers a second after the question
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setState(c.syncing, c.pending, c.songs);
        EXPECT_EQ(pane->limitGroupSpecifier()->footerText(), expected(c.key, c.songs, true));
    }
}

// Follows one answer as it ages: still used after 479 seconds and dropped after 481. The exact
// edge at 480 is not tested.
TEST_F(MusicFooterTest, After481SecondsWithoutAnAnswerTheFreeStorageIsUnknown)
{
    setState(false, false, 1);
    // Made without being shown, so the watch has not been asked yet. viewWillAppear sends the
    // question, and the answer takes a second.
    auto pane = std::dynamic_pointer_cast<VMBridgeSettingsController>(makePage("VMBridgeSettingsController"));
    ASSERT_TRUE(pane);
    (void)pane->specifiers();
    EXPECT_EQ(pane->limitGroupSpecifier()->footerText(),
        expected("SYNC_SETTINGS_FOOTER_SYNCED_1_SONG_UNKNOWN_SPACE_REMAINING", 1, false))
        << "a new pane has no answer yet";
    pane->viewWillAppear(false);
    environment.advance(1);
    EXPECT_EQ(pane->limitGroupSpecifier()->footerText(), expected("SYNC_SETTINGS_FOOTER_SYNCED_1_SONG", 1, true));

    // From here on no question can be answered, so the value can only get older.
    watch->setReachable(false);
    environment.advance(479);
    // Passing time alone does not rewrite the footer, so the test asks for the update itself.
    pane->updateLimitsSectionFooterForCurrentSyncState();
    EXPECT_EQ(pane->limitGroupSpecifier()->footerText(), expected("SYNC_SETTINGS_FOOTER_SYNCED_1_SONG", 1, true))
        << "479 seconds are still fresh";
    environment.advance(2);
    pane->updateLimitsSectionFooterForCurrentSyncState();
    EXPECT_EQ(pane->limitGroupSpecifier()->footerText(),
        expected("SYNC_SETTINGS_FOOTER_SYNCED_1_SONG_UNKNOWN_SPACE_REMAINING", 1, false));
    EXPECT_TRUE(pane->isAvailableDeviceBytesOutOfDate());
    setState(false, false, 1);
    // Waits past the request timeout, so a question to the unreachable watch has failed by the
    // time the footer is read.
    environment.advance(WatchSystemSettings::kRequestTimeout + 1);
    EXPECT_EQ(pane->limitGroupSpecifier()->footerText(),
        expected("SYNC_SETTINGS_FOOTER_SYNCED_1_SONG_UNKNOWN_SPACE_REMAINING", 1, false))
        << "a failed question leaves the value out of date";
}

// The glance row exists only when the watch lists the music glance. It then takes index 0 and
// moves the playlist group from index 0 to 1, which makes five rows instead of four.
TEST_F(MusicSyncPagesTest, AWatchWithAMusicGlanceShowsItsRowFirst)
{
    for (bool withGlance : { false, true }) {
        SCOPED_TRACE(withGlance);
        auto glances = WatchPrefsDomainAccessor::createForActiveWatch(GlanceSettingsStore::kDomain);
        ASSERT_TRUE(glances
                        ->setObjectForKey(withGlance ? Value(Array { Value("com.quelm.VeskMusicGlance") }) : Value(),
                            GlanceSettingsStore::kAvailableGlancesKey)
                        .ok());
        // Written out before the page opens, because the page decides on its rows when it builds
        // them.
        ASSERT_TRUE(glances->synchronize().ok());
        auto pane = openPane();
        ASSERT_TRUE(pane);
        auto rows = pane->specifiers();
        ASSERT_EQ(rows.size(), withGlance ? 5u : 4u);
        // Compares two booleans, so it also fails when the glance row shows up without a glance.
        EXPECT_EQ(rows[0]->identifier() == GlanceSettingsStore::kGlanceRowIdentifier, withGlance);
        EXPECT_EQ(rows[withGlance ? 1 : 0], pane->appGroupSpecifier()) << "then the playlist group";
    }
}

}
