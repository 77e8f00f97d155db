#pragma once

#include "platform/media/PixelBuffer.h"

#include <memory>
#include <mutex>
#include <vector>

namespace vyra {

// Scales the picture of one pixel buffer into the picture of another, plane by plane, each destination pixel the
// area-weighted mean of the source pixels under it (so a reduction does not alias). Extended pixels are neither read
// nor written. One session may serve one thread at a time; it keeps its weight tables between calls.
class PixelTransferSession {
public:
    static constexpr int kErrorNone = 0;
    static constexpr int kErrorInvalidArgument = -1;
    static constexpr int kErrorFormat = -2;
    static constexpr int kErrorLock = -3;

    static std::unique_ptr<PixelTransferSession> create();

    // 0 on success; a buffer missing, of another format, or one that cannot be locked fails and writes nothing.
    int transferImage(PixelBuffer* source, PixelBuffer* destination);

private:
    struct Tap {
        int first;
        std::vector<float> weights;
    };
    static std::vector<Tap> taps(int from, int to);
    const std::vector<Tap>& cachedTaps(int from, int to, int which);
    void scalePlane(const uint8_t* source, int sourceWidth, int sourceHeight, size_t sourceStride, uint8_t* destination,
        int destinationWidth, int destinationHeight, size_t destinationStride, int channels);

    struct TapCache {
        int from { -1 };
        int to { -1 };
        std::vector<Tap> taps;
    };
    // Horizontal and vertical tables, for luma and chroma.
    TapCache m_caches[4];
    std::vector<float> m_rows;
};

}
