/*
 * Plain value types for the environment an interface is laid out in, plus the orientation enum,
 * its bit masks and the function that turns one into the other. A default TraitCollection is a
 * phone with compact width, regular height and a scale of 2.
 */
#pragma once

namespace vyra {

enum class UserInterfaceSizeClass { Unspecified, Compact, Regular };
enum class UserInterfaceIdiom { Phone, Pad };

// The environment a controller lays out for: size classes and scale.
struct TraitCollection {
    UserInterfaceSizeClass horizontalSizeClass = UserInterfaceSizeClass::Compact;
    UserInterfaceSizeClass verticalSizeClass = UserInterfaceSizeClass::Regular;
    UserInterfaceIdiom userInterfaceIdiom = UserInterfaceIdiom::Phone;
    double displayScale = 2;

    // An exact comparison, so Unspecified matches only a collection whose own class is
    // Unspecified.
    bool containsHorizontalSizeClass(UserInterfaceSizeClass sizeClass) const
    {
        return horizontalSizeClass == sizeClass;
    }
    friend bool operator==(const TraitCollection&, const TraitCollection&) = default;
};

// Interface orientations and their masks.
enum class InterfaceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };
namespace InterfaceOrientationMask {
inline constexpr unsigned kPortrait = 1 << 1;
inline constexpr unsigned kPortraitUpsideDown = 1 << 2;
// The landscape bits run opposite to the enum order: LandscapeLeft has the value 3 but uses bit 4.
// Shifting 1 by the enum value would swap the two, so convert through interfaceOrientationMask.
inline constexpr unsigned kLandscapeRight = 1 << 3;
inline constexpr unsigned kLandscapeLeft = 1 << 4;
inline constexpr unsigned kLandscape = kLandscapeLeft | kLandscapeRight;
inline constexpr unsigned kAll = kPortrait | kPortraitUpsideDown | kLandscape;
inline constexpr unsigned kAllButUpsideDown = kPortrait | kLandscape;
}
inline unsigned interfaceOrientationMask(InterfaceOrientation orientation)
{
    switch (orientation) {
    case InterfaceOrientation::Portrait:
        return InterfaceOrientationMask::kPortrait;
    case InterfaceOrientation::PortraitUpsideDown:
        return InterfaceOrientationMask::kPortraitUpsideDown;
    case InterfaceOrientation::LandscapeLeft:
        return InterfaceOrientationMask::kLandscapeLeft;
    case InterfaceOrientation::LandscapeRight:
        return InterfaceOrientationMask::kLandscapeRight;
    case InterfaceOrientation::Unknown:
        break;
    }
    // Unknown has no bit, so testing it with & fails even against kAll.
    return 0;
}

enum class StatusBarStyle { Default, LightContent };

}
