#pragma once

#include "platform/prefs/WatchPrefsDomainAccessor.h"

// The shared accessor of the watch's maps domain: opened on first use for the watch paired then, dropped at
// every unpair so the next use binds to the watch paired at that time. A caller keeps the accessor it got.
class VeskMapsDomainAccessor {
public:
    static vyra::WatchPrefsDomainAccessorPtr veskMapsDomainAccessor();
};
