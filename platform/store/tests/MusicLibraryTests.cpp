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
    EXPECT_EQ(kept.value()[0].itemCount, 1u);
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
    auto many = library->addItems(
        { { "One", MusicLibrary::kMediaKindMusic, 1 }, { "Two", MusicLibrary::kMediaKindMusic, 2 } });
    ASSERT_TRUE(many.ok());
    EXPECT_EQ(many.value().size(), 2u);
    library->endGeneratingChangeNotifications();
    ASSERT_TRUE(library->addItem("Quiet again", MusicLibrary::kMediaKindPodcast, 1).ok());
    token->remove();
    EXPECT_EQ(changes, 2) << "one item, then many at once";
}

}
