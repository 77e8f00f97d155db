#pragma once

#include "platform/media/PixelBuffer.h"
#include "platform/media/PlaneReduction.h"

#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vyra {

// Scales the picture of one pixel buffer into the picture of another, plane by plane (luma, then the interleaved
// chroma pairs), or only the planes asked for. Extended pixels are neither read nor written. One session may serve one
// thread at a time.
//
// Each destination sample is the area-weighted mean of the source samples under it. A reduction by at most 2 on
// both axes (a camera pyramid's levels) is PlaneReduction's fixed-point filter, vectorised, within a level of that
// mean; every other size (a stronger reduction, an enlargement) is the mean itself in floating point, rounded. The
// weight tables of each pair of sizes are kept, so that a pyramid's chained levels each keep theirs. The same size
// is libyuv's copy.
class PixelTransferSession {
public:
    static constexpr int kErrorNone = 0;
    static constexpr int kErrorInvalidArgument = -1;
    static constexpr int kErrorFormat = -2;
    static constexpr int kErrorLock = -3;

    // The planes a transfer scales, as a mask: a caller that reads only chroma (the pairing-code reader) leaves the
    // luma of the destination as it was, a third of the work.
    static constexpr unsigned kPlaneLuma = 1u << 0;
    static constexpr unsigned kPlaneChroma = 1u << 1;
    static constexpr unsigned kPlanesAll = kPlaneLuma | kPlaneChroma;

    static std::unique_ptr<PixelTransferSession> create();

    // 0 on success; a buffer missing, of another format, or one that cannot be locked fails and writes nothing.
    int transferImage(PixelBuffer* source, PixelBuffer* destination)
    {
        return transferImage(source, destination, kPlanesAll);
    }
    // Only the planes in `planes`; the destination's other planes are not touched. No plane, or one the format has
    // not, is an invalid argument and writes nothing.
    int transferImage(PixelBuffer* source, PixelBuffer* destination, unsigned planes);

    enum class Method { Copy, Reduction, AreaAverage };
    // How a plane of `fromWidth` x `fromHeight` is scaled to `toWidth` x `toHeight`.
    static Method methodFor(int fromWidth, int fromHeight, int toWidth, int toHeight);

private:
    struct Tap {
        int first;
        std::vector<float> weights;
    };
    static std::vector<Tap> taps(int from, int to);
    const std::vector<Tap>& cachedTaps(int from, int to);
    void averagePlane(const uint8_t* source, int sourceWidth, int sourceHeight, size_t sourceStride,
        uint8_t* destination, int destinationWidth, int destinationHeight, size_t destinationStride, int channels);

    PlaneReduction& reductionFor(int fromWidth, int fromHeight, int toWidth, int toHeight, int channels);

    // One table per pair of sizes: a pyramid's chained levels each keep theirs.
    std::map<std::pair<int, int>, std::vector<Tap>> m_taps;
    std::map<std::array<int, 5>, std::unique_ptr<PlaneReduction>> m_reductions;
    std::vector<float> m_rows;
};

}
