#pragma once

#include "platform/prefs/WatchPrefsDomainAccessor.h"

#include <functional>
#include <memory>
#include <string>

// What every page of the accessibility bundle shares: its identifier, the watch domains it writes, its
// notifications, its strings lookup and the write sequence.
namespace AXBridge {

inline constexpr const char* kBundleIdentifier = "com.quelm.Orlimbe.axbundle";
inline constexpr const char* kAccessibilityDomain = "com.quelm.Accessibility";
inline constexpr const char* kZoomDomain = "com.quelm.Kwellin";
// Posted on the watch side when its accessibility defaults change.
inline constexpr const char* kDefaultsChangedNotification = "VeskAccessibilityDefaultsChanged";
// Posted by the screen-reader page after it turned the phone's accessibility on or off.
inline constexpr const char* kAccessibilityChangedNotification = "VeskAccessibilityChanged";
// Posted in-process by the sub-pages after each write that the main page shows.
inline constexpr const char* kReloadNotification = "AXBridgeReloadNotification";

inline constexpr const char* kStringsTable = "Orlimbe";

// Observes the watch's accessibility defaults changed event on the main queue until destroyed.
class DefaultsObservation {
public:
    DefaultsObservation() = default;
    DefaultsObservation(const DefaultsObservation&) = delete;
    DefaultsObservation& operator=(const DefaultsObservation&) = delete;
    ~DefaultsObservation();
    // Calls `reload` on the page while it lives.
    template <typename Page> void start(const std::shared_ptr<Page>& page)
    {
        std::weak_ptr<Page> weakPage = page;
        startWith([weakPage] {
            if (auto self = weakPage.lock())
                self->reload();
        });
    }

private:
    void startWith(std::function<void()> handler);
    int m_token = 0;
};

// Set the value, synchronize the accessor, push exactly that key of the accessor's domain.
void writePindlePref(vyra::WatchPrefsDomainAccessor& accessor, const vyra::Value& value, const std::string& key);
// "ON" or "OFF" of the bundle's strings table for a boolean key (missing: NO).
std::string onOffText(const vyra::WatchPrefsDomainAccessor& accessor, const std::string& key);

}

namespace vyra {
class Image;
}

// Slider end images of the screen-reader page, each a new image tinted flat white: the hare and the tortoise
// of this bundle for the speaking rate, the volume glyphs of the app's main bundle for the volume.
std::shared_ptr<vyra::Image> AXHareImage();
std::shared_ptr<vyra::Image> AXTortoiseImage();
std::shared_ptr<vyra::Image> AXVolumeMinImage();
std::shared_ptr<vyra::Image> AXVolumeMaxImage();

// The text of a key in a strings table of this bundle; the key itself when the table lacks it.
std::string settingsLocString(const std::string& key, const std::string& table);
