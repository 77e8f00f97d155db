/*
 * Sorts the main screen into one of three classes by its reference height and picks layout metrics
 * for that class. A non-zero override is consulted first and bypasses the screen; otherwise the
 * height comes from a cache filled on first use. The two yes/no checks at the end read the screen
 * directly and ignore override and caches.
 */
#include "companion/app/BRVScreenSize.h"

#include "platform/ui/Screen.h"

#include <atomic>

namespace {

std::atomic<uint64_t> s_screenSizeOverride { BRVScreenSizeAutomatic };

// Each reader keeps its own copy of the reference height; a reading of 0 is tried again next time.
double cachedReferenceHeight(std::atomic<double>& cache)
{
    double height = cache.load();
    if (height == 0) {
        height = vyra::Screen::mainScreen().referenceHeight();
        cache.store(height);
    }
    return height;
}

std::atomic<double> s_valueReaderHeight { 0 };
std::atomic<double> s_currentSizeReaderHeight { 0 };

uint64_t screenSizeForHeight(double height)
{
    // Heights must match exactly: 667 is medium, while 812 falls through to
    // BRVScreenSizeAutomatic, for which pick returns 0.
    if (height == 736)
        return BRVScreenSizeLarge;
    if (height == 667)
        return BRVScreenSizeMedium;
    if (height == 568)
        return BRVScreenSizeSmall;
    return BRVScreenSizeAutomatic;
}

double pick(uint64_t size, double small, double medium, double large)
{
    switch (size) {
    case BRVScreenSizeSmall:
        return small;
    case BRVScreenSizeMedium:
        return medium;
    case BRVScreenSizeLarge:
        return large;
    default:
        return 0;
    }
}

}

void BRVSetScreenSizeOverride(uint64_t size)
{
    s_screenSizeOverride.store(size);
}

uint64_t BRVCurrentScreenSize()
{
    if (uint64_t size = s_screenSizeOverride.load())
        return size;
    return screenSizeForHeight(cachedReferenceHeight(s_currentSizeReaderHeight));
}

double BRVValueForScreenSize(double small, double medium, double large)
{
    if (uint64_t size = s_screenSizeOverride.load())
        return pick(size, small, medium, large);
    return pick(screenSizeForHeight(cachedReferenceHeight(s_valueReaderHeight)), small, medium, large);
}

double BRVValueForScreenSizeAndZoom(double small, double medium, double large, double mediumZoomed)
{
    auto& screen = vyra::Screen::mainScreen();
    // A native scale below the render scale marks zoomed mode. Only the medium value is swapped:
    // with (10, 12, 14, 11) a zoomed 667 screen gets 11, a 568 one still 10.
    double m = screen.nativeScale() < screen.scale() ? mediumZoomed : medium;
    return BRVValueForScreenSize(small, m, large);
}

bool BRVIsLargeScreen()
{
    return vyra::Screen::mainScreen().referenceHeight() == 736;
}

bool BRVIsTallScreenBelowScale3()
{
    auto& screen = vyra::Screen::mainScreen();
    // The comparison is strict, so a height of exactly 568 does not count as tall.
    return screen.scale() < 3 && screen.bounds().height() > 568;
}

void BRVResetScreenSizeCachesForTesting()
{
    s_valueReaderHeight.store(0);
    s_currentSizeReaderHeight.store(0);
}
