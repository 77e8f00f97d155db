#pragma once

#include "companion/reader/GrowableArray.h"
#include "companion/reader/HomographyQ20.h"
#include "companion/reader/PredistortionHypothesis.h"
#include "companion/reader/UVBlockConfig.h"

#include <memory>

// The chroma pyramid with a perspective hypothesis per geometry: its views are warped so that a code seen under
// that tilt appears square. The detection window and the block source share one work buffer, so a window is no
// longer valid once a source has been taken, and the reverse.
class UVPredistortBlockConfig : public UVBlockConfig {
public:
    static constexpr int32_t kSourceSize = 480;

    UVPredistortBlockConfig(uint16_t width, uint16_t height, uint32_t inputStride);
    ~UVPredistortBlockConfig() override;

    int Initialize() override;
    int GetDetectWindow(uint32_t index, const uint8_t** window, int16_t* stride, int32_t* bytesPerPixel) override;
    int GetBlockSource(uint32_t index, const uint8_t** base, int32_t* height, int32_t* width, int32_t* centreX,
        int32_t* centreY, int32_t* bytesPerPixel) override;

    // A geometry with its hypothesis and the homographies of its two views.
    virtual int AddPredistortion(
        uint8_t scale, uint16_t centreX, uint16_t centreY, float focal, float tiltDegrees, float rotationDegrees);

    uint32_t hypothesisCount() const { return m_hypotheses.count(); }
    const PredistortionHypothesis& hypothesis(uint32_t index) const { return m_hypotheses[index]; }
    const HomographyQ20& windowHomography(uint32_t index) const { return m_windowHomographies[index]; }
    const HomographyQ20& sourceHomography(uint32_t index) const { return m_sourceHomographies[index]; }

private:
    // Warps the geometry's level into the work buffer as a size x size image; false when no hypothesis applies
    // (the caller then takes the plain view).
    bool warp(uint32_t index, const GrowableArray<HomographyQ20>&, int32_t size);

    GrowableArray<PredistortionHypothesis> m_hypotheses;
    GrowableArray<HomographyQ20> m_windowHomographies;
    GrowableArray<HomographyQ20> m_sourceHomographies;
    std::unique_ptr<uint8_t[]> m_workBuffer;
};
