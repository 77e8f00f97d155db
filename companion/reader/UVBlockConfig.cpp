/*
 * Builds pyramid levels on request, each conversion reading the interleaved chroma input rather
 * than another level. BuildLevel first lets buildLevelRefusal turn the request down, then sizes
 * the level and runs the active kernel set's converter for that reduction. The swap flag is read
 * at that moment and exchanges only the coefficients, so it must be set before a level is built.
 */
#include "companion/reader/UVBlockConfig.h"

#include "companion/reader/ReaderResult.h"
#include "companion/reader/SignalKernels.h"

UVBlockConfig::UVBlockConfig(uint16_t width, uint16_t height, uint32_t inputStride)
    : CachedGrayBlockConfig(width, height, inputStride ? inputStride : 2u * width, 1)
{
}

int UVBlockConfig::BuildLevel(uint32_t index)
{
    if (int refusal = buildLevelRefusal(index))
        return refusal;

    int16_t cU = m_swapUV ? m_coefficientV : m_coefficientU;
    int16_t cV = m_swapUV ? m_coefficientU : m_coefficientV;
    auto offset = static_cast<int16_t>(m_signalOffset);
    uint32_t w = m_width;
    uint32_t h = m_height;
    PyramidLevel& level = m_levels[index];
    const SignalKernelSet& kernels = SignalKernelSet::active();
    int32_t stride = static_cast<int32_t>(m_inputStride);
    switch (index) {
    case 0:
        // The input has two bytes per pair, so level 0 cannot simply point at it and needs a
        // buffer of its own.
        m_ownsLevel0Buffer = true;
        if (!prepareLevel(0, h, w))
            return kReaderRecordNotStored;
        kernels.convert1x1(m_input, stride, level.origin, level.stride, level.height, w / 16, cU, cV, offset);
        return kReaderSuccess;
    case 1:
        if (!prepareLevel(1, h / 2, 8 * (w / 16)))
            return kReaderRecordNotStored;
        kernels.convert2x2(
            m_input, stride, level.origin, level.stride, level.height, level.width / 8, cU / 4, cV / 4, offset);
        return kReaderSuccess;
    case 2:
        // The width is rounded down to a multiple of 8 because the kernel is given a count of
        // 8-pixel groups: 100 / 3 = 33 becomes 32.
        if (!prepareLevel(2, h / 3, (w / 3) & ~7u))
            return kReaderRecordNotStored;
        kernels.convert3x3(
            m_input, stride, level.origin, level.stride, level.height, level.width / 8, cU / 9, cV / 9, offset);
        return kReaderSuccess;
    default:
        if (!prepareLevel(3, h / 4, (w / 4) & ~7u))
            return kReaderRecordNotStored;
        kernels.convert4x4(m_input, stride, level.origin, level.stride, level.height, level.width / 8, cU, cV, offset);
        return kReaderSuccess;
    }
}
