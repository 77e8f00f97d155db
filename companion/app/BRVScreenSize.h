#pragma once

#include <cstdint>

// The three screen classes every setup-page layout picks its metrics from.
enum BRVScreenSize : uint64_t {
    BRVScreenSizeAutomatic = 0,
    BRVScreenSizeSmall = 1, // reference height 568
    BRVScreenSizeMedium = 2, // 667
    BRVScreenSizeLarge = 3, // 736
};

// A non-zero override wins over the screen (tests, layout previews).
void BRVSetScreenSizeOverride(uint64_t size);
uint64_t BRVCurrentScreenSize();
// The value for the current screen class; 0 for a screen of none of the three heights (or an unknown override).
double BRVValueForScreenSize(double small, double medium, double large);
// As BRVValueForScreenSize, with `mediumZoomed` on a medium screen in zoomed display mode.
double BRVValueForScreenSizeAndZoom(double small, double medium, double large, double mediumZoomed);
bool BRVIsLargeScreen();
bool BRVIsTallScreenBelowScale3();

// For tests that switch the main screen: forget the reference heights read so far.
void BRVResetScreenSizeCachesForTesting();
