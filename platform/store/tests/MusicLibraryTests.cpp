/*
 * Exercises the music library through its public calls, each test on a root of its own. Items are
 * added first, because a playlist is built from the identifiers that adding returns. The tests
 * then read back filtered playlists and ordered items, and count the change notifications that
 * reach the default event center.
 */
#include "platform/store/MusicLibrary.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/EventCenter.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

TEST(MusicLibrary, ThePlaylistsQueryLeavesOutFoldersAndGeneratedListsAndKeeps64BitIdentifiers)
{
    vyra::testing::ScopedRoot root;
    auto library = MusicLibrary::defaultLibrary();
    ASSERT_TRUE(library);
    EXPECT_FALSE(library->hasMusic());
    auto song = library->addItem("Song", MusicLibrary::kMediaKindMusic, 4000000);
    ASSERT_TRUE(song.ok());
    EXPECT_TRUE(library->hasMusic());
    struct Row {
        MusicLibrary::Playlist playlist;
        bool kept;
    };
    // The first identifier has its top bit set, so it is above the largest signed 64-bit integer
    // and would come back changed if it were narrowed or clamped. Each other row sets one flag, so
    // each filter is tested alone.
    const Row rows[] = {
        { { 0xF000000000000001ull, "Running", false, false, false, 0 }, true },
        { { 2, "A folder", true, false, false, 0 }, false },
        { { 3, "A mix", false, true, false, 0 }, false },
        { { 4, "Generated", false, false, true, 0 }, false },
    };
    for (const auto& row : rows)
        ASSERT_TRUE(library->addPlaylist(row.playlist, { song.value() }).ok());
    auto kept = library->playlists({ true, true, true });
    ASSERT_TRUE(kept.ok());
    ASSERT_EQ(kept.value().size(), 1u);
    EXPECT_EQ(kept.value()[0].persistentID, 0xF000000000000001ull);
    // The row said 0; the count comes from the one song added with the list.
    EXPECT_EQ(kept.value()[0].itemCount, 1u);
    // Without filters all four lists return, which shows that the query hid them and did not lose
    // them.
    auto all = library->playlists({});
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all.value().size(), 4u);
}

TEST(MusicLibrary, ChangesAreAnnouncedOnlyWhileAsked)
{
    vyra::testing::ScopedRoot root;
    auto library = MusicLibrary::defaultLibrary();
    ASSERT_TRUE(library);
    int changes = 0;
    auto token = EventCenter::defaultCenter().observe(
        MusicLibrary::kDidChangeNotification, [&](const Notification&) { ++changes; });
    ASSERT_TRUE(library->addItem("Quiet", MusicLibrary::kMediaKindMusic, 1).ok());
    library->beginGeneratingChangeNotifications();
    ASSERT_TRUE(library->addItem("Heard", MusicLibrary::kMediaKindMusic, 1).ok());
    // A batch is announced once, however many items it holds.
    auto many = library->addItems(
        { { "One", MusicLibrary::kMediaKindMusic, 1 }, { "Two", MusicLibrary::kMediaKindMusic, 2 } });
    ASSERT_TRUE(many.ok());
    EXPECT_EQ(many.value().size(), 2u);
    library->endGeneratingChangeNotifications();
    ASSERT_TRUE(library->addItem("Quiet again", MusicLibrary::kMediaKindPodcast, 1).ok());
    // The observer refers to a local counter, so it is removed before that goes out of scope.
    token->remove();
    EXPECT_EQ(changes, 2) << "one item, then many at once";
}

TEST(MusicLibrary, APlaylistsItemsComeInItsOrderWithTheirSizes)
{
    vyra::testing::ScopedRoot root;
    auto library = MusicLibrary::defaultLibrary();
    ASSERT_TRUE(library);
    auto ids = library->addItems(
        { { "First", MusicLibrary::kMediaKindMusic, 10 }, { "Second", MusicLibrary::kMediaKindMusicVideo, 20 } });
    ASSERT_TRUE(ids.ok());
    // The reverse of the order in which the items were added, so an answer sorted by identifier or
    // insertion would fail.
    ASSERT_TRUE(library->addPlaylist({ 9, "Reversed" }, { ids.value()[1], ids.value()[0] }).ok());
    auto items = library->itemsOfPlaylist(9);
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items.value().size(), 2u);
    EXPECT_EQ(items.value()[0].title, "Second");
    EXPECT_EQ(items.value()[0].bytes, 20u);
    EXPECT_EQ(items.value()[0].kind, MusicLibrary::kMediaKindMusicVideo);
    EXPECT_EQ(items.value()[1].title, "First");
    auto none = library->itemsOfPlaylist(404);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().empty()) << "a playlist the library lacks has no items";
}

}
