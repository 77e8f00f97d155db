/*
 * Reads and writes the photo sync preferences of the active watch and carries the bundle's
 * logging. Preference calls go through one shared accessor, made on demand inside a serial queue
 * and dropped when a watch is unpaired. Writes end with a system-wide notification. The logging
 * switches come from a separate preference store; they are read on first use and again on SIGUSR1,
 * and the log functions consult them for each line.
 */
#include "plugins/VeskPhotosBridgeSettings/VPTOPrefs.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/media/library/WatchPhotoSync.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/LeveledFileLog.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/runtime/UserSignalSource.h"
#include "platform/watch/PairedWatchRegistry.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <mutex>

using namespace vyra;

// The watch's photo sync reads what this bundle writes: one set of names for both.
const char* const VPTOPrefsDomain = WatchPhotoSync::kDomain;
const char* const VPTOPrefsSyncedAlbumKey = WatchPhotoSync::kSyncedAlbumKey;
const char* const VPTOPrefsSyncCountKey = WatchPhotoSync::kSyncCountKey;
const char* const VPTOPrefsDiskPressurePhotoCountKey = WatchPhotoSync::kDiskPressureCountKey;
const char* const VPTOPrefsChangeNotificationName = WatchPhotoSync::kPrefsChangedNotification;
const char* const VPTOPrefsDiskPressureChangeNotificationName = WatchPhotoSync::kDiskPressureNotification;
const char* const VPTOPrefsResyncNotification = "VPTOPrefsRsyncNotification";

namespace {

constexpr uint64_t kBytesPerPhoto = WatchPhotoSync::kBytesPerPhoto;
constexpr const char* kNoFileLoggingMarker = "/var/user/Library/KWLDevice";

// The accessor is touched only inside the queue, so an unpair and a caller on another thread
// cannot meet halfway.
struct SharedDomain {
    TaskQueuePtr queue = TaskQueues::createSerial("vptoDomainAccessorQueue");
    std::shared_ptr<WatchPrefsDomainAccessor> accessor;
    EventCenter::TokenPtr unpairToken;
};

SharedDomain& sharedDomain()
{
    // Allocated once and not deleted, so the pointer captured by the unpair observer stays valid
    // for the life of the process.
    static SharedDomain* shared = [] {
        auto* domain = new SharedDomain;
        domain->unpairToken = EventCenter::defaultCenter().observe(PairedWatchRegistry::kDeviceDidUnpairNotification,
            [domain](const Notification&) { domain->queue->sync([domain] { domain->accessor.reset(); }); });
        return domain;
    }();
    return *shared;
}

// Atomic because a signal rereads the switches on the main queue while other threads may be
// logging.
std::atomic<bool> s_loggingEnabled { false };
std::atomic<bool> s_fileLoggingEnabled { false };
std::once_flag s_switchesOnce;

}

std::shared_ptr<WatchPrefsDomainAccessor> vptoSharedDomain()
{
    auto& shared = sharedDomain();
    std::shared_ptr<WatchPrefsDomainAccessor> accessor;
    shared.queue->sync([&] {
        if (!shared.accessor)
            shared.accessor = WatchPrefsDomainAccessor::createForActiveWatch(VPTOPrefsDomain);
        // The caller gets its own reference, so an accessor already handed out outlives the reset
        // at an unpair.
        accessor = shared.accessor;
    });
    return accessor;
}

std::optional<std::string> VPTOPrefsIdentifierForSyncedAlbum()
{
    return WatchPhotoSync::syncedAlbumIdentifier(*vptoSharedDomain());
}

std::optional<PhotoCollection> VPTOPrefsSyncedAlbum()
{
    auto identifier = VPTOPrefsIdentifierForSyncedAlbum();
    auto library = PhotoAlbumStore::sharedPhotoLibrary();
    // Without a stored album or favorites to fall back on, or without a photo library, there is no
    // album; callers must handle the empty result.
    if (!identifier || !library)
        return std::nullopt;
    return library->collectionWithLocalIdentifier(*identifier);
}

uint64_t VPTOPrefsSyncCount()
{
    return WatchPhotoSync::syncCount(*vptoSharedDomain());
}

uint64_t VPTOPrefsDiskPressureMissingImageCount()
{
    // A negative stored number becomes 0; cast straight to unsigned it would turn into an enormous
    // count.
    return static_cast<uint64_t>(
        std::max<int64_t>(0, vptoSharedDomain()->integerForKey(VPTOPrefsDiskPressurePhotoCountKey)));
}

void VPTOPrefsPostChangeNotification()
{
    (void)CrossProcessNotify::post(VPTOPrefsChangeNotificationName);
}

void VPTOPrefsWrite(const char* key, const Value& value)
{
    // The order matters: whoever reacts to the notification reads the preferences, so the value
    // has to be set and synchronized before it is posted.
    auto accessor = vptoSharedDomain();
    (void)accessor->setObjectForKey(value, key);
    (void)accessor->synchronize();
    VPTOPrefsPostChangeNotification();
}

