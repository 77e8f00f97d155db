#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace vyra {

class WatchPrefsDomainAccessor;

// The watch's side of photo sync, as the simulated watch plays it. The phone only writes the chosen album and
// amount into the watch's domain "com.quelm.veskphotos" and announces "com.quelm.veskphotos.prefs"; on each
// announcement the watch copies what of the selection fits its free storage (150 KiB a photo), writes how many
// selected photos it had to leave out ("DiskPressureCount") and announces "com.quelm.veskphotos.diskpressure".
//
//   WatchPhotoSync::shared().start();   // from then on every announcement runs one pass on the watch link
class WatchPhotoSync {
public:
    static constexpr const char* kDomain = "com.quelm.veskphotos";
    static constexpr const char* kSyncedAlbumKey = "SyncAlbum";
    static constexpr const char* kSyncCountKey = "SyncCount";
    static constexpr const char* kDiskPressureCountKey = "DiskPressureCount";
    static constexpr const char* kPrefsChangedNotification = "com.quelm.veskphotos.prefs";
    static constexpr const char* kDiskPressureNotification = "com.quelm.veskphotos.diskpressure";
    static constexpr uint64_t kDefaultSyncCount = 100;
    static constexpr uint64_t kBytesPerPhoto = 153600;

    // What the phone chose, read from an accessor of the domain: the album ("SyncAlbum", else the library's
    // favorites album, else none) and the most photos ("SyncCount", else 100).
    static std::optional<std::string> syncedAlbumIdentifier(const WatchPrefsDomainAccessor& prefs);
    static uint64_t syncCount(const WatchPrefsDomainAccessor& prefs);

    static WatchPhotoSync& shared();
    // Listens for the phone's announcements; again is harmless.
    void start();
    void stop();

    struct Outcome {
        uint64_t selected = 0;
        uint64_t copied = 0;
        uint64_t missing = 0;
    };
    // One pass now on the paired watch (what each announcement runs).
    Result<Outcome> syncNow();

private:
    WatchPhotoSync() = default;
    std::mutex m_mutex;
    int m_token = 0;
};

}
