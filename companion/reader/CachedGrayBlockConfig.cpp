/*
 * Holds a frame at up to four scales and hands out views of the scale that each block geometry
 * asks for. After Initialize, AddBlockSize records a geometry and marks its level active, and
 * SetInput takes a frame and runs BuildLevel for the active levels; the two may come in either
 * order. Level 0 is the caller's frame itself, levels 1 and 2 shrink it by 2 and 3, and level 3
 * halves level 1. GetDetectWindow and GetBlockSource then only look up the stored planes.
 */
#include "companion/reader/CachedGrayBlockConfig.h"

#include "companion/reader/ReaderResult.h"
#include "companion/reader/SignalKernels.h"

#include <algorithm>
#include <new>

CachedGrayBlockConfig::CachedGrayBlockConfig(
    uint16_t width, uint16_t height, uint32_t inputStride, uint32_t inputBytesPerPixel)
    : m_width(width)
    , m_height(height)
    , m_inputStride(inputStride)
    , m_inputBytesPerPixel(inputBytesPerPixel)
{
}

CachedGrayBlockConfig::~CachedGrayBlockConfig() = default;

int CachedGrayBlockConfig::SetInput(const uint8_t* frame)
{
    if (!frame)
        return kReaderNullPointer;
    if (!m_initialised)
        return kReaderNotInitialised;
    // The frame is not copied. Level 0 points into it, so it must stay readable until another
    // frame replaces it.
    m_input = frame;
    for (uint32_t i = 0; i < kLevels; ++i) {
        if (!m_levels[i].active)
            continue;
        BuildLevel(i);
        // Polled after each level, so after a cancel the later active levels still hold what they
        // had before.
        if (int cancelled = PollCancelHook(m_cancelHook))
            return cancelled;
    }
    return kReaderSuccess;
}

int CachedGrayBlockConfig::AddBlockSize(uint8_t scale, uint16_t centreX, uint16_t centreY)
{
    if (!scale)
        return kReaderBadArgument;
    if (!m_initialised)
        return kReaderNotInitialised;
    // The centre is in the coordinates of the scaled level, so it is multiplied back to frame
    // pixels. For a frame 640 wide at scale 4, centreX 159 gives 636 and passes, while 160 gives
    // 640 and is refused.
    if (static_cast<uint32_t>(scale) * centreX >= m_width || static_cast<uint32_t>(scale) * centreY >= m_height)
        return kReaderBadArgument;
    uint8_t index = LevelIndexForScale(scale);
    m_levels[index].active = true;
    // Without a frame there is nothing to build from, and the active mark is enough for SetInput
    // to build the level later. A level that already has a buffer is shared with the earlier
    // geometry.
    if (m_input && !m_levels[index].buffer) {
        if (int result = BuildLevel(index))
            return result;
    }
    if (!appendGeometry({ scale, centreX, centreY }))
        return kReaderRecordNotStored;
    return kReaderSuccess;
}

uint8_t CachedGrayBlockConfig::LevelIndexForScale(uint8_t scale) const
{
    // Scales 1 to 4 use levels 0 to 3; scale 0 and anything above 4 fall back to level 0.
    static constexpr uint8_t table[5] = { 0, 0, 1, 2, 3 };
    return scale <= 4 ? table[scale] : 0;
}

bool CachedGrayBlockConfig::prepareLevel(uint32_t index, uint32_t height, uint32_t width)
{
    PyramidLevel& level = m_levels[index];
    // The plane is allocated once and written over for later frames, so its sizes stay as first
    // set.
    if (level.buffer)
        return true;
    // Taken from level 0, which must therefore be built before any other level is prepared.
    level.bytesPerPixel = m_levels[0].bytesPerPixel;
    level.height = height;
    level.width = width;
    level.paddedHeight = height + 2u * m_margin;
    level.paddedWidth = width + 2u * m_margin;
    level.stride = level.paddedWidth * level.bytesPerPixel;
    size_t bytes = static_cast<size_t>(level.paddedHeight) * level.stride;
    // Zero-filled, so the margin and any pixels the shrinking step does not write read as 0. At
    // least one byte is requested, so an empty plane still gets a buffer and counts as prepared.
    level.storage.reset(new (std::nothrow) uint8_t[std::max<size_t>(bytes, 1)]());
    if (!level.storage)
        return false;
    level.buffer = level.storage.get();
    // buffer is the corner of the padded plane; origin skips the margin rows and pixels and is
    // where the image itself starts.
    level.origin = level.buffer + m_margin * level.stride + m_margin * level.bytesPerPixel;
    return true;
}

