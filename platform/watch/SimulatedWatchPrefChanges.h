#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

namespace vyra {

// A preference changed on the simulated watch itself (in its own settings): the watch's store takes the value,
// the phone's copy follows (as WatchPrefsSync delivers a watch-side change) and the watch announces the domains
// the phone's pages follow: "VeskAccessibilityDefaultsChanged" for "com.quelm.Accessibility" and
// "VeskPreferredContentSizeChangedNotification" for "com.quelm.Framble".
class SimulatedWatchPrefChanges {
public:
    static constexpr const char* kAccessibilityDomain = "com.quelm.Accessibility";
    static constexpr const char* kAccessibilityDefaultsChangedNotification = "VeskAccessibilityDefaultsChanged";
    static constexpr const char* kInterfaceDomain = "com.quelm.Framble";
    static constexpr const char* kContentSizeChangedNotification = "VeskPreferredContentSizeChangedNotification";

    // Fails without an active paired watch, or for a bad domain name.
    static Status setPref(const std::string& domain, const std::string& key, const Value& value);
};

}
