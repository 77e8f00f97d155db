#pragma once

#include "companion/reader/BlockPose.h"
#include "companion/reader/DetectStage.h"
#include "companion/reader/FountainState.h"
#include "companion/reader/IProvideReadStats.h"
#include "companion/reader/PayloadInfo.h"
#include "companion/reader/QDXKeyChain.h"
#include "companion/reader/ReadStage.h"
#include "companion/reader/RefineState.h"
#include "companion/reader/SingleFrameDetectorResult.h"
#include "companion/reader/UVPredistortBlockConfig.h"

#include <cstdint>
#include <memory>

// One pose hypothesis of a frame: what the detect stage, the refinement and the read stage made of it.
struct BlockRecord {
    enum Status : int32_t {
        kCleared = -1,
        kTried = 0,
        kDetected = 1,
        kFitAccepted = 2,
        kBlockRead = 3,
    };

    void Clear();

    int32_t score { 0 };
    int32_t fit { 0 };
    int32_t detectedScale { 0 };
    int32_t status { kCleared };
    PayloadInfo payloadInfo;
    BlockPose pose;
};

// The per-frame machinery: every geometry of the block configuration through the detect stage and the phase
// refinement, the best-fitting accepted one through the read stage, and a decoded payload block into the fountain
// decoder.
class MultiBlockReader : public IProvideReadStats {
public:
    static constexpr int32_t kDetectScoreThreshold = 90;

    MultiBlockReader();
    ~MultiBlockReader() override;

    MultiBlockReader(const MultiBlockReader&) = delete;
    MultiBlockReader& operator=(const MultiBlockReader&) = delete;

    void SetStatsParamA(int32_t) override;
    void SetStatsParamB(int32_t) override;

    // The stages, built by the reader's Reset; Setup of the read stage with this reader's key chain. kReaderSuccess,
    // or kReaderSetupFailed when a stage could not be set up.
    int SetUp(UVPredistortBlockConfig* config);

    // One frame (whose sizes the configuration knows). kReaderSuccess when processed, with or without a code;
    // kReaderFrameFailed when the configuration refused it, a stage failed, or the fountain decoder's matrix is full
    // or contradicted.
    int ProcessFrame(const uint8_t* plane, FountainState* fountain, SingleFrameDetectorResult* result);

    QDXKeyChain& keyChain() { return m_keyChain; }
    const BlockRecord* records() const { return m_records.get(); }
    uint32_t recordCount() const { return m_recordCount; }
    const uint32_t* order() const { return m_order.get(); }
    uint32_t maxReads() const { return m_maxReads; }
    UVPredistortBlockConfig* config() const { return m_config; }
    DetectStage* detectStage() const { return m_detectStage.get(); }
    ReadStage* readStage() const { return m_readStage.get(); }
    const RefineHolder& refine() const { return m_refine; }
    int32_t statsParamA() const { return m_statsParamA; }
    int32_t statsParamB() const { return m_statsParamB; }

private:
    int32_t m_statsParamA { 0 };
    int32_t m_statsParamB { 0 };
    std::unique_ptr<BlockRecord[]> m_records;
    uint32_t m_recordCount { 0 };
    std::unique_ptr<uint32_t[]> m_order;
    uint32_t m_maxReads { 1 };
    UVPredistortBlockConfig* m_config { nullptr };
    QDXKeyChain m_keyChain;
    std::unique_ptr<DetectStage> m_detectStage;
    RefineHolder m_refine;
    std::unique_ptr<RefineState> m_refineState;
    std::unique_ptr<ReadStage> m_readStage;
};