void VPTOPrefsSetSyncCount(uint64_t count)
{
    VPTOPrefsWrite(VPTOPrefsSyncCountKey, Value(static_cast<int64_t>(count)));
}

uint64_t _vpto_albumCount(const PhotoCollection& album)
{
    auto library = PhotoAlbumStore::sharedPhotoLibrary();
    if (!library)
        return 0;
    auto count = library->countOfAssetsInCollection(album, PhotoAssetMediaType::Image);
    // A failed count is logged and then treated as an empty album, so the estimate shows 0 photos.
    if (!count.ok()) {
        VPTO_LOG_ERROR(count.error().description());
        return 0;
    }
    return count.value();
}

void _estimateSpace(const PhotoCollection* album, uint64_t limit, uint64_t* photoCount, uint64_t* bytes)
{
    // With 30 images and a limit of 25 this gives 25 photos and 25 * 153600 = 3840000 bytes; with
    // a limit of 100 it gives all 30. Either output pointer may be null.
    uint64_t count = album ? std::min(_vpto_albumCount(*album), limit) : 0;
    if (photoCount)
        *photoCount = count;
    if (bytes)
        *bytes = count * kBytesPerPhoto;
}

namespace {

void readSwitches()
{
    auto domain = PrefsDomainStore::forDomain(VPTOPrefsDomain);
    (void)domain->synchronize();
    s_loggingEnabled = domain->boolForKey("Log");
    std::error_code ec;
    // The error_code overload does not throw; if the check fails, the marker counts as absent.
    bool marker = std::filesystem::exists(ContainerPaths::resolve(kNoFileLoggingMarker), ec);
    // An internal install or the "FileLog" switch turns file logging on, and the marker file
    // overrules both.
    s_fileLoggingEnabled = (DeviceInfo::isInternalInstall() || domain->boolForKey("FileLog")) && !marker;
}

}

namespace {

std::shared_ptr<UserSignalSource> s_signalSource;

// Once per process: the switches, and the user signal that makes them be read again (on the main queue).
void setUpSwitches()
{
    // This calls readSwitches() and not VPTOReadLoggingSwitches(), which would enter
    // setUpSwitches() again and wait on the very once_flag being run. The signal handler may call
    // it, since it runs later from the main queue.
    std::call_once(s_switchesOnce, [] {
        readSwitches();
        s_signalSource = UserSignalSource::create(SIGUSR1, TaskQueues::main(), [] { VPTOReadLoggingSwitches(); });
    });
}

}

void VPTOReadLoggingSwitches()
{
    // Makes the signal source exist even when this is called directly. The read after it is the
    // one that picks up changes, because the set-up does its own read only once.
    setUpSwitches();
    readSwitches();
    SystemConsoleLog::logf(LogLevel::Notice, "veskphotos",
        "SIGUSR1 received. Logging is currently %s. File logging is currently %s.",
        s_loggingEnabled ? "enabled" : "disabled", s_fileLoggingEnabled ? "enabled" : "disabled");
    EventCenter::defaultCenter().post(VPTOPrefsResyncNotification);
}

std::shared_ptr<UserSignalSource> VPTOLoggingSignalSource()
{
    setUpSwitches();
    return s_signalSource;
}

bool VPTOLoggingEnabled()
{
    setUpSwitches();
    return s_loggingEnabled;
}

bool VPTOFileLoggingEnabled()
{
    setUpSwitches();
    return s_fileLoggingEnabled;
}

void VPTOFileLog(int level, const std::string& message)
{
    static std::once_flag configured;
    // The configuration has to be registered before the first line is logged, and once is enough
    // for the process.
    std::call_once(configured, [] {
        LeveledFileLog::Configuration configuration;
        configuration.directory = "/var/user/Library/Logs/veskphotos";
        configuration.maximumFiles = 3;
        // No level reaches the console; everything up to debug reaches the file.
        configuration.maximumConsoleLevel = -1;
        configuration.maximumFileLevel = 7;
        LeveledFileLog::registerCustomConfiguration("veskphotos", configuration);
    });
    LeveledFileLog::log("veskphotos", level, message);
}

void VPTOLogDebug(const char* file, int line, const char* function, const std::string& message)
{
    // The message is passed as an argument and not as the format, so percent signs in an album
    // title are printed as they are.
    if (VPTOLoggingEnabled())
        SystemConsoleLog::logf(LogLevel::Debug, "veskphotos", "%s:%d (%s):%s", file, line, function, message.c_str());
    if (VPTOFileLoggingEnabled())
        VPTOFileLog(7, std::string(file) + ":" + std::to_string(line) + " (" + function + "):" + message);
}

void VPTOLogError(const char* file, int line, const char* function, const std::string& message)
{
    // Errors skip the "Log" switch on the console, but the file copy still depends on file
    // logging.
    SystemConsoleLog::logf(
        LogLevel::Error, "veskphotos", "ERROR: %s:%d (%s):%s", file, line, function, message.c_str());
    if (VPTOFileLoggingEnabled())
        VPTOFileLog(3, std::string(file) + ":" + std::to_string(line) + " (" + function + "):" + message);
}
