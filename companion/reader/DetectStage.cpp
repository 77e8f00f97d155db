/*
 * Finds the rotation and scale of a pattern in an image window by working on the magnitude of its
 * 2D Fourier transform. Detect runs the chain: signs, column and row transforms, filtered
 * magnitude, log-polar resampling, matched filter, peak search, and a correlation that picks the
 * winning peak for the pose. m_work holds the signs, then the filtered magnitude, then the matched
 * filter's output, so each step must have consumed its input before the next one writes there.
 * m_magnitude must survive unchanged until the final correlation.
 */
#include "companion/reader/DetectStage.h"

#include "companion/reader/CodeTemplate.h"
#include "companion/reader/DetectKernels.h"
#include "companion/reader/DetectTables.h"
#include "companion/reader/ReaderResult.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kAngles = 160;
// Twice kAngles: the remap stores each row's 160 values twice, side by side, so a read running
// past the last angle continues at the first.
constexpr int32_t kLogPolarRowBytes = 320;
constexpr size_t kScratchValues = 2048;
constexpr size_t kSpectrumValues = 65 * 128 * 2;
// The candidate correlation's bilinear read at the map's very last bin touches, with weight 0, the value after
// the map; zeroed spare values keep that read inside the buffer.
constexpr size_t kMagnitudeValues = 65 * 128 + 16;
constexpr size_t kLogPolarBytes = 105 * kLogPolarRowBytes;
// Sized for the largest use, 105 rows of 160 16-bit filter outputs; the 128 x 128 sign bytes need
// less.
constexpr size_t kWorkBytes = 33600;

// Gives null instead of throwing when memory runs out; allocate turns that into a false result.
template <typename T> std::unique_ptr<T[]> zeroed(size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

// Offset of the vertex of three neighbouring values, in 1/65536 of a cell, kept within one cell.
int32_t subCell(int32_t low, int32_t high, int32_t centre)
{
    // The larger neighbour sets the denominator. For 10, 40, 30 (low, centre, high) it is 40 + 30
    // - 20 = 50, so the offset is 20 / 50 = 0.4 cell, or 26214. Three equal values would give 0,
    // hence the substitute 1, which leaves the offset 0.
    int32_t den = centre + std::max(low, high) - 2 * std::min(low, high);
    if (!den)
        den = 1;
    int64_t num = static_cast<int64_t>(high - low) * 65536;
    // Half the denominator, signed like the numerator, makes the truncating division round to
    // nearest.
    num += high < low ? -(den / 2) : den / 2;
    int64_t offset = num / den;
    // Only a cell below one of its neighbours (a stale block maximum) gives more than one cell; clamp it.
    return static_cast<int32_t>(std::clamp<int64_t>(offset, -65536, 65536));
}

}

DetectStage::DetectStage(uint16_t filterFirstRow, uint16_t filterRows, uint16_t logPolarFirstRow, uint16_t logPolarRows)
    : m_filterFirstRow(filterFirstRow)
    , m_filterRows(filterRows)
    , m_logPolarFirstRow(logPolarFirstRow)
    , m_logPolarRows(logPolarRows)
{
}

DetectStage::~DetectStage() = default;

// Buffers already held are kept, so a call after a partial failure only retries the missing ones.
// Reused buffers are not zeroed again here.
bool DetectStage::allocate()
{
    // Zeroed when allocated: several buffers are read at their edges before every cell has been written.
    if (!m_scratch)
        m_scratch = zeroed<int16_t>(kScratchValues);
    if (!m_spectrum)
        m_spectrum = zeroed<int16_t>(kSpectrumValues);
    if (!m_magnitude)
        m_magnitude = zeroed<uint16_t>(kMagnitudeValues);
    if (!m_logPolar)
        m_logPolar = zeroed<uint8_t>(kLogPolarBytes);
    if (!m_work)
        m_work = zeroed<uint8_t>(kWorkBytes);
    return m_scratch && m_spectrum && m_magnitude && m_logPolar && m_work;
}

