#pragma once

#include "platform/ui/Image.h"
#include "platform/watch/WatchIconFetcher.h"

namespace vyra {

// Renders app icons the way the home screen shows them: the picture scaled to fill the icon's square and
// clipped to the icon's rounded shape.
class IconRenderer {
public:
    // Icon variants by size: 58 is the 29-point settings icon at scale 2, 59 the same at scale 3.
    static constexpr int kVariantSettings2x = WatchIconFetcher::kSettingsIconVariant2x;
    static constexpr int kVariantSettings3x = WatchIconFetcher::kSettingsIconVariant3x;
    static constexpr double kSettingsIconPoints = 29;

    // The variant for a display scale: 58 up to scale 2, 59 above.
    static int settingsIconVariantForScale(double scale) { return scale > 2 ? kVariantSettings3x : kVariantSettings2x; }
    // The scale of a variant's pixels.
    static double scaleForVariant(int variant) { return variant == kVariantSettings3x ? 3 : 2; }

    // The picture as a home-screen icon of the variant, an image of `scale` (upright, 29 points square).
    static ImagePtr homeScreenIcon(const Image& picture, int variant, double scale);
};

}
