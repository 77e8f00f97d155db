#pragma once

#include "companion/reader/BlockConfigBase.h"

#include <cstdint>
#include <memory>

// One image of the pyramid (index 0..3 for scale 1..4).
struct PyramidLevel {
    bool active { false };
    uint8_t* origin { nullptr };
    uint8_t* buffer { nullptr };
    uint32_t paddedHeight { 0 };
    uint32_t paddedWidth { 0 };
    uint32_t height { 0 };
    uint32_t width { 0 };
    uint32_t stride { 0 };
    uint32_t bytesPerPixel { 1 };
    std::unique_ptr<uint8_t[]> storage;
};

// A cached pyramid of 8-bit images built from a gray (or packed 4:2:2) frame, with unwarped views.
class CachedGrayBlockConfig : public BlockConfigBase {
public:
    static constexpr int32_t kLevels = 4;
    static constexpr int32_t kWindowSize = 128;

    CachedGrayBlockConfig(uint16_t width, uint16_t height, uint32_t inputStride, uint32_t inputBytesPerPixel);
    ~CachedGrayBlockConfig() override;

    int GetDetectWindow(uint32_t index, const uint8_t** window, int16_t* stride, int32_t* bytesPerPixel) override;
    int GetBlockSource(uint32_t index, const uint8_t** base, int32_t* height, int32_t* width, int32_t* centreX,
        int32_t* centreY, int32_t* bytesPerPixel) override;

    // Stores the frame and rebuilds every active level from it.
    virtual int SetInput(const uint8_t* frame);
    virtual int AddBlockSize(uint8_t scale, uint16_t centreX, uint16_t centreY);
    virtual uint8_t LevelIndexForScale(uint8_t scale) const;
    virtual int BuildLevel(uint32_t level);

    const PyramidLevel& level(uint32_t index) const { return m_levels[index]; }

protected:
    // Allocates a zeroed buffer for a level of the given size, the first time only.
    bool prepareLevel(uint32_t index, uint32_t height, uint32_t width);
    // Why BuildLevel cannot build the level now (not initialised, no frame, no such level), or kReaderSuccess.
    int buildLevelRefusal(uint32_t index) const;

    bool m_ownsLevel0Buffer { false };
    uint16_t m_margin { 0 };
    PyramidLevel m_levels[kLevels];
    const uint8_t* m_input { nullptr };
    uint16_t m_width;
    uint16_t m_height;
    uint32_t m_inputStride;
    uint32_t m_inputBytesPerPixel;
};
