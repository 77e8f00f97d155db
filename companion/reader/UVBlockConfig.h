#pragma once

#include "companion/reader/CachedGrayBlockConfig.h"

// A pyramid built from interleaved Cb/Cr samples: each level converts the chroma pair to one signal byte (its
// projection on the code's chroma axis) while it downsamples.
class UVBlockConfig : public CachedGrayBlockConfig {
public:
    static constexpr int16_t kCoefficientU = 19631;
    static constexpr int16_t kCoefficientV = 29009;
    static constexpr int32_t kSignalOffset = -62;

    // `width` in Cb/Cr pairs; `inputStride` in bytes (0 means 2 * width).
    UVBlockConfig(uint16_t width, uint16_t height, uint32_t inputStride);

    int BuildLevel(uint32_t level) override;

    int16_t coefficientU() const { return m_coefficientU; }
    int16_t coefficientV() const { return m_coefficientV; }
    void setSwapUV(bool swap) { m_swapUV = swap; }

protected:
    int16_t m_coefficientU { kCoefficientU };
    int16_t m_coefficientV { kCoefficientV };
    int32_t m_signalOffset { kSignalOffset };
    uint32_t m_swapUV { 0 };
};
