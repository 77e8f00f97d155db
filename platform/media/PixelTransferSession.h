#pragma once

#include "platform/media/PixelBuffer.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vyra {

// Scales the picture of one pixel buffer into the picture of another, plane by plane (luma, then the interleaved
// chroma pairs). Extended pixels are neither read nor written. One session may serve one thread at a time.
//
// A reduction by at most 2 on both axes (a camera pyramid's levels) is libyuv's filtered scale: each destination
// pixel interpolated between the source pixels around its centre, which is within two levels of the area-weighted
// mean of the source pixels under it (libyuv rounds down) wherever the picture has no detail finer than a few
// pixels. Every other size (a stronger reduction, an enlargement) is the area-weighted mean itself, from weight
// tables the session keeps per pair of sizes: libyuv has no area filter for those ratios. The same size is libyuv's
// copy.
class PixelTransferSession {
public:
    static constexpr int kErrorNone = 0;
    static constexpr int kErrorInvalidArgument = -1;
    static constexpr int kErrorFormat = -2;
    static constexpr int kErrorLock = -3;

    static std::unique_ptr<PixelTransferSession> create();

    // 0 on success; a buffer missing, of another format, or one that cannot be locked fails and writes nothing.
    int transferImage(PixelBuffer* source, PixelBuffer* destination);

    // Whether a plane of `fromWidth` x `fromHeight` scaled to `toWidth` x `toHeight` is libyuv's copy or filtered
    // scale (for tests; the other sizes are area-averaged here).
    static bool scalesWithLibyuv(int fromWidth, int fromHeight, int toWidth, int toHeight);

private:
    struct Tap {
        int first;
        std::vector<float> weights;
    };
    static std::vector<Tap> taps(int from, int to);
    const std::vector<Tap>& cachedTaps(int from, int to);
    void averagePlane(const uint8_t* source, int sourceWidth, int sourceHeight, size_t sourceStride,
        uint8_t* destination, int destinationWidth, int destinationHeight, size_t destinationStride, int channels);

    // One table per pair of sizes: a pyramid's chained levels each keep theirs.
    std::map<std::pair<int, int>, std::vector<Tap>> m_taps;
    std::vector<float> m_rows;
    // Cb and Cr apart, before and after libyuv scales them.
    std::vector<uint8_t> m_split;
};

}
