/*
 * Turns a detected code in a source image into payload words. ReadFrame walks a grid of blocks
 * from the centre. ReadBlock warps a block's pixels, filters them, correlates them with the
 * matching cut of the reference pattern and adds weighted chips to m_symbolSums, which decode
 * narrows for the decoder. The order of the walk matters, because ReadBlock starts from offsets
 * that updateOffsets stored for a block read earlier. Setup must come first, and the buffers are
 * members, so one instance reads one frame at a time.
 */
#include "companion/reader/ReadStage.h"

#include "companion/reader/IntegerSqrt.h"
#include "companion/reader/ReadKernels.h"
#include "companion/reader/ReferencePattern.h"
#include "companion/reader/WarpKernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t kSymbols = Demodulator::kSymbolCount;
constexpr int32_t kChipStorageValues = 1024; // 2,048 bytes: the 36 x 48 warp, then the 32 x 32 chips
constexpr int32_t kFilteredBytes = kReadBlockRows * kReadBlockStride;

constexpr int32_t kDisplacements[8][2]
    = { { -1, -1 }, { 0, -1 }, { 1, -1 }, { -1, 0 }, { 1, 0 }, { -1, 1 }, { 0, 1 }, { 1, 1 } };

int32_t divideOrZero(int64_t numerator, int64_t denominator)
{
    if (!denominator)
        return 0;
    return static_cast<int32_t>(numerator / denominator);
}

// The reference pattern as the bytes of a cut (16 code - 16), built once; each row is followed by its first 32
// columns again, so that the rows of a cut are plain copies whatever its phase.
constexpr int32_t kExpandedReferenceStride = 128 + kReadCore;

const int8_t* expandedReference()
{
    // A function-local static is built on the first call, once even when threads race for it, and
    // lives until the program ends.
    static const std::unique_ptr<int8_t[]> table = [] {
        auto bytes = std::make_unique<int8_t[]>(128 * kExpandedReferenceStride);
        for (int32_t r = 0; r < 128; ++r) {
            const uint32_t* row = ReferencePattern.data() + r * 8;
            for (int32_t k = 0; k < kExpandedReferenceStride; ++k) {
                int32_t column = k & 127;
                // Sixteen 2-bit codes share a word, the first in the top bits: column 17 is in
                // word 1, shifted down by 28.
                int32_t code = (row[column >> 4] >> (30 - 2 * (column & 15))) & 3;
                bytes[r * kExpandedReferenceStride + k] = static_cast<int8_t>(16 * code - 16);
            }
        }
        return bytes;
    }();
    return table.get();
}

// C(dy, dx) of the nine correlations, delivered in the order 3 dx + dy.
int32_t& at(int32_t* correlations, int32_t dy, int32_t dx)
{
    return correlations[3 * dx + dy];
}

}

ReadStage::ReadStage() = default;

ReadStage::~ReadStage() = default;

int ReadStage::Setup(const QDXKeyChain* keys)
{
    m_referenceBlock = std::make_unique<int8_t[]>(kReadCore * kReadCore);
    m_softSymbols = std::make_unique<int16_t[]>(kSymbols);
    m_symbolSums = std::make_unique<int32_t[]>(kSymbols);
    m_blockRecords = std::make_unique<BlockRecord[]>(kRecordStorage);
    m_blockRecordCount = 0;
    int result = m_decoder.Setup(keys);
    m_chipStorage = std::make_unique<int16_t[]>(kChipStorageValues);
    m_warpBuffer = reinterpret_cast<uint8_t*>(m_chipStorage.get());
    m_chips = m_chipStorage.get();
    m_filteredBlock = std::make_unique<int8_t[]>(kFilteredBytes);
    return result != kReaderSuccess ? kReaderReadStageSetupFailed : kReaderSuccess;
}

