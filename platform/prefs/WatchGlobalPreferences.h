#pragma once

#include "platform/prefs/PrefsDomainStore.h"

namespace vyra {

// Key names of the watch's global preferences that more than one writer on the phone sets: the language and
// region pages, the setup's terms page and the clock pane all write the locale and the two hour keys, so they
// share one spelling of each.
namespace WatchGlobalPreferences {
inline constexpr const char* kDomain = PrefsDomainStore::kGlobalDomain;
inline constexpr const char* kLanguagesKey = "QuelmLanguages";
inline constexpr const char* kLocaleKey = "QuelmLocale";
inline constexpr const char* kForce12HourKey = "QuelmICUForce12HourTime";
inline constexpr const char* kForce24HourKey = "QuelmICUForce24HourTime";
// The locale read when none is stored.
inline constexpr const char* kDefaultLocale = "en_US";
}

}
