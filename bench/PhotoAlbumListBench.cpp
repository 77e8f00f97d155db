// The photos page's album list: a whole rebuild over 5,000 albums of 100,000 assets, one in-place refresh after
// an album is edited, and the count of an album of 50,000 images behind the storage estimate.
#include "platform/foundation/ContainerPaths.h"
#include "platform/media/library/PhotoAlbumStore.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Window.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeAlbumChooser.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOPrefs.h"

#include <benchmark/benchmark.h>

namespace {

using vyra::PhotoAlbumStore;

// 5,000 albums of 20 photos each; every tenth photo a favorite.
std::vector<std::string> fillLibrary(PhotoAlbumStore& library)
{
    std::vector<std::pair<std::string, std::vector<PhotoAlbumStore::NewAsset>>> albums;
    for (int a = 0; a < 5000; ++a) {
        std::vector<PhotoAlbumStore::NewAsset> assets;
        // Photos 0 and 10 of each album are favorites, 10,000 in the whole library.
        for (int i = 0; i < 20; ++i)
            assets.push_back({ vyra::PhotoAssetMediaType::Image, i % 10 == 0 });
        albums.emplace_back("Album " + std::to_string(a), std::move(assets));
    }
    return library.createAlbums(albums).value();
}

// The chooser on screen, as the page shows it.
struct ShownChooser {
    // Puts the chooser through creation, then into a key window, so that the benchmarks work on a
    // list that is already shown.
    std::shared_ptr<VPTOBridgeAlbumChooser> chooser = std::make_shared<VPTOBridgeAlbumChooser>();
    std::shared_ptr<vyra::Window> window = std::make_shared<vyra::Window>(vyra::Rect { { 0, 0 }, { 375, 667 } });
    ShownChooser()
    {
        chooser->didCreate();
        window->setRootViewController(chooser);
        window->makeKeyAndVisible();
        (void)chooser->view();
    }
};

void BM_AlbumListRebuild(benchmark::State& state)
{
    // The environment and the root are declared first and so outlive the library pointer and the
    // chooser. The library is asked for only once the temporary root is in place.
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    auto library = PhotoAlbumStore::sharedPhotoLibrary();
    fillLibrary(*library);
    ShownChooser shown;
    for (auto _ : state) {
        shown.chooser->reloadData();
        benchmark::DoNotOptimize(shown.chooser->allAlbums().size());
    }
    // The number of albums the chooser lists, to show how much one rebuild covered.
    state.counters["rows"] = double(shown.chooser->allAlbums().size());
}
BENCHMARK(BM_AlbumListRebuild)->Unit(benchmark::kMillisecond);

void BM_AlbumListIncrementalChange(benchmark::State& state)
{
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    auto library = PhotoAlbumStore::sharedPhotoLibrary();
    auto ids = fillLibrary(*library);
    ShownChooser shown;
    // The chooser learns of the edit itself; the measured part is its answer to one change.
    library->unregisterChangeObserver(shown.chooser.get());
    // Keeps the latest change after the callback returns, so the timed part can hand it to the
    // chooser directly.
    struct Catcher : vyra::PhotoLibraryChangeObserver {
        std::shared_ptr<vyra::PhotoLibraryChange> last;
        void photoLibraryDidChange(const std::shared_ptr<vyra::PhotoLibraryChange>& change) override { last = change; }
    };
    auto catcher = std::make_shared<Catcher>();
    library->registerChangeObserver(catcher);
    int round = 0;
    for (auto _ : state) {
        // The rename and the delivery of its change stay outside the time. The growing number
        // gives the album a new name in each round, so every rename is a real edit.
        state.PauseTiming();
        (void)library->renameAlbum(ids[2500], "Renamed " + std::to_string(++round));
        // Lets the notification reach the catcher; without it, the chooser would be handed an
        // earlier change or none.
        environment.runUntilIdle();
        state.ResumeTiming();
        shown.chooser->handleLibraryChange(catcher->last);
    }
    // The chooser's own reload count, which tells whether the changes were answered in place or by
    // whole rebuilds.
    state.counters["rebuilds"] = double(shown.chooser->reloadCount());
}
BENCHMARK(BM_AlbumListIncrementalChange)->Unit(benchmark::kMillisecond);

void BM_AlbumCountOf50000Images(benchmark::State& state)
{
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    auto library = PhotoAlbumStore::sharedPhotoLibrary();
    // The album also gets one video, so it holds an asset that is not an image. A second album
    // with the same contents doubles the library, so the count has to pick out its own album's
    // assets among 100,002.
    std::vector<PhotoAlbumStore::NewAsset> images(50000, { vyra::PhotoAssetMediaType::Image, false });
    images.push_back({ vyra::PhotoAssetMediaType::Video, false });
    auto id = library->createAlbums({ { "Everything", images } }).value().front();
    (void)library->createAlbums({ { "Other", images } });
    auto album = library->collectionWithLocalIdentifier(id).value();
    // Only the count is timed; the album is looked up once, before the loop.
    for (auto _ : state)
        benchmark::DoNotOptimize(_vpto_albumCount(album));
}
BENCHMARK(BM_AlbumCountOf50000Images)->Unit(benchmark::kMillisecond);

}
