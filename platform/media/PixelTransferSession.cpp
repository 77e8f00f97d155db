/*
 * Scales one locked pixel buffer into another, choosing for each requested plane between a
 * straight copy, a fixed-point reduction and a floating-point area average. The entry point checks
 * its arguments, locks both buffers, runs the planes in turn and unlocks. Weight tables and
 * reductions are built on first use and kept in maps for the session's life, while the scratch
 * rows are shared by every averaged plane, which is why two transfers must not overlap on one
 * session.
 */
#include "platform/media/PixelTransferSession.h"

#include <libyuv/planar_functions.h>

#include <algorithm>
#include <cmath>

namespace vyra {

std::unique_ptr<PixelTransferSession> PixelTransferSession::create()
{
    return std::unique_ptr<PixelTransferSession>(new PixelTransferSession);
}

// The equal-size test comes first because such a size would also pass as a reduction. Both axes
// must qualify: 1920x1080 to 960x540 is a reduction, but 1920x1080 to 900x540 is averaged, since
// 1920 exceeds 2 * 900.
PixelTransferSession::Method PixelTransferSession::methodFor(int fromWidth, int fromHeight, int toWidth, int toHeight)
{
    if (fromWidth == toWidth && fromHeight == toHeight)
        return Method::Copy;
    if (PlaneReduction::serves(fromWidth, toWidth) && PlaneReduction::serves(fromHeight, toHeight))
        return Method::Reduction;
    return Method::AreaAverage;
}

// The channel count is part of the key because it changes the byte offsets inside the tables. A
// new key yields a null pointer, which is filled here; later calls with the same sizes reuse the
// object and its row storage.
PlaneReduction& PixelTransferSession::reductionFor(
    int fromWidth, int fromHeight, int toWidth, int toHeight, int channels)
{
    auto& reduction = m_reductions[{ fromWidth, fromHeight, toWidth, toHeight, channels }];
    if (!reduction)
        reduction = std::make_unique<PlaneReduction>(fromWidth, fromHeight, toWidth, toHeight, channels);
    return *reduction;
}

std::vector<PixelTransferSession::Tap> PixelTransferSession::taps(int from, int to)
{
    // Destination pixel i covers [i, i + 1) * from / to of the source; each source pixel weighs by its overlap.
    std::vector<Tap> result(static_cast<size_t>(to));
    // Going from 5 to 2 the ratio is 2.5: pixel 0 covers [0, 2.5) with overlaps 1, 1, 0.5 and
    // weights 0.4, 0.4, 0.2; pixel 1 starts at sample 2 with 0.2, 0.4, 0.4. In an enlargement from
    // 2 to 4, each pixel lies within one sample and repeats it.
    double ratio = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        double start = i * ratio;
        double end = std::min<double>(from, (i + 1) * ratio);
        int first = std::min(from - 1, static_cast<int>(std::floor(start)));
        // The end is exclusive, hence ceil minus one; the clamps keep floating-point error from
        // naming a sample past the last or an empty range.
        int last = std::min(from - 1, std::max(first, static_cast<int>(std::ceil(end)) - 1));
        Tap& tap = result[static_cast<size_t>(i)];
        tap.first = first;
        double total = 0;
        for (int s = first; s <= last; ++s) {
            double overlap = std::min<double>(end, s + 1) - std::max<double>(start, s);
            tap.weights.push_back(static_cast<float>(std::max(0.0, overlap)));
            total += std::max(0.0, overlap);
        }
        // Without any overlap the division below would fail, so the first sample is taken whole.
        if (total <= 0) {
            tap.weights.assign(1, 1.0f);
            continue;
        }
        for (auto& w : tap.weights)
            w = static_cast<float>(w / total);
    }
    return result;
}

// The returned reference stays valid when other sizes are added, because map insertion doesn't
// move existing entries. The averaging relies on this: it holds the horizontal table while
// fetching the vertical one.
const std::vector<PixelTransferSession::Tap>& PixelTransferSession::cachedTaps(int from, int to)
{
    auto found = m_taps.find({ from, to });
    if (found == m_taps.end())
        found = m_taps.emplace(std::make_pair(from, to), taps(from, to)).first;
    return found->second;
}