// Positions count eighths of a table cell: 77 is cell 9 plus 5/8. The coarse and fine angles are
// joined by the angle-sum formulas, and the scale by a fractional multiplier, each product rounded
// back by 16 bits. The correlation kernel reads only entries 0 and 2, since the other two repeat
// them up to sign.
void DetectStage::CandidateMatrix(int32_t anglePos, int32_t radiusPos, int32_t* matrix)
{
    const DetectTables& t = DetectTables::get();
    int32_t k = anglePos >> 3;
    int32_t j = anglePos & 7;
    int64_t S = t.angleSin[k];
    int64_t C0 = t.angleCos[k];
    int64_t s
        = (static_cast<int64_t>(ScaleTableAt(radiusPos >> 3)) * (65536 + t.scaleFraction[radiusPos & 7]) + 32768) >> 16;
    int64_t a = (S * t.fineSin[j] - C0 * (65536 + t.fineCosDrop[j]) + 32768) >> 16;
    int64_t b = (S * (65536 + t.fineCosDrop[j]) + C0 * t.fineSin[j] + 32768) >> 16;
    auto K = static_cast<int32_t>((b * s + 64) >> 7);
    auto C = static_cast<int32_t>((a * s + 64) >> 7);
    matrix[0] = K;
    matrix[1] = -C;
    matrix[2] = C;
    matrix[3] = K;
}

// Clears cells of map around each peak it takes, so the map is spent afterwards.
void DetectStage::FindPeaks(uint16_t* map, int32_t rows, Peak* peaks)
{
    // Each block also reads the row below it, so rows 0 to lastRow are touched. 97 rows give 12
    // blocks and lastRow 96; 98 rows give 13 and lastRow 104, so the caller must supply zeroed
    // rows past the filter's output.
    const int32_t blockRows = (rows + 6) >> 3;
    constexpr int32_t blockColumns = kAngles / 16;
    const int32_t lastRow = 8 * blockRows;
    uint16_t blocks[16][blockColumns] {};
    auto* findMaxBlock = DetectKernelSet::active().findMaxBlock;
    for (int32_t br = 0; br < blockRows; ++br)
        for (int32_t bc = 0; bc < blockColumns; ++bc)
            blocks[br][bc] = findMaxBlock(map, 8 * br, 16 * bc, kAngles);

    auto at = [&](int32_t r, int32_t c) -> int32_t { return map[r * kAngles + ((c % kAngles) + kAngles) % kAngles]; };
    // The cut to 16 bits matches the wrapping addition in findMaxBlock; without it the equality
    // search below could miss the block's maximum.
    auto pairScore
        = [&](int32_t r, int32_t c) { return static_cast<uint16_t>(at(r, c) + std::max(at(r, c + 1), at(r + 1, c))); };

    for (int32_t i = 0; i < kCandidates; ++i) {
        int32_t bestRow = 0;
        int32_t bestColumn = 0;
        for (int32_t br = 0; br < blockRows; ++br)
            for (int32_t bc = 0; bc < blockColumns; ++bc)
                if (blocks[br][bc] > blocks[bestRow][bestColumn])
                    bestRow = br, bestColumn = bc;
        uint16_t F = blocks[bestRow][bestColumn];

        int32_t r = 0;
        int32_t c = 0;
        bool found = false;
        // Recovers the cell behind the block maximum. The inner loop continues after a match, so
        // the first matching column gives its last matching row.
        for (int32_t dc = 0; dc < 16 && !found; ++dc) {
            for (int32_t dr = 0; dr < 8; ++dr) {
                if (pairScore(8 * bestRow + dr, 16 * bestColumn + dc) == F) {
                    r = 8 * bestRow + dr;
                    c = 16 * bestColumn + dc;
                    found = true;
                }
            }
        }

        // The score belongs to a pair, and its partner may be the higher cell. With 40 here, 60 to
        // the right and 50 below, the peak moves one column right.
        if (at(r + 1, c) >= at(r, c + 1)) {
            if (at(r, c) < at(r + 1, c))
                r += 1;
        } else if (at(r, c) < at(r, c + 1)) {
            c = (c + 1) % kAngles;
        }

        // Rounds 1/65536 cells to eighths: column 12 with offset 26214 gives 99. A peak at column
        // 0 leaning left goes negative and wraps round the 1280 positions.
        int32_t angle = (c * 65536 + subCell(at(r, c - 1), at(r, c + 1), at(r, c)) + 4096) >> 13;
        if (angle < 0)
            angle += 1280;
        if (angle >= 1280)
            angle -= 1280;
        int32_t above = r ? r - 1 : lastRow;
        int32_t below = r == lastRow ? 0 : r + 1;
        int32_t radius = (r * 65536 + subCell(at(above, c), at(below, c), at(r, c)) + 4096) >> 13;
        peaks[i] = { F, angle, std::clamp(radius, 0, 8 * lastRow) };

        if (i == kCandidates - 1)
            break;
        // Suppresses the peak's surroundings so the next pass finds another one. Rows stop at the
        // map's edges while columns wrap: c = 5 clears columns 156 to 159 and 0 to 14, touching
        // blocks 9 and 0.
        int32_t top = std::max(r - 6, 0);
        int32_t bottom = std::min(r + 6, lastRow);
        for (int32_t y = top; y <= bottom; ++y)
            for (int32_t x = c - 9; x <= c + 9; ++x)
                map[y * kAngles + ((x % kAngles) + kAngles) % kAngles] = 0;
        bool touched[blockColumns] {};
        for (int32_t x = c - 9; x <= c + 9; ++x)
            touched[((x % kAngles) + kAngles) % kAngles / 16] = true;
        // A bottom equal to lastRow would index one block row too many, hence the limit.
        for (int32_t br = top / 8; br <= std::min(bottom / 8, blockRows - 1); ++br)
            for (int32_t bc = 0; bc < blockColumns; ++bc)
                if (touched[bc])
                    blocks[br][bc] = findMaxBlock(map, 8 * br, 16 * bc, kAngles);
    }
}

