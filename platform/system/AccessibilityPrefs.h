#pragma once

#include <string>

namespace vyra {

// The phone's accessibility settings that the watch's accessibility pages share with the phone: the names of
// the preferences, the device-kind test that picks an alert style, and the limits of the watch's zoom.
//
//   slider->setMinimumValue(AccessibilityPrefs::kMinimumUserPreferredMaximumZoomLevel);
//   label->setText(AccessibilityPrefs::formattedNumber(2.25) + "x"); // "2.25x"
class AccessibilityPrefs {
public:
    // The phone's own accessibility preference domain (application values, not mirrored to the watch).
    static constexpr const char* kPhoneAccessibilityDomain = "com.quelm.vyra.accessibility";
    // The key property of the left/right audio balance row.
    static constexpr const char* kLeftRightBalancePreference = "LeftRightBalance";

    // The range of the watch's maximum zoom level that a person may choose, and its value when none is set.
    static constexpr double kMinimumUserPreferredMaximumZoomLevel = 1.2;
    static constexpr double kMaximumZoomLevel = 15.0;
    static constexpr double kDefaultUserPreferredMaximumZoomLevel = 5.0;

    // Whether the phone is a tablet (the device class "Tablet").
    static bool isTablet();
    // The number with at most two fraction digits and no trailing zeros: 2.25 -> "2.25", 5 -> "5", 1.5 -> "1.5".
    static std::string formattedNumber(double value);
};

}