void PixelTransferSession::averagePlane(const uint8_t* source, int sourceWidth, int sourceHeight, size_t sourceStride,
    uint8_t* destination, int destinationWidth, int destinationHeight, size_t destinationStride, int channels)
{
    const auto& across = cachedTaps(sourceWidth, destinationWidth);
    const auto& down = cachedTaps(sourceHeight, destinationHeight);
    // Horizontal pass into float rows (each written whole), then the vertical pass straight into the destination.
    const size_t rowLength = static_cast<size_t>(destinationWidth) * channels;
    // Holds every source row at destination width, so the vertical pass can reach any row its taps
    // name; the storage is kept between calls.
    m_rows.resize(rowLength * sourceHeight);
    for (int y = 0; y < sourceHeight; ++y) {
        const uint8_t* in = source + static_cast<size_t>(y) * sourceStride;
        float* out = m_rows.data() + static_cast<size_t>(y) * rowLength;
        for (int x = 0; x < destinationWidth; ++x) {
            const Tap& tap = across[static_cast<size_t>(x)];
            for (int c = 0; c < channels; ++c) {
                float sum = 0;
                for (size_t k = 0; k < tap.weights.size(); ++k)
                    sum += tap.weights[k] * in[(static_cast<size_t>(tap.first) + k) * channels + c];
                out[static_cast<size_t>(x) * channels + c] = sum;
            }
        }
    }
    for (int y = 0; y < destinationHeight; ++y) {
        const Tap& tap = down[static_cast<size_t>(y)];
        uint8_t* out = destination + static_cast<size_t>(y) * destinationStride;
        for (size_t i = 0; i < rowLength; ++i) {
            float sum = 0;
            for (size_t k = 0; k < tap.weights.size(); ++k)
                sum += tap.weights[k] * m_rows[(static_cast<size_t>(tap.first) + k) * rowLength + i];
            // Adding a half makes the truncating cast round to nearest, so 127.5 gives 128; the
            // clamp catches sums that float error pushes beyond the byte range.
            out[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(sum + 0.5f), 0, 255));
        }
    }
}

int PixelTransferSession::transferImage(PixelBuffer* source, PixelBuffer* destination, unsigned planes)
{
    if (!source || !destination || planes == 0 || (planes & ~kPlanesAll) != 0)
        return kErrorInvalidArgument;
    if (source->pixelFormat() != PixelBuffer::kFormat420f || destination->pixelFormat() != PixelBuffer::kFormat420f)
        return kErrorFormat;
    if (source->lockBaseAddress(PixelBuffer::kLockReadOnly) != 0)
        return kErrorLock;
    if (destination->lockBaseAddress(0) != 0) {
        // The source is already locked here, so it must be released to keep its count balanced.
        source->unlockBaseAddress(PixelBuffer::kLockReadOnly);
        return kErrorLock;
    }
    for (size_t plane = 0; plane < source->planeCount(); ++plane) {
        if (!(planes & (plane == 0 ? kPlaneLuma : kPlaneChroma)))
            continue;
        const uint8_t* from = source->planeBaseAddress(plane);
        uint8_t* to = destination->planeBaseAddress(plane);
        const int fromWidth = source->planeWidth(plane);
        const int fromHeight = source->planeHeight(plane);
        const int toWidth = destination->planeWidth(plane);
        const int toHeight = destination->planeHeight(plane);
        const auto fromStride = static_cast<int>(source->planeBytesPerRow(plane));
        const auto toStride = static_cast<int>(destination->planeBytesPerRow(plane));
        const int channels = PixelBuffer::planeBytesPerPixel(plane);
        switch (methodFor(fromWidth, fromHeight, toWidth, toHeight)) {
        case Method::Copy:
            // The copy width is in bytes, so chroma pairs count double.
            libyuv::CopyPlane(from, fromStride, to, toStride, fromWidth * channels, fromHeight);
            break;
        case Method::Reduction:
            reductionFor(fromWidth, fromHeight, toWidth, toHeight, channels)
                .run(from, static_cast<size_t>(fromStride), to, static_cast<size_t>(toStride));
            break;
        case Method::AreaAverage:
            averagePlane(from, fromWidth, fromHeight, static_cast<size_t>(fromStride), to, toWidth, toHeight,
                static_cast<size_t>(toStride), channels);
            break;
        }
    }
    destination->unlockBaseAddress(0);
    source->unlockBaseAddress(PixelBuffer::kLockReadOnly);
    return kErrorNone;
}

}