int CachedGrayBlockConfig::buildLevelRefusal(uint32_t index) const
{
    if (!m_initialised)
        return kReaderNotInitialised;
    if (!m_input)
        return kReaderNullPointer;
    if (index >= kLevels)
        return kReaderBadArgument;
    return kReaderSuccess;
}

int CachedGrayBlockConfig::BuildLevel(uint32_t index)
{
    // The tests of this form rely on success being zero: any other result is passed straight back.
    if (int refusal = buildLevelRefusal(index))
        return refusal;

    PyramidLevel& level0 = m_levels[0];
    if (index == 0) {
        // The input itself; nothing is allocated.
        level0.origin = level0.buffer = const_cast<uint8_t*>(m_input);
        // No margin surrounds the caller's frame, so padded and plain sizes agree and the margin
        // computed by the getters is 0.
        level0.height = level0.paddedHeight = m_height;
        level0.width = level0.paddedWidth = m_width;
        level0.stride = m_inputStride;
        level0.bytesPerPixel = m_inputBytesPerPixel;
        return kReaderSuccess;
    }
    // SetInput skips level 0 when no geometry uses it, so it is pointed at the current frame here
    // before anything is shrunk from it.
    if (!level0.buffer || level0.buffer != m_input)
        BuildLevel(0);
    PyramidLevel& level = m_levels[index];
    bool packed = level0.bytesPerPixel == 2;
    const SignalKernelSet& kernels = SignalKernelSet::active();
    uint32_t w = m_width;
    uint32_t h = m_height;
    switch (index) {
    case 1:
        if (!prepareLevel(1, h / 2, w / 2))
            return kReaderRecordNotStored;
        // w / 32 is the level's width, w / 2, in units of 16 pixels: 20 for a frame 640 wide.
        // Level 3 is w / 4 wide, hence w / 64 there.
        if (packed)
            kernels.downsample2x2YUV(level0.origin, level0.stride, level.origin, level.stride, level.height, w / 32);
        else
            kernels.downsample2x2(level0.origin, level0.stride, level.origin, level.stride, level.height, w / 32);
        return kReaderSuccess;
    case 2: {
        if (!prepareLevel(2, h / 3, w / 3))
            return kReaderRecordNotStored;
        if (packed) {
            // Rounds the width down to a multiple of 8, matching the width / 8 passed to the
            // kernel below. A frame 640 wide gives 213, of which 208 pixels are written.
            uint32_t outputs = level.width & 0x7FFF8;
            for (uint32_t y = 0; y < level.height; ++y) {
                uint8_t* out = level.origin + y * level.stride;
                for (uint32_t x = 0; x < outputs; ++x) {
                    uint32_t sum = 0;
                    // Adds up the second byte of each pixel pair over a 3 by 3 block; the first
                    // byte of each output pair is left alone.
                    for (uint32_t dy = 0; dy < 3; ++dy)
                        for (uint32_t dx = 0; dx < 3; ++dx)
                            sum += level0.origin[(3 * y + dy) * level0.stride + 2 * (3 * x + dx) + 1];
                    // 7282 / 65536 is just over one ninth, so this divides by 9 without a
                    // division. Nine bytes of 255 sum to 2295 and give exactly 255, where 7281
                    // would give 254.
                    out[2 * x + 1] = static_cast<uint8_t>((sum * 7282) >> 16);
                }
            }
            return kReaderSuccess;
        }
        // Done in bands of 100 rows so that a cancel is noticed partway. A frame 480 high has 160
        // output rows, done as 100 and then 60, with the source moving three rows for each output
        // row.
        for (uint32_t band = 0; band < level.height; band += 100) {
            uint32_t rows = std::min<uint32_t>(100, level.height - band);
            kernels.downsample3x3(level0.origin + 3 * band * level0.stride, level0.stride,
                level.origin + band * level.stride, level.stride, rows, level.width / 8);
            if (int cancelled = PollCancelHook(m_cancelHook))
                return cancelled;
        }
        return kReaderSuccess;
    }
    case 3: {
        // Halving level 1 once more gives a quarter of the frame's width and height.
        PyramidLevel& level1 = m_levels[1];
        if (!level1.buffer) {
            if (int result = BuildLevel(1))
                return result;
        }
        if (!prepareLevel(3, h / 4, w / 4))
            return kReaderRecordNotStored;
        if (packed)
            kernels.downsample2x2YUV(level1.origin, level1.stride, level.origin, level.stride, level.height, w / 64);
        else
            kernels.downsample2x2(level1.origin, level1.stride, level.origin, level.stride, level.height, w / 64);
        return kReaderSuccess;
    }
    default:
        return kReaderBadArgument;
    }
}

