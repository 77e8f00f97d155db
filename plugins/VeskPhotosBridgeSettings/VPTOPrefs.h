#pragma once

#include "platform/media/library/PhotoAlbumStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/UserSignalSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The watch's photo sync preferences ("com.quelm.veskphotos"): written without a key push and announced by a
// system-wide notification, for the photo sync outside this bundle to copy what fits.
extern const char* const VPTOPrefsDomain;
extern const char* const VPTOPrefsSyncedAlbumKey;
extern const char* const VPTOPrefsSyncCountKey;
extern const char* const VPTOPrefsDiskPressurePhotoCountKey;
extern const char* const VPTOPrefsChangeNotificationName;
extern const char* const VPTOPrefsDiskPressureChangeNotificationName;
extern const char* const VPTOPrefsResyncNotification;

// The one accessor of the domain that the bundle's pages share; dropped at each unpair, so the next call binds
// to the watch paired then.
std::shared_ptr<vyra::WatchPrefsDomainAccessor> vptoSharedDomain();

// "SyncAlbum", or the favorites album's identifier when nothing is stored (none without favorites).
std::optional<std::string> VPTOPrefsIdentifierForSyncedAlbum();
// The album of that identifier; none when the library no longer has it.
std::optional<vyra::PhotoCollection> VPTOPrefsSyncedAlbum();
uint64_t VPTOPrefsSyncCount();
uint64_t VPTOPrefsDiskPressureMissingImageCount();
void VPTOPrefsPostChangeNotification();
// Set, synchronize, announce: how every page of the bundle writes.
void VPTOPrefsWrite(const char* key, const vyra::Value& value);
void VPTOPrefsSetSyncCount(uint64_t count);

// The image assets of an album, counted by the library (no asset is fetched).
uint64_t _vpto_albumCount(const vyra::PhotoCollection& album);
// The selection of an album's images up to the limit, and its estimated bytes (150 KiB a photo); no album
// is no photos.
void _estimateSpace(const vyra::PhotoCollection* album, uint64_t limit, uint64_t* photoCount, uint64_t* bytes);

// Logging switches: read once, again on every user signal 1 (on the main queue), which logs the switches and
// posts the resync event.
bool VPTOLoggingEnabled();
bool VPTOFileLoggingEnabled();
void VPTOReadLoggingSwitches();
std::shared_ptr<vyra::UserSignalSource> VPTOLoggingSignalSource();
void VPTOFileLog(int level, const std::string& message);
// A line that begins with where it was written: to the console when logging is on, to the file log at level 7
// when file logging is on.
void VPTOLogDebug(const char* file, int line, const char* function, const std::string& message);
// "ERROR: file:line (function):message" to the console always, and at level 3 to the file log when on.
void VPTOLogError(const char* file, int line, const char* function, const std::string& message);
#define VPTO_LOG_DEBUG(message) VPTOLogDebug(__FILE__, __LINE__, __func__, (message))
#define VPTO_LOG_ERROR(message) VPTOLogError(__FILE__, __LINE__, __func__, (message))
