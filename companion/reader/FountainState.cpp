/*
 * Collects linear equations over GF(256) from payload blocks and solves them for 114 unknown
 * bytes. Reset has to run first, since it sizes the matrix and right-hand side that the other
 * steps index. AddPayloadBlock unpacks bits for AddBlock, which appends 15 rows, eliminates, and
 * then either restores the saved rows or keeps the reduced ones. Once the system has full rank,
 * back substitution turns the right-hand side into the solution itself, which is published only if
 * its CRC holds.
 */
#include "companion/reader/FountainState.h"

#include "companion/reader/BitCrc.h"
#include "companion/reader/GaloisField256.h"

#include <algorithm>
#include <array>
#include <cstddef>

int FountainState::Reset()
{
    m_k = kUnknowns;
    m_capacity = kCapacity;
    m_rows = 0;
    m_payloadReady = false;
    m_matrix.assign(size_t(m_capacity) * m_k, 0);
    m_rhs.assign(m_capacity, 0);
    m_savedMatrix.assign(size_t(m_capacity) * m_k, 0);
    m_savedRhs.assign(m_capacity, 0);
    return kReaderSuccess;
}

int FountainState::AddPayloadBlock(const uint32_t* words)
{
    if (!words)
        return kReaderFrameFailed;
    auto bit = [words](uint32_t i) { return (words[i / 32] >> (i % 32)) & 1u; };
    uint32_t seed = 0;
    for (uint32_t i = 0; i < kSeedBits; ++i)
        seed |= bit(i) << i;
    std::array<uint8_t, kRowsPerBlock> data {};
    for (uint32_t j = 0; j < kRowsPerBlock; ++j) {
        // Data bytes arrive most significant bit first, unlike the seed, whose first bit is its
        // lowest: bits 1,0,0,0,0 give seed 1, while 1,0,0,0,0,0,0,0 give data byte 128.
        uint32_t byte = 0;
        for (uint32_t b = 0; b < 8; ++b)
            byte = (byte << 1) | bit(kSeedBits + 8 * j + b);
        data[j] = static_cast<uint8_t>(byte);
    }
    return AddBlock(seed, data.data());
}

int FountainState::AddBlock(uint32_t seed, const uint8_t* data)
{
    // After a block m_rows is the rank, at most 114, so the next one needs at most 114 + 15 = 129
    // of the 136 rows.
    if (m_matrix.empty() || m_rhs.empty() || !data || m_rows + kRowsPerBlock > m_capacity)
        return kReaderFrameFailed;

    // Elimination may swap new rows in among the held ones, so undoing a block takes a full copy,
    // not just the old row count.
    uint32_t heldRows = m_rows;
    std::copy_n(m_matrix.begin(), size_t(heldRows) * m_k, m_savedMatrix.begin());
    std::copy_n(m_rhs.begin(), heldRows, m_savedRhs.begin());

    FountainCoefficientGenerator generator(seed);
    for (uint32_t j = 0; j < kRowsPerBlock; ++j) {
        uint8_t* coefficients = row(heldRows + j);
        for (uint32_t c = 0; c < m_k; ++c)
            coefficients[c] = generator.Next();
        m_rhs[heldRows + j] = data[j];
    }

    uint32_t rowCount = heldRows + kRowsPerBlock;
    uint32_t rank = Eliminate(rowCount);

    // Rows from the rank down are zero rows: dependent equations are dropped, a non-zero right-hand side means the
    // block contradicts what is held.
    for (uint32_t r = rank; r < rowCount; ++r) {
        if (m_rhs[r]) {
            std::copy_n(m_savedMatrix.begin(), size_t(heldRows) * m_k, m_matrix.begin());
            std::copy_n(m_savedRhs.begin(), heldRows, m_rhs.begin());
            m_rows = heldRows;
            return kReaderFrameFailed;
        }
    }
    m_rows = rank;

    if (!IsSolved())
        return kReaderSuccess;
    BackSubstitute();
    if (SolutionCrcHolds())
        m_payloadReady = true;
    return kReaderSuccess;
}

// Forward elimination to row echelon form. A column without a pivot is skipped (the pivot row stays for the next
// column), so every row below the returned rank ends up zero.
uint32_t FountainState::Eliminate(uint32_t rowCount)
{
    uint32_t pivotRow = 0;
    for (uint32_t c = 0; c < m_k && pivotRow < rowCount; ++c) {
        uint8_t pivot = row(pivotRow)[c];
        if (!pivot) {
            uint32_t found = rowCount;
            for (uint32_t r = rowCount; r-- > pivotRow + 1;) {
                if (row(r)[c]) {
                    found = r;
                    break;
                }
            }
            if (found == rowCount)
                continue;
            // Both rows are already zero left of c, so swapping from c onwards is enough.
            std::swap_ranges(row(pivotRow) + c, row(pivotRow) + m_k, row(found) + c);
            std::swap(m_rhs[pivotRow], m_rhs[found]);
            pivot = row(pivotRow)[c];
        }
        uint8_t inverse = GaloisField256::Inverse(pivot);
        const uint8_t* source = row(pivotRow);
        for (uint32_t r = pivotRow + 1; r < rowCount; ++r) {
            uint8_t* target = row(r);
            if (!target[c])
                continue;
            // g is target[c] divided by the pivot, and XOR is subtraction in this field: with
            // pivot 2 and target 6, g is 3, and 6 XOR (3 times 2) gives 0.
            uint8_t g = GaloisField256::Multiply(target[c], inverse);
            for (uint32_t j = c; j < m_k; ++j)
                target[j] ^= GaloisField256::Multiply(g, source[j]);
            m_rhs[r] ^= GaloisField256::Multiply(g, m_rhs[pivotRow]);
        }
        ++pivotRow;
    }
    return pivotRow;
}

bool FountainState::IsSolved() const
{
    for (uint32_t i = 0; i < m_k; ++i) {
        if (m_rows <= i || !m_matrix[size_t(i) * m_k + i])
            return false;
        for (uint32_t r = i + 1; r < m_rows; ++r) {
            if (m_matrix[size_t(r) * m_k + i])
                return false;
        }
    }
    return true;
}

void FountainState::BackSubstitute()
{
    // Runs bottom up, because the entries right of a row's diagonal have been cleared by the time
    // it is reached, leaving one unknown to scale to 1. IsSolved must have held, as a zero
    // diagonal has no usable inverse.
    for (uint32_t r = m_rows; r-- > 0;) {
        uint8_t* diagonal = &m_matrix[size_t(r) * m_k + r];
        m_rhs[r] = GaloisField256::Multiply(m_rhs[r], GaloisField256::Inverse(*diagonal));
        *diagonal = 1;
        for (uint32_t i = 0; i < r; ++i) {
            uint8_t& entry = m_matrix[size_t(i) * m_k + r];
            m_rhs[i] ^= GaloisField256::Multiply(entry, m_rhs[r]);
            entry = 0;
        }
    }
}

bool FountainState::SolutionCrcHolds() const
{
    // Unpacks high bit first, the order in which AddPayloadBlock packs: 880 payload bits, then 32
    // CRC bits.
    std::array<uint8_t, kUnknowns * 8> bits {};
    for (uint32_t i = 0; i < kUnknowns; ++i) {
        for (uint32_t b = 0; b < 8; ++b)
            bits[8 * i + b] = (m_rhs[i] >> (7 - b)) & 1u;
    }
    return CheckBitCrc(bits.data(), int32_t(kPayloadBytes * 8), 2) == 1;
}