void DetectStage::fillPose(const Peak& peak, BlockPose* pose) const
{
    const DetectTables& t = DetectTables::get();
    int32_t E = peak.anglePos;
    int32_t B = peak.radiusPos;
    CandidateMatrix(E, B, pose->candidateMatrix);
    // Reads the scale table from the opposite end for the inverse mapping: B = 300 is position
    // 37.5 in CandidateMatrix and 66.5 here, the two always adding up to 104.
    int32_t reciprocalRow = ((840 - B) >> 3) - 1;
    int64_t h
        = (static_cast<int64_t>(ScaleTableAt(reciprocalRow)) * (65536 + t.scaleFraction[(840 - B) & 7]) + 32768) >> 16;
    int32_t k = E >> 3;
    int32_t j = E & 7;
    int64_t S = t.angleSin[k];
    int64_t C0 = t.angleCos[k];
    int64_t a = (S * t.fineSin[j] - C0 * (65536 + t.fineCosDrop[j]) + 32768) >> 16;
    int64_t b = (S * (65536 + t.fineCosDrop[j]) + C0 * t.fineSin[j] + 32768) >> 16;
    auto Q = static_cast<int32_t>((b * h + 64) >> 7);
    auto R = static_cast<int32_t>((a * h + 64) >> 7);
    pose->refinedMatrix[0] = Q;
    pose->refinedMatrix[1] = -R;
    pose->refinedMatrix[2] = R;
    pose->refinedMatrix[3] = Q;
    pose->scale = static_cast<int32_t>(h);
    // Maps positions 0 to 1279 onto -8192 to 8179, with 640 at 0. Multiplying first keeps the 12.8
    // units per step from being truncated.
    pose->angle = E * 2048 / 160 - 8192;
}

