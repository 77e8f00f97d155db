#pragma once

// The chroma plane the reader targets feed: the input's bytes repeated over it, so inputs of any length make a
// whole frame, and seeds made by the camera model looking at the watch's code.
#include "platform/media/CameraModel.h"
#include "platform/watch/PairingCodeRenderer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vyra::fuzz {

inline constexpr uint32_t kPlaneWidth = 176;
inline constexpr uint32_t kPlaneHeight = 160;
inline constexpr uint32_t kPlaneBytesPerRow = 2 * kPlaneWidth;
inline constexpr size_t kPlaneBytes = size_t(kPlaneHeight) * kPlaneBytesPerRow;

// Plane `index` of the input: its bytes from index * planeBytes on, repeated to fill the plane.
inline std::vector<uint8_t> planeOf(const uint8_t* data, size_t size, size_t index, size_t planeBytes = kPlaneBytes)
{
    std::vector<uint8_t> plane(planeBytes);
    size_t start = std::min(size - 1, index * planeBytes);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = data[start + i % (size - start)];
    return plane;
}

// Planes of the camera looking at a code of this payload: straight, shifted and tilted.
inline std::vector<std::string> cameraSeeds(const std::vector<uint8_t>& payload, int frames)
{
    auto renderer = PairingCodeRenderer::forPayload(payload);
    if (!renderer.ok())
        return {};
    std::vector<std::string> result;
    CameraSettings settings;
    settings.width = int(kPlaneWidth);
    settings.height = int(kPlaneHeight);
    settings.chipScale = 0.8;
    settings.supersampling = 2;
    settings.framesPerSecond = 10;
    CameraModel camera(settings);
    for (int i = 0; i < frames; ++i) {
        auto plane = camera.captureFrame(*renderer, i);
        result.emplace_back(plane.begin(), plane.end());
    }
    return result;
}

}
