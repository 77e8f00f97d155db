#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/watch/SimulatedWatchHomeScreen.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vyra {

// What a new watch carries of its own, as it comes out of the box: its apps with their icons, a few glances
// and the home screen's default arrangement. A watch hands them to the phone once it is paired, so every road
// starts from what a real new watch shows; scripts can still take them away.
//
//   SimulatedWatchOwnApps::sendToPhone(pairing);   // icons into the phone's cache, glances and icons arranged
class SimulatedWatchOwnApps {
public:
    // The watch's glances: "GlanceDefinitions" (identifier, name, active, cannot be disabled) and the most that
    // are shown, "MaximumActiveGlances", in the watch domain "com.quelm.vesk.glances".
    static constexpr const char* kGlanceDomain = "com.quelm.vesk.glances";
    static constexpr const char* kGlanceDefinitionsKey = "GlanceDefinitions";
    static constexpr const char* kGlanceMaximumActiveKey = "MaximumActiveGlances";
    static constexpr const char* kGlanceNameKey = "name";
    static constexpr const char* kGlanceIdentifierKey = "identifier";
    static constexpr const char* kGlanceActiveKey = "active";
    static constexpr const char* kGlanceCannotBeDisabledKey = "cannotBeDisabled";
    // The phone's glance list reloads on this cross-process event.
    static constexpr const char* kGlancesChangedNotification = "com.quelm.vesk.glances.changed";
    static constexpr int64_t kMaximumActiveGlances = 10;

    struct App {
        std::string bundleIdentifier;
        uint32_t rgb; // the icon's colour, 0xRRGGBB
    };
    // The apps whose icons the watch has, in a fixed order.
    static const std::vector<App>& apps();

    struct Glance {
        const char* identifier;
        const char* name;
        bool active;
        bool cannotBeDisabled;
    };
    static const std::vector<Glance>& glances();
    // The glances as the watch domain stores them.
    static Array glanceDefinitions();

    // The home screen's default arrangement (bundle identifier -> cell), one app on (0, 0).
    static const SimulatedWatchHomeScreen::Cells& defaultIconPositions();

    // A PNG of an app's icon in one of WatchIconFetcher's variants: a rounded square for the settings icons, a
    // disc for the layout editor.
    static Result<Data> iconPNG(uint32_t rgb, int variant);

    // The watch hands its icons, glances and arrangement to the phone (at pairing).
    static Status sendToPhone(const WatchPairing& pairing);
    // The watch's glances replaced (none: it reports no glances at all), copied to the phone and announced.
    static Status setGlances(const WatchPairing& pairing, const std::optional<Array>& definitions);
};

}