int ReadStage::ReadFrame(const uint8_t* source, int32_t width, int32_t height, int32_t centreX, int32_t centreY,
    int32_t bytesPerPixel, const BlockPose* pose, PayloadInfo* result, const CancelHook* cancel)
{
    if (!m_softSymbols)
        return kReaderNotInitialised;
    if (!source || !pose || !result)
        return kReaderNullPointer;

    m_source = source;
    m_sourceWidth = width;
    m_sourceHeight = height;
    m_centreX = centreX;
    m_centreY = centreY;
    m_bytesPerPixel = bytesPerPixel;
    m_scoreSum = 0;
    m_contributingBlocks = 0;
    m_blockRecordCount = 0;
    m_displacement[0] = m_displacement[1] = 0;
    std::fill_n(m_symbolSums.get(), kSymbols, 0);
    std::fill_n(m_softSymbols.get(), kSymbols, int16_t(0));

    // First pass: rows outwards from the centre, each row from column 0 to the right, then to the left.
    auto readRow = [&](int32_t row) {
        // Column 0 has to come first: its offsets seed both directions of the row and column 0 of
        // the next row. A false here tells the caller that the grid or the source has ended in
        // this direction.
        if (!ReadBlock(pose, row, 0, 1))
            return false;
        for (int32_t column = 1; ReadBlock(pose, row, column, 1); ++column) { }
        for (int32_t column = -1; ReadBlock(pose, row, column, 1); --column) { }
        return true;
    };
    for (int32_t row = 0;; ++row) {
        bool inside = readRow(row);
        if (PollCancelHook(cancel))
            return kReaderCancelled;
        if (!inside)
            break;
    }
    // Row -1 starts again from the centre block's offsets, since the row-start pair now belongs to
    // the last row read below it.
    for (int32_t row = -1;; --row) {
        bool inside = readRow(row);
        if (PollCancelHook(cancel))
            return kReaderCancelled;
        if (!inside)
            break;
    }

    bool success = false;
    decode(result, &success);
    if (PollCancelHook(cancel))
        return kReaderCancelled;
    if (success)
        return kReaderSuccess;

    // Best first; a record goes before earlier records of the same score.
    for (int32_t i = 1; i < m_blockRecordCount; ++i) {
        BlockRecord record = m_blockRecords[i];
        int32_t j = i;
        for (; j > 0 && m_blockRecords[j - 1].score <= record.score; --j)
            m_blockRecords[j] = m_blockRecords[j - 1];
        m_blockRecords[j] = record;
    }

    // Second pass: the best blocks again, half a block off in each of eight directions.
    int32_t rereads = std::min(m_blockRecordCount, kSecondPassRecords);
    for (int32_t n = 0; n < rereads; ++n) {
        BlockRecord record = m_blockRecords[n];
        m_centreOffset[0] = record.offset[0];
        m_centreOffset[1] = record.offset[1];
        for (int32_t d = 0; d < 8; ++d) {
            m_displacement[0] = kDisplacements[d][0];
            m_displacement[1] = kDisplacements[d][1];
            // All eight directions start from the record's own pair, so what one displaced read
            // finds does not shift the next.
            m_recordOffset[0] = record.offset[0];
            m_recordOffset[1] = record.offset[1];
            // The result is ignored on purpose of the loop: a displaced block that leaves the
            // source adds nothing, and the other directions are still tried.
            ReadBlock(pose, record.row, record.column, 0);
            if (d == 3 && cancel && PollCancelHook(cancel))
                return kReaderCancelled;
        }
    }
    m_displacement[0] = m_displacement[1] = 0;

    if (PollCancelHook(cancel))
        return kReaderCancelled;
    decode(result, &success);
    return kReaderSuccess;
}

