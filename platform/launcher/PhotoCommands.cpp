// "photo-album": the phone's photo library as a returning user has it, with the watch's photo sync listening
// from then on, so a script can show the photos page and what the watch made of the choice.
#include "platform/launcher/LauncherCommands.h"
#include "platform/media/library/PhotoAlbumStore.h"
#include "platform/media/library/WatchPhotoSync.h"

#include <charconv>

namespace vyra::launcher {

namespace {

// Adds one album of generated photos to the phone's library and then starts the watch's photo
// sync. The arguments are checked in one condition before the library is opened, and the sync is
// started only after the album was made, so a line that fails leaves both alone.
LauncherCommands::Registration photoAlbumCommand("photo-album",
    "photo-album \"NAME\" IMAGES [FAVORITES] - adds an album of IMAGES photos (the first FAVORITES of them "
    "favorites) to the phone's library; the watch copies the chosen album from then on",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        const auto& a = line.arguments;
        // favorites stays 0 when the third argument is left out.
        uint64_t images = 0, favorites = 0;
        auto number = [](const std::string& text, uint64_t& out) {
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
            return error == std::errc() && end == text.data() + text.size() && out <= 100000;
        };
        // The order of the tests matters: the sizes come first, so no missing argument is read.
        if (a.size() < 2 || a.size() > 3 || a[0].empty() || !number(a[1], images)
            || (a.size() == 3 && !number(a[2], favorites)))
            return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
                "\"photo-album\" takes a name, a number of photos and a number of favorites, each up to 100000");
        auto library = PhotoAlbumStore::sharedPhotoLibrary();
        if (!library)
            return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "no photo library");
        std::vector<PhotoAlbumStore::NewAsset> assets;
        // With 5 photos and 2 favorites, photos 0 and 1 are marked; a favorites number above the
        // photo count marks them all.
        for (uint64_t i = 0; i < images; ++i)
            assets.push_back({ PhotoAssetMediaType::Image, i < favorites });
        auto made = library->createAlbums({ { a[0], assets } });
        if (!made.ok())
            return made.error();
        WatchPhotoSync::shared().start();
        context.print("album " + a[0] + " with " + a[1] + " photos");
        return Status::success();
    });

}

}
