#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyra {

// One plane reduced to a size at most twice smaller on each axis (or kept on one of them), each destination sample
// the area-weighted mean of the source samples under it, in fixed point: within a level of the exact mean whatever
// the picture. Rows first (byte gathers by shuffle masks), then columns, a few source rows at a time.
//
//     PlaneReduction reduction(1920, 1080, 1488, 832, 1);
//     reduction.run(source, sourceStride, destination, destinationStride);
//
// Reads only the `fromWidth * channels` bytes of each source row and writes only the `toWidth * channels` bytes of
// each destination row. The vector form, where the processor has one, gives the same bytes as the scalar form.
class PlaneReduction {
public:
    enum class Form { Scalar, Vector };

    // Whether an axis of `from` samples reduces to `to` here.
    static bool serves(int from, int to) { return to > 0 && to <= from && from <= 2 * to; }
    // Whether this machine runs the vector form.
    static bool vectorFormSupported();

    PlaneReduction(int fromWidth, int fromHeight, int toWidth, int toHeight, int channels);

    void run(const uint8_t* source, size_t sourceStride, uint8_t* destination, size_t destinationStride,
        Form form = Form::Vector);

    // Up to three source samples (or rows) with their 16-bit weights, which sum to 65536 (a weight of 0 reads its
    // sample for nothing).
    struct Taps {
        std::array<int32_t, 3> offsets;
        std::array<uint16_t, 3> weights;
    };
    // The shuffle form of the row taps: two blocks of at most 8 outputs, each from 16 source bytes of its own.
    struct alignas(32) BlockPair {
        std::array<uint8_t, 96> masks; // per tap: 32 bytes, each output's byte in the high half of its 16-bit lane
        std::array<uint16_t, 48> weights; // per tap: 16 lanes
        std::array<int32_t, 2> windows; // source byte of each block's first mask byte
        std::array<int32_t, 2> firsts; // each block's first output
    };

private:
    void reduceRow(const uint8_t* source, uint16_t* row, Form form) const;
    const uint16_t* rowAt(const uint8_t* source, size_t sourceStride, int index, Form form);

    int m_toHeight;
    int m_rowLength; // destination samples per row
    std::vector<Taps> m_across; // per destination sample of a row
    std::vector<Taps> m_down; // per destination row
    std::vector<BlockPair> m_pairs; // the row taps of the first m_pairedOutputs samples
    int m_pairedOutputs { 0 };
    // The last rows reduced across (16-bit, 8 fractional bits), by source row modulo their count.
    static constexpr int kRingRows = 4;
    std::vector<uint16_t> m_ring;
    size_t m_ringStride;
    std::array<int, kRingRows> m_ringIndex;
};

}