int ReadStage::ReadBlock(const BlockPose* pose, int32_t row, int32_t column, int32_t firstPass)
{
    if (std::abs(row) > kGridRadius || std::abs(column) > kGridRadius)
        return 0;

    int32_t x = kBlockSpacing * column;
    int32_t y = kBlockSpacing * row;
    int32_t start[2];
    if (!firstPass) {
        x += 16 * m_displacement[0];
        y += 16 * m_displacement[1];
        start[0] = m_recordOffset[0];
        start[1] = m_recordOffset[1];
    } else if (!row && !column) {
        // Brings the fraction of the pose offset to Q8; the whole part goes into the phase below.
        // With 4 fraction bits and offsetX 0x35 (3 5/16), up is 4, 0x350 & 0xFF is 80, and the
        // start is -80, or -5/16. The shift is done unsigned because the offset may be negative;
        // offsetFracBits must not exceed 8.
        int32_t up = 8 - pose->offsetFracBits;
        start[0] = -(static_cast<int32_t>(static_cast<uint32_t>(pose->offsetX) << up) & 0xFF);
        start[1] = -(static_cast<int32_t>(static_cast<uint32_t>(pose->offsetY) << up) & 0xFF);
    } else if (column == -1 || (column == 0 && row != -1)) {
        // Column -1 cannot use the last pair, which by now belongs to the right end of the row, so
        // it takes the pair of column 0. Column 0 of the rows below the centre takes that of the
        // row before.
        start[0] = m_rowStartOffset[0];
        start[1] = m_rowStartOffset[1];
    } else if (column == 0) {
        start[0] = m_centreOffset[0];
        start[1] = m_centreOffset[1];
    } else {
        start[0] = m_lastOffset[0];
        start[1] = m_lastOffset[1];
    }

    if (!WarpBlock(x, y, pose, start[0], start[1], true))
        return 0;

    // The phase is the place in the 128 x 128 pattern of the core's first chip, 16 before the
    // block's centre. The mask also wraps negative values: 3 + 0 - 16 = -13 becomes 115.
    int32_t phaseX = ((pose->offsetX >> pose->offsetFracBits) + x - 16) & 127;
    int32_t phaseY = ((pose->offsetY >> pose->offsetFracBits) + y - 16) & 127;
    cutReference(phaseX, phaseY);
    ReadKernelSet::active().octaxis(m_warpBuffer, m_filteredBlock.get());

    int32_t c[9];
    int32_t referenceEnergy = 0;
    int32_t blockEnergy = 0;
    ReadKernelSet::active().crossCorrelation(
        m_referenceBlock.get(), m_filteredBlock.get(), c, &referenceEnergy, &blockEnergy);
    if (referenceEnergy && blockEnergy) {
        int32_t n = IntegerSqrt(blockEnergy);
        // Kept before the loop below overwrites the nine values, because the gain needs the
        // correlation as it was before scaling.
        int32_t rawCentre = at(c, 1, 1);
        // Dividing by the root of the block's energy makes scores comparable between strong and
        // weak blocks: 60000 at energy 10000 gives 21 * 60000 / 100 = 12600, then 1575 after the
        // shift.
        for (int32_t& value : c)
            value = divideOrZero(21 * int64_t(value), n) >> 3;
        m_lastGain = divideOrZero(rawCentre, (referenceEnergy + 512) >> 10);
    } else {
        std::fill(std::begin(c), std::end(c), 0);
        m_lastGain = 0;
    }

    int32_t score = std::max(0, *std::max_element(std::begin(c), std::end(c)));
    if (score < kAcceptScore) {
        // A weak block passes its start pair on unchanged and still returns 1, so the walk goes on
        // past it.
        updateOffsets(row, column, start);
        return 1;
    }

    // Negative correlations would distort the centre of mass taken below. The best value is at
    // least kAcceptScore here, so the sum cannot become zero.
    for (int32_t& value : c)
        value = std::max(0, value);
    int64_t sum = 0;
    for (int32_t value : c)
        sum += value;
    // The offset is the centre of mass of the nine values in Q8. With 200 in the centre, 100 to
    // its right and zeros elsewhere, ox is 100 * 256 / 300 = 85, a third of a chip. For large sums
    // the divisor is scaled down instead of the numerator up.
    int32_t shift = sum < (int64_t(1) << 23) ? 8 : 0;
    int64_t divisor = shift ? sum : (sum + 128) >> 8;
    int64_t horizontal = int64_t(at(c, 0, 2)) + at(c, 1, 2) + at(c, 2, 2) - at(c, 0, 0) - at(c, 1, 0) - at(c, 2, 0);
    int64_t vertical = int64_t(at(c, 2, 0)) + at(c, 2, 1) + at(c, 2, 2) - at(c, 0, 0) - at(c, 0, 1) - at(c, 0, 2);
    int32_t ox = divideOrZero(horizontal * (int64_t(1) << shift), divisor);
    int32_t oy = divideOrZero(vertical * (int64_t(1) << shift), divisor);
    int32_t refined[2] = { start[0] + ox, start[1] + oy };
    bool appended = false;
    // Only the first pass records blocks, so the list ReadFrame is going through stays as sorted
    // during the second.
    if (firstPass && m_blockRecordCount < kMaxRecords) {
        m_blockRecords[m_blockRecordCount++] = { score, column, row, { refined[0], refined[1] } };
        appended = true;
    }
    updateOffsets(row, column, refined);

    const int8_t* reference = m_referenceBlock.get();
    const int8_t* filtered = m_filteredBlock.get();
    if (std::abs(ox) <= kCentredOffsetLimit && std::abs(oy) <= kCentredOffsetLimit) {
        int32_t w = (at(c, 1, 1) + 8) >> 4;
        // A chip is the weighted filtered value less the reference's share of it: w 13, gain 307,
        // filtered 5 and reference 16 give 65 - ((307 * 13 * 16 + 512) >> 10) = 65 - 62 = 3. This
        // overwrites the warped pixels, so the filter must have run before.
        ReadKernelSet::active().weightChips(filtered + 2 * kReadBlockStride + 2, reference, w, m_lastGain, m_chips);
        spreadChips(phaseX, phaseY);
        m_scoreSum += score;
        m_contributingBlocks += 1;
        return 1;
    }

    // Far off: warp again where the block really is and take the single alignment there.
    if (!WarpBlock(x, y, pose, refined[0], refined[1], false)) {
        // Takes back the record just added, so that the second pass does not spend one of its few
        // places on a block that leaves the source at its refined position.
        if (appended)
            --m_blockRecordCount;
        return 0;
    }
    ReadKernelSet::active().octaxis(m_warpBuffer, m_filteredBlock.get());
    int32_t sums[3];
    ReadKernelSet::active().alignmentSums(reference, filtered + kReadBlockStride + 1, sums);
    int64_t k = sums[0];
    int64_t referenceSquares = sums[1];
    int64_t blockSquares = sums[2];
    if (referenceSquares < 1 || !blockSquares) {
        m_lastGain = 0;
        return 1;
    }
    // The gain is the reference's share in Q10: k 60000 over squares of 200000 gives 60000 / 195 =
    // 307, about 0.3 * 1024. Squares below 512 round to a zero divisor and give gain 0.
    m_lastGain = divideOrZero(k, (referenceSquares + 512) >> 10);
    int32_t q = divideOrZero(21 * k, IntegerSqrt(static_cast<int32_t>(blockSquares))) >> 3;
    // The block is judged afresh at its new place: 71 is still dropped, while 72 contributes with
    // weight 5.
    if (q <= kSingleAlignmentThreshold)
        return 1;
    int32_t w = (q + 8) >> 4;
    ReadKernelSet::active().weightChips(filtered + kReadBlockStride + 1, reference, w, m_lastGain, m_chips);
    spreadChips(phaseX, phaseY);
    // Adds the score of the first alignment, not q, so both paths sum the same measure.
    m_scoreSum += score;
    m_contributingBlocks += 1;
    return 1;
}

