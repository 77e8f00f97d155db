#include "platform/media/PlaneReduction.h"

#include <algorithm>
#include <cstring>

namespace vyra {

namespace {

// Destination sample i of an axis covers [i from, (i + 1) from) in units of 1 / to, source sample s covers
// [s to, (s + 1) to): their overlaps are exact integers, the weights those overlaps over `from`. A weight of a
// whole sample (an axis kept) is two halves of the same sample, since a 16-bit weight stops short of 1.
std::vector<PlaneReduction::Taps> axisTaps(int from, int to, int channels, int samplePitch)
{
    std::vector<PlaneReduction::Taps> result;
    result.reserve(static_cast<size_t>(to) * channels);
    for (int i = 0; i < to; ++i) {
        const int64_t start = static_cast<int64_t>(i) * from;
        const int64_t end = start + from;
        std::array<int32_t, 3> samples {};
        std::array<int64_t, 3> weights {};
        int count = 0;
        for (int64_t s = start / to; s * to < end && count < 3; ++s) {
            const int64_t overlap = std::min(end, (s + 1) * to) - std::max(start, s * to);
            samples[count] = static_cast<int32_t>(s);
            weights[count++] = (overlap * 65536 + from / 2) / from;
        }
        if (count == 1) {
            samples[1] = samples[0];
            weights[0] = weights[1] = 32768;
            count = 2;
        }
        // The rounded weights may miss 65536 by a little: the largest takes up the difference.
        int64_t total = 0;
        for (int k = 0; k < count; ++k)
            total += weights[k];
        auto largest = std::max_element(weights.begin(), weights.begin() + count);
        *largest = std::min<int64_t>(65535, *largest + 65536 - total);
        for (int c = 0; c < channels; ++c) {
            PlaneReduction::Taps taps {};
            for (int k = 0; k < 3; ++k) {
                taps.offsets[k] = (k < count ? samples[k] : samples[0]) * samplePitch + c;
                taps.weights[k] = k < count ? static_cast<uint16_t>(weights[k]) : 0;
            }
            result.push_back(taps);
        }
    }
    return result;
}

uint16_t weighted(uint16_t sample, uint16_t weight)
{
    return static_cast<uint16_t>((static_cast<uint32_t>(sample) * weight) >> 16);
}

// The rows' rounding drops on average about two units of the 8 fractional bits; the final rounding adds them back.
constexpr uint16_t kRounding = 128 + 2;

uint8_t toSample(uint32_t sum)
{
    return static_cast<uint8_t>(std::min<uint32_t>(255, (sum + kRounding) >> 8));
}

#if defined(__x86_64__) || defined(__i386__)
#define VYRA_PLANE_REDUCTION_AVX2 1
#else
#define VYRA_PLANE_REDUCTION_AVX2 0
#endif

}

#if VYRA_PLANE_REDUCTION_AVX2
// PlaneReductionAvx2.cpp: the same arithmetic, sixteen samples at a time.
void planeReductionRowAvx2(
    const uint8_t* source, const PlaneReduction::BlockPair* pairs, size_t pairCount, uint16_t* row);
void planeReductionColumnsAvx2(const std::array<const uint16_t*, 3>& rows, const std::array<uint16_t, 3>& weights,
    int length, uint16_t rounding, uint8_t* destination);
#endif

bool PlaneReduction::vectorFormSupported()
{
#if VYRA_PLANE_REDUCTION_AVX2
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
#else
    return false;
#endif
}

PlaneReduction::PlaneReduction(int fromWidth, int fromHeight, int toWidth, int toHeight, int channels)
    : m_toHeight(toHeight)
    , m_rowLength(toWidth * channels)
    , m_across(axisTaps(fromWidth, toWidth, channels, channels))
    , m_down(axisTaps(fromHeight, toHeight, 1, 1))
{
    // Blocks of at most 8 outputs whose taps all fall within 16 source bytes that stay inside the row, in pairs;
    // the rest of the row is the scalar form's.
    struct Block {
        int first;
        int count;
        int window;
    };
    const int rowBytes = fromWidth * channels;
    std::vector<Block> blocks;
    for (int next = 0; next < m_rowLength;) {
        Block block { next, 0, 0 };
        int low = 0;
        int high = 0;
        for (; block.count < 8 && next + block.count < m_rowLength; ++block.count) {
            const auto& offsets = m_across[static_cast<size_t>(next + block.count)].offsets;
            const int lowest = *std::min_element(offsets.begin(), offsets.end());
            const int highest = *std::max_element(offsets.begin(), offsets.end());
            if (block.count && std::max(high, highest) - std::min(low, lowest) >= 16)
                break;
            low = block.count ? std::min(low, lowest) : lowest;
            high = block.count ? std::max(high, highest) : highest;
        }
        block.window = low;
        if (block.window + 16 > rowBytes)
            break;
        blocks.push_back(block);
        next += block.count;
    }
    blocks.resize(blocks.size() & ~size_t(1));
    for (size_t b = 0; b < blocks.size(); b += 2) {
        BlockPair pair {};
        pair.masks.fill(0x80);
        for (size_t half = 0; half < 2; ++half) {
            const Block& block = blocks[b + half];
            pair.windows[half] = block.window;
            pair.firsts[half] = block.first;
            for (int lane = 0; lane < block.count; ++lane) {
                const Taps& taps = m_across[static_cast<size_t>(block.first + lane)];
                for (size_t k = 0; k < 3; ++k) {
                    pair.masks[32 * k + 16 * half + 2 * static_cast<size_t>(lane) + 1]
                        = static_cast<uint8_t>(taps.offsets[k] - block.window);
                    pair.weights[16 * k + 8 * half + static_cast<size_t>(lane)] = taps.weights[k];
                }
            }
        }
        m_pairs.push_back(pair);
    }
    m_pairedOutputs = blocks.empty() ? 0 : blocks.back().first + blocks.back().count;
    // Rows gain 16 samples of slack: a block writes all 8 of its lanes, the next block the ones it did not fill.
    m_ringStride = static_cast<size_t>(m_rowLength) + 16;
    m_ring.assign(m_ringStride * kRingRows, 0);
    m_ringIndex.fill(-1);
}

void PlaneReduction::reduceRow(const uint8_t* source, uint16_t* row, Form form) const
{
    int scalarFrom = 0;
#if VYRA_PLANE_REDUCTION_AVX2
    if (form == Form::Vector && vectorFormSupported() && !m_pairs.empty()) {
        planeReductionRowAvx2(source, m_pairs.data(), m_pairs.size(), row);
        scalarFrom = m_pairedOutputs;
    }
#else
    (void)form;
#endif
    for (int i = scalarFrom; i < m_rowLength; ++i) {
        const Taps& taps = m_across[static_cast<size_t>(i)];
        uint32_t sum = 0;
        for (int k = 0; k < 3; ++k)
            sum += weighted(static_cast<uint16_t>(source[taps.offsets[k]] << 8), taps.weights[k]);
        row[i] = static_cast<uint16_t>(sum);
    }
}

const uint16_t* PlaneReduction::rowAt(const uint8_t* source, size_t sourceStride, int index, Form form)
{
    const size_t slot = static_cast<size_t>(index % kRingRows);
    uint16_t* row = m_ring.data() + slot * m_ringStride;
    if (m_ringIndex[slot] != index) {
        reduceRow(source + static_cast<size_t>(index) * sourceStride, row, form);
        m_ringIndex[slot] = index;
    }
    return row;
}

void PlaneReduction::run(
    const uint8_t* source, size_t sourceStride, uint8_t* destination, size_t destinationStride, Form form)
{
    m_ringIndex.fill(-1);
    const bool vector = form == Form::Vector && vectorFormSupported();
    for (int y = 0; y < m_toHeight; ++y) {
        const Taps& taps = m_down[static_cast<size_t>(y)];
        std::array<const uint16_t*, 3> rows {};
        for (int k = 0; k < 3; ++k)
            rows[k] = rowAt(source, sourceStride, taps.offsets[k], form);
        uint8_t* out = destination + static_cast<size_t>(y) * destinationStride;
#if VYRA_PLANE_REDUCTION_AVX2
        if (vector && m_rowLength >= 32) {
            planeReductionColumnsAvx2(rows, taps.weights, m_rowLength, kRounding, out);
            continue;
        }
#else
        (void)vector;
#endif
        for (int i = 0; i < m_rowLength; ++i) {
            uint32_t sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += weighted(rows[k][i], taps.weights[k]);
            out[i] = toSample(sum);
        }
    }
}

}