int DetectStage::Detect(
    const uint8_t* window, uint16_t stride, const int32_t* bytesPerPixel, BlockPose* pose, const CancelHook* cancel)
{
    if (!window || !bytesPerPixel || !pose)
        return kReaderNullPointer;
    if (!allocate())
        return kReaderFrameFailed;
    // A cancelled run therefore reports score 0, and pose stays unwritten until the winner is
    // known.
    m_score = 0;

    const DetectKernelSet& kernels = DetectKernelSet::active();
    auto* sign = reinterpret_cast<int8_t*>(m_work.get());
    if (*bytesPerPixel == 1)
        kernels.octaxis(window, stride, sign);
    else
        kernels.octaxisYUV422(window, stride, sign);

    int16_t* spectrum = m_spectrum.get();
    for (int32_t strip = 0; strip < 8; ++strip) {
        kernels.fftColumns8(sign + 16 * strip, m_scratch.get());
        kernels.fftColumns16(m_scratch.get(), spectrum + 2 * 16 * strip);
        // One first pass covers 16 real columns, carried as 8 complex ones; each second pass
        // finishes 8 of them. Skipping 4 complex values selects the upper half, so strip 2 fills
        // columns 32 to 39, then 40 to 47.
        kernels.fftColumns16(m_scratch.get() + 2 * 4, spectrum + 2 * (16 * strip + 8));
    }
    for (int32_t row = 0; row < kSpectrumRows; ++row) {
        kernels.fftRow8(spectrum + row * 256, m_scratch.get());
        // Overwrites the spectrum row in place, which works because fftRow8 has already moved it
        // to the scratch. Columns come out shifted by 64, putting zero horizontal frequency in the
        // middle.
        kernels.fftRow16(m_scratch.get(), spectrum + row * 256, m_magnitude.get() + row * 128);
    }

    uint8_t* filtered = m_work.get();
    kernels.filterFMag(m_magnitude.get(), filtered);
    if (int cancelled = PollCancelHook(cancel))
        return cancelled;

    const DetectTables& t = DetectTables::get();
    std::memset(m_logPolar.get(), 0, kLogPolarBytes);
    uint32_t sum = 0;
    // The index table has one entry per cell and the weight tables two bytes, hence the doubled
    // offset for the weights.
    size_t first = static_cast<size_t>(m_logPolarFirstRow) * kAngles;
    kernels.logPolarRemap(filtered, t.logPolarIndex.data() + first, t.logPolarWeightTop.data() + 2 * first,
        t.logPolarWeightBottom.data() + 2 * first, 128, m_logPolar.get() + m_logPolarFirstRow * kLogPolarRowBytes,
        m_logPolarRows, kAngles, &sum);
    if (int cancelled = PollCancelHook(cancel))
        return cancelled;

    // The remap has finished with the filtered magnitude, and FindPeaks may read rows the filter
    // does not write, which must be 0.
    std::memset(m_work.get(), 0, kWorkBytes);
    auto* filterOut = reinterpret_cast<uint16_t*>(m_work.get());
    // Four times the mean log-polar value, rounded: a sum of 80000 over 10 rows is a mean of 50
    // and gives 200. The row count must not be 0.
    auto norm = static_cast<uint16_t>(
        (4 * static_cast<uint64_t>(sum) + 2) / (static_cast<uint32_t>(m_logPolarRows) * kAngles));
    kernels.impulseMatchedFilter(m_logPolar.get() + m_filterFirstRow * kLogPolarRowBytes, m_filterRows,
        t.impulseTaps.data(), t.impulseRowRanges.data() + 2 * m_filterFirstRow, filterOut,
        t.impulseRowGains.data() + 2 * m_filterFirstRow, norm);
    if (int cancelled = PollCancelHook(cancel))
        return cancelled;

    FindPeaks(filterOut, m_filterRows, m_peaks);
    int32_t matrices[4 * kCandidates];
    for (int32_t i = 0; i < kCandidates; ++i) {
        // FindPeaks counts rows from the filter's first one; the scale lookups need the position
        // in the full table, so this comes before both matrix computations.
        m_peaks[i].radiusPos += 8 * m_filterFirstRow;
        CandidateMatrix(m_peaks[i].anglePos, m_peaks[i].radiusPos, matrices + 4 * i);
    }
    kernels.fmagCorrelation(m_candidateScores, m_magnitude.get(), kCandidates, matrices, TemplateFx.data(),
        TemplateFy.data(), kTemplateComponents);

    int32_t winner = 0;
    // On equal scores the earlier peak stays the winner.
    for (int32_t i = 1; i < kCandidates; ++i)
        if (m_candidateScores[i] > m_candidateScores[winner])
            winner = i;
    m_score = m_candidateScores[winner];
    fillPose(m_peaks[winner], pose);
    return kReaderSuccess;
}
