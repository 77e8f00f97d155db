#pragma once

#include "companion/reader/ReaderResult.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The coefficients of a payload block: a 32-bit linear congruential generator started at the block's seed, one
// step per coefficient, 114 per row, the rows of one block drawn without restarting.
class FountainCoefficientGenerator {
public:
    static constexpr uint32_t kMultiplier = 214013;
    static constexpr uint32_t kIncrement = 2531011;

    explicit FountainCoefficientGenerator(uint32_t seed)
        : m_state(seed)
    {
    }

    uint8_t Next()
    {
        m_state = m_state * kMultiplier + kIncrement;
        return static_cast<uint8_t>((m_state >> 16) & 0xFF);
    }

private:
    uint32_t m_state;
};

// The GF(256) equations gathered from payload blocks (type 10) and their solution: 110 payload bytes followed by
// their CRC-32. Each block adds 15 equations; the held system is kept in row echelon form.
class FountainState {
public:
    static constexpr uint32_t kUnknowns = 114;
    static constexpr uint32_t kCapacity = 136;
    static constexpr uint32_t kRowsPerBlock = 15;
    static constexpr uint32_t kSeedBits = 5;
    static constexpr uint32_t kBlockBits = kSeedBits + 8 * kRowsPerBlock; // 125
    static constexpr uint32_t kPayloadBytes = 110;

    FountainState() = default;

    // Allocates the matrix once and clears every equation: rows 0, no payload. Returns kReaderSuccess.
    int Reset();

    // Takes the 125 information bits of a decoded payload block, bit i in bit (i mod 32) of words[i / 32]; results as
    // AddBlock, kReaderFrameFailed for null words.
    int AddPayloadBlock(const uint32_t* words);
    // Adds the 15 equations of one block, reduces the system and, when it is solved and its CRC-32 holds, makes the
    // payload available. kReaderSuccess when the block was taken (solved or not); kReaderFrameFailed when the matrix is
    // missing or full, or when the block contradicts the equations held, in which case the held equations are left
    // exactly as they were.
    int AddBlock(uint32_t seed, const uint8_t* data);

    uint32_t k() const { return m_k; }
    uint32_t rows() const { return m_rows; }
    uint32_t capacity() const { return m_capacity; }
    float Progress() const { return m_k ? float(m_rows) / float(m_k) : 0.0f; }

    // Row r of the system: matrix()[r * k() + j] * x_j summed over j equals rhs()[r]. Null before Reset.
    const uint8_t* matrix() const { return m_matrix.empty() ? nullptr : m_matrix.data(); }
    const uint8_t* rhs() const { return m_rhs.empty() ? nullptr : m_rhs.data(); }

    // The solved 114 bytes (payload first) once their CRC-32 held; null until then.
    const uint8_t* payload() const { return m_payloadReady ? m_rhs.data() : nullptr; }

private:
    uint8_t* row(uint32_t r) { return m_matrix.data() + size_t(r) * m_k; }
    uint32_t Eliminate(uint32_t rowCount);
    bool IsSolved() const;
    void BackSubstitute();
    bool SolutionCrcHolds() const;

    uint32_t m_k { kUnknowns };
    uint32_t m_rows { 0 };
    uint32_t m_capacity { kCapacity };
    std::vector<uint8_t> m_matrix;
    std::vector<uint8_t> m_rhs;
    // The held rows as they were before the block being added, to undo a contradictory block.
    std::vector<uint8_t> m_savedMatrix;
    std::vector<uint8_t> m_savedRhs;
    bool m_payloadReady { false };
};
