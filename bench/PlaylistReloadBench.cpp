// The playlist chooser's reload: the filtered playlists query over 2,000 playlists of 100,000 songs.
#include "platform/foundation/ContainerPaths.h"
#include "platform/store/MusicLibrary.h"

#include <benchmark/benchmark.h>

namespace {

// Fills a music library under a temporary root, then times what a reload asks of it: whether there
// is music, and the playlists that pass the filter. The filling comes before the loop and is not
// timed.
void BM_PlaylistReload(benchmark::State& state)
{
    vyra::testing::ScopedRoot root;
    auto library = vyra::MusicLibrary::defaultLibrary();
    std::vector<vyra::MusicLibrary::Item> items;
    for (int i = 0; i < 100000; ++i)
        items.push_back({ "Song " + std::to_string(i), vyra::MusicLibrary::kMediaKindMusic, 4000000 });
    std::vector<int64_t> songs = library->addItems(items).value();
    std::vector<std::pair<vyra::MusicLibrary::Playlist, std::vector<int64_t>>> playlists;
    for (int p = 0; p < 2000; ++p) {
        // Each playlist takes the next 50 songs. The remainder keeps the range inside the list:
        // playlist 1998 starts at 99,900, and 1999 wraps to 0 and repeats the first one's songs.
        std::vector<int64_t> members(songs.begin() + (p * 50) % 99950, songs.begin() + (p * 50) % 99950 + 50);
        vyra::MusicLibrary::Playlist playlist { uint64_t(p + 1), "Playlist " + std::to_string(p), p % 10 == 0,
            p % 10 == 1, false, 0 };
        playlists.emplace_back(playlist, members);
    }
    (void)library->addPlaylists(playlists);
    for (auto _ : state) {
        bool music = library->hasMusic();
        auto found = library->playlists({ true, true, true });
        benchmark::DoNotOptimize(music);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PlaylistReload)->Unit(benchmark::kMillisecond);

}
