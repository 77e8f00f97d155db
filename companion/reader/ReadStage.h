#pragma once

#include "companion/reader/BlockPose.h"
#include "companion/reader/CancelHook.h"
#include "companion/reader/Demodulator.h"
#include "companion/reader/PayloadInfo.h"
#include "companion/reader/QDXKeyChain.h"
#include "companion/reader/ReaderResult.h"
#include "companion/reader/SymbolDecoder.h"

#include <cstdint>
#include <memory>

// Reads one code frame along the block grid fitted to a detection: walks the 9 x 9 blocks of 32 chips outwards from
// the centre, aligns each against the reference pattern, turns the well-aligned ones into chips and spreads these
// over the 1,024 soft symbols, then decodes. When that fails it reads the five best blocks again at eight
// half-block displacements and decodes once more.
class ReadStage {
public:
    static constexpr int32_t kGridRadius = 4;
    static constexpr int32_t kBlockSpacing = 32;
    static constexpr int32_t kMaxRecords = 200;
    static constexpr int32_t kRecordStorage = 201;
    static constexpr int32_t kSecondPassRecords = 5;
    static constexpr int32_t kAcceptScore = 78;
    static constexpr int32_t kCentredOffsetLimit = 25;
    static constexpr int32_t kSingleAlignmentThreshold = 71;

    struct BlockRecord {
        int32_t score { 0 };
        int32_t column { 0 };
        int32_t row { 0 };
        int32_t offset[2] {}; // Q8, x first
    };

    ReadStage();
    virtual ~ReadStage();

    ReadStage(const ReadStage&) = delete;
    ReadStage& operator=(const ReadStage&) = delete;

    // Allocates the buffers and sets up the decoder with `keys` (not owned). kReaderSuccess, or
    // kReaderReadStageSetupFailed when a code of the decoder could not be built (the buffers are allocated in any
    // case).
    int Setup(const QDXKeyChain* keys);

    // Reads the code around (centreX, centreY) of the source along the pose's grid. kReaderSuccess whether or not a
    // block was decoded (result->success tells), kReaderCancelled when cancelled. Setup must have run.
    int ReadFrame(const uint8_t* source, int32_t width, int32_t height, int32_t centreX, int32_t centreY,
        int32_t bytesPerPixel, const BlockPose* pose, PayloadInfo* result, const CancelHook* cancel);

    // 1 when the block lies inside the grid and the source (contributing or not), else 0.
    int ReadBlock(const BlockPose* pose, int32_t row, int32_t column, int32_t firstPass);
    // 1 when the 36 x 36 block at grid position (x, y) was warped into the warp buffer, 0 when it would leave the
    // source.
    int WarpBlock(int32_t x, int32_t y, const BlockPose* pose, int32_t fracX, int32_t fracY, bool centred);

    // Brings the per-symbol chip sums into 16 bits for the decoder: unchanged when they fit, else all scaled down
    // together (rounded) just far enough, so ratios and signs survive.
    static void NarrowSymbolSums(const int32_t* sums, int16_t* softSymbols);

    int32_t lastGain() const { return m_lastGain; }
    int32_t scoreSum() const { return m_scoreSum; }
    int32_t contributingBlocks() const { return m_contributingBlocks; }
    int32_t blockRecordCount() const { return m_blockRecordCount; }
    const BlockRecord* blockRecords() const { return m_blockRecords.get(); }
    const int32_t* centreOffset() const { return m_centreOffset; }
    const int32_t* lastOffset() const { return m_lastOffset; }
    // The soft symbols as last handed to the decoder.
    const int16_t* softSymbols() const { return m_softSymbols.get(); }
    // The accumulated chips per symbol, before they are brought into 16 bits for the decoder.
    const int32_t* symbolSums() const { return m_symbolSums.get(); }
    const uint8_t* warpBuffer() const { return m_warpBuffer; }
    const int8_t* filteredBlock() const { return m_filteredBlock.get(); }
    // The 32 x 32 reference cut of the last block read.
    const int8_t* referenceBlock() const { return m_referenceBlock.get(); }
    Demodulator& demodulator() { return m_demodulator; }
    SymbolDecoder& decoder() { return m_decoder; }

private:
    void cutReference(int32_t phaseX, int32_t phaseY);
    void spreadChips(int32_t phaseX, int32_t phaseY);
    void updateOffsets(int32_t row, int32_t column, const int32_t* pair);
    void decode(PayloadInfo* result, bool* success);

    int32_t m_lastGain { 0 };
    int32_t m_bytesPerPixel { 1 };
    int32_t m_centreOffset[2] {};
    int32_t m_rowStartOffset[2] {};
    int32_t m_lastOffset[2] {};
    int32_t m_scoreSum { 0 };
    int32_t m_contributingBlocks { 0 };
    int32_t m_displacement[2] {};
    // The pair a second-pass read starts from: that of the block being read again.
    int32_t m_recordOffset[2] {};
    std::unique_ptr<BlockRecord[]> m_blockRecords;
    int32_t m_blockRecordCount { 0 };
    Demodulator m_demodulator;
    SymbolDecoder m_decoder;
    // The warped block (36 rows of 48 bytes) and, once it is consumed, the 32 x 32 chips in the same storage.
    std::unique_ptr<int16_t[]> m_chipStorage;
    uint8_t* m_warpBuffer { nullptr };
    int16_t* m_chips { nullptr };
    std::unique_ptr<int8_t[]> m_filteredBlock;
    std::unique_ptr<int8_t[]> m_referenceBlock;
    int32_t m_sourceWidth { 0 };
    int32_t m_sourceHeight { 0 };
    int32_t m_centreX { 0 };
    int32_t m_centreY { 0 };
    const uint8_t* m_source { nullptr };
    std::unique_ptr<int16_t[]> m_softSymbols;
    // Chips are summed per symbol in 32 bits: a clean frame of many blocks goes far past 16 bits, and a wrapped sum
    // would flip the symbol.
    std::unique_ptr<int32_t[]> m_symbolSums;
};
