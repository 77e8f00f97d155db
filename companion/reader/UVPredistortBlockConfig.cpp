/*
 * Adds tilt-corrected views to the chroma pyramid. AddPredistortion turns a hypothesis into two
 * homographies, one for the detection window and one for the block source, and stores them in
 * parallel lists. The two getters check their arguments, then have warp render the geometry's
 * level into the work buffer, or take the base class's view when there is neither tilt nor
 * rotation. Initialize must run before the getters, as it allocates that buffer.
 */
#include "companion/reader/UVPredistortBlockConfig.h"

#include "companion/reader/ReaderResult.h"
#include "companion/reader/WarpKernels.h"

#include <cstring>
#include <new>

UVPredistortBlockConfig::UVPredistortBlockConfig(uint16_t width, uint16_t height, uint32_t inputStride)
    : UVBlockConfig(width, height, inputStride)
{
}

UVPredistortBlockConfig::~UVPredistortBlockConfig() = default;

int UVPredistortBlockConfig::Initialize()
{
    if (int result = UVBlockConfig::Initialize())
        return result;
    // Zeroed: a view that no warp writes must not show stale or uninitialised memory.
    if (!m_workBuffer)
        m_workBuffer.reset(new (std::nothrow) uint8_t[kSourceSize * kSourceSize]());
    // A failed allocation is not reported here: the buffer stays null and both getters then return
    // kReaderNotInitialised.
    return kReaderSuccess;
}

int UVPredistortBlockConfig::AddPredistortion(
    uint8_t scale, uint16_t centreX, uint16_t centreY, float focal, float tiltDegrees, float rotationDegrees)
{
    if (!scale)
        return kReaderBadArgument;
    PredistortionHypothesis hypothesis { focal, tiltDegrees, rotationDegrees };
    BlockGeometry geometry { scale, centreX, centreY };
    // The homographies are computed for the size of the reduced level, not of the full image. The
    // check above keeps a zero scale out of these divisions.
    int32_t levelWidth = m_width / scale;
    int32_t levelHeight = m_height / scale;
    auto window = ComputePredistortionHomography(geometry, hypothesis, kWindowSize, levelWidth, levelHeight);
    auto source = ComputePredistortionHomography(geometry, hypothesis, kSourceSize, levelWidth, levelHeight);
    if (!window || !source)
        return kReaderBadArgument;
    // Nothing is stored until both homographies exist and the geometry is accepted, because a
    // refused geometry with a stored hypothesis would shift the lists against the geometry
    // indices.
    if (int result = AddBlockSize(scale, centreX, centreY))
        return result;
    m_hypotheses.append(hypothesis);
    m_windowHomographies.append(*window);
    m_sourceHomographies.append(*source);
    return kReaderSuccess;
}

bool UVPredistortBlockConfig::warp(uint32_t index, const GrowableArray<HomographyQ20>& homographies, int32_t size)
{
    const PredistortionHypothesis& hypothesis = m_hypotheses[index < m_hypotheses.count() ? index : 0];
    // The focal length plays no part in this test: without tilt and rotation there is nothing to
    // straighten.
    if (hypothesis.tiltDegrees == 0 && hypothesis.rotationDegrees == 0)
        return false;
    const HomographyQ20& homography = homographies[index < homographies.count() ? index : 0];
    const BlockGeometry* geometry = GetGeometry(index);
    const PyramidLevel& level = m_levels[LevelIndexForScale(geometry->scale)];
    uint8_t* out = m_workBuffer.get();
    const int32_t* h = homography.h;
    // The tile count per side drops any remainder, so size should be a multiple of 16; 480 gives
    // 30. It must also not exceed kSourceSize, for which the work buffer is allocated.
    int32_t tiles = size / 16;
    bool canWarp = level.buffer && level.stride >= level.paddedWidth && (!h[6] || !h[7]);
    if (!canWarp) {
        // Neither tile warp applies: an empty view, so that nothing is detected in it.
        std::memset(out, 0, static_cast<size_t>(size) * size);
        return true;
    }
    auto height = static_cast<int32_t>(level.paddedHeight);
    auto width = static_cast<int32_t>(level.paddedWidth);
    auto stride = static_cast<int32_t>(level.stride);
    // The Y form also takes the case where both terms are zero. In the other branch canWarp has
    // already ensured that h[7] is zero.
    if (!h[6])
        WarpProjectiveTilesY(level.buffer, stride, height, width, out, size, h, tiles, tiles, WarpOps::standard());
    else
        WarpProjectiveTilesX(level.buffer, stride, height, width, out, size, h, tiles, tiles, WarpOps::standard());
    return true;
}

int UVPredistortBlockConfig::GetDetectWindow(
    uint32_t index, const uint8_t** window, int16_t* stride, int32_t* bytesPerPixel)
{
    if (!window || !stride || !bytesPerPixel)
        return kReaderNullPointer;
    if (index >= GetGeometryCount())
        return kReaderBadArgument;
    if (!m_initialised || !m_workBuffer)
        return kReaderNotInitialised;
    // The view is rendered anew on each call and nothing records which geometry the buffer holds.
    if (!warp(index, m_windowHomographies, kWindowSize))
        return CachedGrayBlockConfig::GetDetectWindow(0, window, stride, bytesPerPixel);
    *window = m_workBuffer.get();
    *stride = kWindowSize;
    *bytesPerPixel = 1;
    return kReaderSuccess;
}

int UVPredistortBlockConfig::GetBlockSource(uint32_t index, const uint8_t** base, int32_t* height, int32_t* width,
    int32_t* centreX, int32_t* centreY, int32_t* bytesPerPixel)
{
    if (!m_initialised)
        return kReaderNotInitialised;
    if (!base || !height || !width || !centreX || !centreY || !bytesPerPixel)
        return kReaderNullPointer;
    if (index >= GetGeometryCount())
        return kReaderBadArgument;
    if (!m_workBuffer)
        return kReaderNotInitialised;
    // After a warp the reported centre is the middle of the output image, (240, 240), not the
    // centre given to AddPredistortion.
    if (!warp(index, m_sourceHomographies, kSourceSize))
        return CachedGrayBlockConfig::GetBlockSource(0, base, height, width, centreX, centreY, bytesPerPixel);
    *base = m_workBuffer.get();
    *height = kSourceSize;
    *width = kSourceSize;
    *centreX = kSourceSize / 2;
    *centreY = kSourceSize / 2;
    *bytesPerPixel = 1;
    return kReaderSuccess;
}