int ReadStage::WarpBlock(int32_t x, int32_t y, const BlockPose* pose, int32_t fracX, int32_t fracY, bool centred)
{
    if (!pose || !m_source || !m_warpBuffer)
        return 0;
    const int32_t* m = pose->refinedMatrix;
    // The 32 x 32 core starts at x - 16 either way: two chips into the warp when centred, which
    // leaves room for shifts of one chip, and one chip in otherwise, which leaves just the
    // neighbours the filter needs.
    int64_t o = centred ? 18 : 17;
    // Positions are Q20 source pixels, and the Q8 offsets go through the same matrix. With m[3] =
    // 1 << 20, m[1] = 0, x = 32, centreX = 100 and fracX = 128, a centred block starts at 100 + 14
    // + 0.5 = 114.5.
    int64_t uStart = int64_t(m[3]) * (x - o) + int64_t(m[1]) * (y - o) + (int64_t(m_centreX) << 20)
        + ((int64_t(m[3]) * fracX + int64_t(m[1]) * fracY) >> 8);
    int64_t vStart = int64_t(m[2]) * (x - o) + int64_t(m[0]) * (y - o) + (int64_t(m_centreY) << 20)
        + ((int64_t(m[2]) * fracX + int64_t(m[0]) * fracY) >> 8);

    // Positions are linear in both steps, so the extremes lie at the corners and checking those
    // covers the whole block. In Q20 the 32-bit limit also refuses positions from 2048 pixels on,
    // however large the source is.
    auto inside = [](int64_t start, int64_t stepA, int64_t stepB, int32_t limit) {
        int64_t lower = start + 36 * std::min<int64_t>(0, stepA) + 36 * std::min<int64_t>(0, stepB);
        int64_t upper = start + 36 * std::max<int64_t>(0, stepA) + 36 * std::max<int64_t>(0, stepB);
        // The kernel's positions are 32-bit.
        if (lower < 0 || upper > std::numeric_limits<int32_t>::max() - 0x200)
            return false;
        return (upper >> 20) < limit - 1 && lower <= upper;
    };
    if (!inside(uStart, m[1], m[3], m_sourceWidth) || !inside(vStart, m[0], m[2], m_sourceHeight))
        return 0;

    if (m_bytesPerPixel == 2)
        BlockWarpKernelSet::active().blockYUV422(
            m_source, 2 * m_sourceWidth, m_warpBuffer, m, static_cast<int32_t>(uStart), static_cast<int32_t>(vStart));
    else
        BlockWarpKernelSet::active().block(
            m_source, m_sourceWidth, m_warpBuffer, m, static_cast<int32_t>(uStart), static_cast<int32_t>(vStart));
    return 1;
}

