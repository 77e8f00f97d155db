#pragma once

#include "platform/prefs/WatchPrefsDomainAccessor.h"

#include <cstdint>
#include <memory>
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

uint64_t VPTOPrefsSyncCount();
uint64_t VPTOPrefsDiskPressureMissingImageCount();
void VPTOPrefsPostChangeNotification();
// Set, synchronize, announce.
void VPTOPrefsSetSyncCount(uint64_t count);

// The selection of an album's images up to the limit, and its estimated bytes (150 KiB a photo).
void _estimateSpace(uint64_t albumImageCount, uint64_t limit, uint64_t* photoCount, uint64_t* bytes);

// Logging switches: read once, again on every re-read (the user signal), which posts the resync event.
bool VPTOLoggingEnabled();
bool VPTOFileLoggingEnabled();
void VPTOReadLoggingSwitches();
void VPTOFileLog(int level, const std::string& message);