int CachedGrayBlockConfig::GetDetectWindow(
    uint32_t index, const uint8_t** window, int16_t* stride, int32_t* bytesPerPixel)
{
    if (!m_initialised)
        return kReaderNotInitialised;
    if (!window || !stride || !bytesPerPixel)
        return kReaderNullPointer;
    const BlockGeometry* geometry = GetGeometry(index);
    if (!geometry)
        return kReaderBadArgument;
    const PyramidLevel& level = m_levels[LevelIndexForScale(geometry->scale)];
    if (!level.buffer)
        return kReaderNullPointer;
    // Worked out from the level and not from m_margin, because level 0 has no padding.
    int64_t margin = (level.paddedWidth - level.width) / 2;
    // Signed 64-bit, so a window reaching past the left or top edge shows as negative instead of
    // wrapping. With the 128-pixel window and no margin, centreX 80 gives 16, while 50 gives -14
    // and is refused.
    int64_t left = geometry->centreX + margin - kWindowSize / 2;
    int64_t top = geometry->centreY + margin - kWindowSize / 2;
    // The window must lie wholly inside the level: a small plane or an off-centre geometry is refused.
    if (left < 0 || top < 0 || left + kWindowSize > level.paddedWidth || top + kWindowSize > level.paddedHeight)
        return kReaderBadArgument;
    *window = level.buffer + top * level.stride + left * level.bytesPerPixel;
    *stride = static_cast<int16_t>(level.stride);
    *bytesPerPixel = static_cast<int32_t>(level.bytesPerPixel);
    return kReaderSuccess;
}

int CachedGrayBlockConfig::GetBlockSource(uint32_t index, const uint8_t** base, int32_t* height, int32_t* width,
    int32_t* centreX, int32_t* centreY, int32_t* bytesPerPixel)
{
    if (!m_initialised)
        return kReaderNotInitialised;
    if (!base || !height || !width || !centreX || !centreY || !bytesPerPixel)
        return kReaderNullPointer;
    const BlockGeometry* geometry = GetGeometry(index);
    if (!geometry)
        return kReaderBadArgument;
    const PyramidLevel& level = m_levels[LevelIndexForScale(geometry->scale)];
    // The caller gets the whole padded plane from its corner, so the centre has to be moved by the
    // margin to stay on the same pixel.
    int32_t margin = static_cast<int32_t>(level.paddedWidth - level.width) / 2;
    *base = level.buffer;
    *height = static_cast<int32_t>(level.paddedHeight);
    *width = static_cast<int32_t>(level.paddedWidth);
    *centreX = geometry->centreX + margin;
    *centreY = geometry->centreY + margin;
    *bytesPerPixel = static_cast<int32_t>(level.bytesPerPixel);
    return kReaderSuccess;
}