void ReadStage::cutReference(int32_t phaseX, int32_t phaseY)
{
    const int8_t* table = expandedReference();
    int8_t* out = m_referenceBlock.get();
    // Rows wrap through the mask, columns through the repeated part of the table: phaseX 115 reads
    // columns 115 to 146 of 160. phaseX must lie in 0..127.
    for (int32_t i = 0; i < kReadCore; ++i)
        std::memcpy(out + i * kReadCore, table + ((phaseY + i) & 127) * kExpandedReferenceStride + phaseX, kReadCore);
}

void ReadStage::spreadChips(int32_t phaseX, int32_t phaseY)
{
    // The phases must be those of the reference cut, so that chips meet their own map entries. The
    // low ten bits of an entry select the symbol: 1029 adds to symbol 5, while 5 subtracts from
    // it.
    ReadKernelSet::active().spreadChips(m_chips, m_demodulator.chipMap(), phaseX, phaseY, m_symbolSums.get());
}

void ReadStage::updateOffsets(int32_t row, int32_t column, const int32_t* pair)
{
    // One pair can fill three roles: the last block's for any block, the row start's in column 0,
    // and the centre's at row 0, column 0.
    m_lastOffset[0] = pair[0];
    m_lastOffset[1] = pair[1];
    if (column)
        return;
    m_rowStartOffset[0] = pair[0];
    m_rowStartOffset[1] = pair[1];
    if (row)
        return;
    m_centreOffset[0] = pair[0];
    m_centreOffset[1] = pair[1];
}

void ReadStage::NarrowSymbolSums(const int32_t* sums, int16_t* softSymbols)
{
    // The decoder sees the same ratios, so a cleaner frame never reads worse; a frame that fits is passed exactly.
    int64_t largest = 0;
    for (int32_t i = 0; i < kSymbols; ++i)
        largest = std::max<int64_t>(largest, std::abs(int64_t(sums[i])));
    int32_t shift = 0;
    // A largest sum of 100000 needs shift 2: halved it is 50000, still too big, and quartered it
    // is 25000.
    while ((largest >> shift) > 32767)
        ++shift;
    for (int32_t i = 0; i < kSymbols; ++i) {
        int64_t value = sums[i];
        if (shift)
            value = (value + (int64_t(1) << (shift - 1))) >> shift;
        // Rounding can go one past the range: 65535 at shift 1 becomes 32768, which the clamp
        // brings back to 32767.
        softSymbols[i] = static_cast<int16_t>(std::clamp<int64_t>(value, -32767, 32767));
    }
}

void ReadStage::decode(PayloadInfo* result, bool* success)
{
    // Narrowing writes to a separate buffer, so the second pass goes on adding to the full sums.
    NarrowSymbolSums(m_symbolSums.get(), m_softSymbols.get());
    m_decoder.Decode(m_softSymbols.get(), success);
    // Attempts are added to the caller's count; a failed decode changes nothing else in the
    // result.
    result->attempts += 1;
    if (!*success)
        return;
    result->success = true;
    result->blockType = m_decoder.blockType();
    result->wordCount = m_decoder.payloadWords();
    // Cleared first because the loop below only sets bits, lowest bit of a word first: bit 33
    // becomes bit 1 of word 1.
    std::fill(std::begin(result->words), std::end(result->words), 0u);
    const uint8_t* bits = m_decoder.bits();
    int32_t count = std::min(m_decoder.payloadBits(), PayloadInfo::kMaxWords * 32);
    for (int32_t i = 0; i < count; ++i) {
        if (bits[i])
            result->words[i / 32] |= 1u << (i % 32);
    }
}
