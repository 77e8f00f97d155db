#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vyra {

class WatchPrefsSyncManager;

// The watch face's status-bar settings, kept in a domain of the active watch: a change is written and
// pushed at once (that one key).
class WatchFaceSettings {
public:
    static constexpr const char* kDomain = "com.quelm.vesk.faces";
    static constexpr const char* kNotificationsIndicatorKey = "NotificationsIndicatorEnabled";
    static constexpr const char* kCustomMonogramKey = "CustomMonogram";
    static constexpr const char* kCustomWorldCityAbbreviationsKey = "CustomWorldCityAbbreviations";
    // Posted on EventCenter after each stored change.
    static constexpr const char* kCustomMonogramDidChangeNotification = "WatchFaceSettingsCustomMonogramDidChange";
    static constexpr const char* kCustomWorldCityAbbreviationsDidChangeNotification
        = "WatchFaceSettingsCustomWorldCityAbbreviationsDidChange";
    // A world-city abbreviation's length on the face, in UTF-16 units.
    static constexpr size_t kWorldCityAbbreviationMinimumLength = 1;
    static constexpr size_t kWorldCityAbbreviationMaximumLength = 3;

    static WatchFaceSettings& shared();

    // Whether the status bar shows the dot for unread notifications (on when never set).
    bool notificationsIndicatorEnabled() const;
    Status setNotificationsIndicatorEnabled(bool enabled);

    // The monogram some faces show; "" when none was set.
    std::string customMonogram() const;
    Status setCustomMonogram(const std::string& monogram);

    // The user's abbreviation of a world-clock city (its numeric identifier as a decimal string), if any.
    std::optional<std::string> customAbbreviationForCityIdentifier(std::string_view cityIdentifier) const;
    // Refused (InvalidArgument) outside the minimum and maximum length.
    Status setCustomAbbreviationForCityIdentifier(const std::string& abbreviation, const std::string& cityIdentifier);

private:
    WatchFaceSettings();
    // Writes one key of the domain, pushes it to the watch and posts `notification`.
    Status storeAndPush(const char* key, const Value& value, const char* notification);
    std::shared_ptr<WatchPrefsSyncManager> m_syncManager;
};

}
