#pragma once

#include "companion/reader/BlockPose.h"
#include "companion/reader/CancelHook.h"
#include "companion/reader/IProvideReadStats.h"

#include <cstdint>
#include <memory>

// Decides whether the code is in one 128x128 window and estimates its rotation and scale, in the frequency domain:
// sign image, spectrum, contrast filter, log-polar map, matched filter, ten peaks, and a correlation of the
// spectrum with the template at each peak.
class DetectStage : public IProvideReadStats {
public:
    static constexpr int32_t kWindow = 128;
    static constexpr int32_t kSpectrumRows = 65;
    static constexpr int32_t kCandidates = 10;

    struct Peak {
        uint16_t peakValue { 0 };
        int32_t anglePos { 0 }; // eighths of an angle column, 0..1279
        int32_t radiusPos { 0 }; // eighths of a log-radius row
    };

    DetectStage(uint16_t filterFirstRow = 0, uint16_t filterRows = 104, uint16_t logPolarFirstRow = 0,
        uint16_t logPolarRows = 104);
    ~DetectStage() override;

    DetectStage(const DetectStage&) = delete;
    DetectStage& operator=(const DetectStage&) = delete;

    // Fills the pose's matrices, scale and angle; kReaderSuccess, or kReaderCancelled when the hook
    // cancels.
    int Detect(const uint8_t* window, uint16_t stride, const int32_t* bytesPerPixel, BlockPose*, const CancelHook*);

    int32_t score() const { return m_score; }
    // 65 rows of 128 (real, imaginary) pairs, horizontal frequency u at column u + 64.
    const int16_t* spectrum() const { return m_spectrum.get(); }
    const uint16_t* magnitude() const { return m_magnitude.get(); }
    const uint8_t* logPolar() const { return m_logPolar.get(); }
    const Peak* peaks() const { return m_peaks; }
    const int32_t* candidateScores() const { return m_candidateScores; }

    // The matrix (K, -C, C, K), Q20, of a peak position.
    static void CandidateMatrix(int32_t anglePos, int32_t radiusPos, int32_t* matrix);
    // Ten peaks of a matched-filter output of `rows` + 1 rows of 160 (the last row zero); `map` is modified.
    static void FindPeaks(uint16_t* map, int32_t rows, Peak* peaks);

private:
    bool allocate();
    void fillPose(const Peak&, BlockPose*) const;

    int32_t m_score { 0 };
    std::unique_ptr<int16_t[]> m_scratch;
    std::unique_ptr<int16_t[]> m_spectrum;
    std::unique_ptr<uint16_t[]> m_magnitude;
    std::unique_ptr<uint8_t[]> m_logPolar;
    std::unique_ptr<uint8_t[]> m_work;
    uint16_t m_filterFirstRow;
    uint16_t m_filterRows;
    uint16_t m_logPolarFirstRow;
    uint16_t m_logPolarRows;
    Peak m_peaks[kCandidates];
    int32_t m_candidateScores[kCandidates] {};
};
