/*
 * Runs a photo pass on the watch's storage figures: it works out how many of the chosen album's
 * images fit, rewrites the camera roll and available byte counts, and stores the shortfall in the
 * preferences domain. start() registers a handler on the watch centre's queue that calls
 * syncNow(), which reads the selection through syncedAlbumIdentifier() and syncCount(). The mutex
 * guards only the registration token and is not held during a pass. Results go out in a fixed
 * order, usage figures, then the stored count, then the notification, so a listener finds the new
 * count already written.
 */
#include "platform/media/library/WatchPhotoSync.h"

#include "platform/media/library/PhotoAlbumStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/WatchSystemSettings.h"

#include <algorithm>

namespace vyra {

namespace {

Error syncError(const std::string& text)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, text);
}

// A figure that byteCount() cannot give counts as 0 bytes, so it adds no room.
int64_t usageFigure(const Dictionary& usage, const char* key)
{
    return static_cast<int64_t>(WatchSystemSettings::byteCount(usage, key).value_or(0));
}

}

std::optional<std::string> WatchPhotoSync::syncedAlbumIdentifier(const WatchPrefsDomainAccessor& prefs)
{
    Value stored = prefs.objectForKey(kSyncedAlbumKey);
    // Anything but a string, a missing value included, counts as no choice and falls through to
    // the favorites album.
    if (stored.isString())
        return stored.toString();
    auto library = PhotoAlbumStore::sharedPhotoLibrary();
    if (!library)
        return std::nullopt;
    auto favorites
        = library->fetchAssetCollections(PhotoCollectionQuery::smartAlbum(PhotoCollectionSubtype::SmartAlbumFavorites));
    if (!favorites.ok() || !favorites.value().firstObject())
        return std::nullopt;
    return favorites.value().firstObject()->localIdentifier;
}

uint64_t WatchPhotoSync::syncCount(const WatchPrefsDomainAccessor& prefs)
{
    bool exists = false;
    int64_t count = prefs.integerForKey(kSyncCountKey, &exists);
    // The flag tells a stored 0, which means no photos, from an absent key, which gives the
    // default. A negative count becomes 0 before the cast, since -1 would turn into a huge
    // unsigned limit.
    return exists ? static_cast<uint64_t>(std::max<int64_t>(0, count)) : kDefaultSyncCount;
}

WatchPhotoSync& WatchPhotoSync::shared()
{
    static WatchPhotoSync* sync = new WatchPhotoSync;
    return *sync;
}

void WatchPhotoSync::start()
{
    std::lock_guard lock(m_mutex);
    // A token of 0 means not listening. A second registration would run two passes for each
    // announcement; a failed one leaves the 0, so a later start() tries again.
    if (m_token != 0)
        return;
    auto token = CrossProcessNotify::registerDispatch(
        kPrefsChangedNotification, SimulatedWatchCenter::shared().queue(), [](int) { (void)shared().syncNow(); });
    if (token.ok())
        m_token = token.value();
}

void WatchPhotoSync::stop()
{
    std::lock_guard lock(m_mutex);
    if (m_token != 0)
        CrossProcessNotify::cancel(m_token);
    m_token = 0;
}

Result<WatchPhotoSync::Outcome> WatchPhotoSync::syncNow()
{
    auto watch = SimulatedWatchCenter::shared().defaultWatch();
    if (!watch || !watch->isPaired())
        return syncError("no paired watch to copy photos to");
    auto library = PhotoAlbumStore::sharedPhotoLibrary();
    if (!library)
        return syncError("the photo library cannot be opened");
    auto prefs = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    (void)prefs->synchronize();

    auto identifier = syncedAlbumIdentifier(*prefs);
    // With no album the pass still goes on: nothing is selected, the camera roll's bytes return to
    // available storage, and a shortfall of 0 is written.
    auto album = identifier ? library->collectionWithLocalIdentifier(*identifier) : std::nullopt;
    uint64_t limit = syncCount(*prefs);

    Outcome outcome;
    if (album) {
        auto images = library->countOfAssetsInCollection(*album, PhotoAssetMediaType::Image);
        if (!images.ok())
            return images.error();
        outcome.selected = std::min(images.value(), limit);
    }
    // The photos already on the watch make room for the new selection.
    auto& settings = watch->systemSettings();
    Dictionary usage = settings.usage();
    int64_t room = usageFigure(usage, WatchSystemSettings::kAvailableStorageKey)
        + usageFigure(usage, WatchSystemSettings::kCameraRollUsageKey);
    // The division keeps whole photos only. With 3,073,000 bytes of room and 25 selected, 20 are
    // copied and 5 are missing; the camera roll becomes 3,072,000 bytes and 1,000 stay available,
    // so the two figures still add up to the room.
    outcome.copied = std::min(outcome.selected, uint64_t(room) / kBytesPerPhoto);
    outcome.missing = outcome.selected - outcome.copied;
    int64_t cameraRoll = int64_t(outcome.copied * kBytesPerPhoto);
    settings.setUsageValue(WatchSystemSettings::kCameraRollUsageKey, Value(cameraRoll));
    settings.setUsageValue(WatchSystemSettings::kAvailableStorageKey, Value(room - cameraRoll));

    // An error from here on returns before the notification is posted, while the usage figures set
    // above stay as they are.
    if (auto status = prefs->setIntegerForKey(int64_t(outcome.missing), kDiskPressureCountKey); !status)
        return status.error();
    if (auto status = prefs->synchronize(); !status)
        return status.error();
    (void)CrossProcessNotify::post(kDiskPressureNotification);
    return outcome;
}

}
