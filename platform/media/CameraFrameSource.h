#pragma once

#include "platform/media/PixelBuffer.h"

#include <memory>
#include <utility>

namespace vyra {

// What a camera device films: the simulated scene in front of the lens, or a recording played in. Called on the
// capture session's own queue, one frame at a time.
class CameraFrameSource {
public:
    virtual ~CameraFrameSource() = default;

    // The luma size of the frames it delivers when the session asks for `width` x `height` (a recording keeps its
    // own).
    virtual std::pair<int, int> frameSizeForRequestedSize(int width, int height) const { return { width, height }; }
    // The picture of an exposure starting at `seconds` on the platform clock, in that size; none when the source
    // has nothing to deliver.
    virtual PixelBufferPtr frameAt(double seconds, int width, int height) = 0;
};

using CameraFrameSourcePtr = std::shared_ptr<CameraFrameSource>;

}
