/*
 * Takes one frame through detection, refinement, reading and delivery to the fountain decoder.
 * SetUp must succeed and the key chain must hold a key before ProcessFrame can get through a
 * frame. The stages share one BlockRecord per geometry, whose status rises as each stage accepts
 * it, and m_order ranks those records by fit without moving them. Records are kept between frames
 * and cleared at the start of each pass.
 */
#include "companion/reader/MultiBlockReader.h"

#include "companion/reader/ReaderResult.h"

#include <utility>

// Records are reused, so without this a kBlockRead status from the previous frame would be picked
// up by the delivery loop of ProcessFrame.
void BlockRecord::Clear()
{
    score = 0;
    fit = 0;
    detectedScale = 0;
    status = kCleared;
    payloadInfo.Clear();
    pose = BlockPose();
}

MultiBlockReader::MultiBlockReader() = default;

MultiBlockReader::~MultiBlockReader() = default;

void MultiBlockReader::SetStatsParamA(int32_t value)
{
    m_statsParamA = value;
    // There is no stage to forward to until SetUp has built one.
    if (m_detectStage)
        m_detectStage->SetStatsParamA(value);
}

void MultiBlockReader::SetStatsParamB(int32_t value)
{
    m_statsParamB = value;
    if (m_detectStage)
        m_detectStage->SetStatsParamB(value);
}

int MultiBlockReader::SetUp(UVPredistortBlockConfig* config)
{
    m_config = config;
    if (!m_config)
        return kReaderSetupFailed;
    m_detectStage = std::make_unique<DetectStage>(0, 104, 0, 104);
    m_refineState = std::make_unique<RefineState>();
    // m_refine holds a plain pointer into m_refineState, so it must be set again whenever that
    // state is replaced.
    m_refine = { m_refineState.get(), 0 };
    m_readStage = std::make_unique<ReadStage>();
    if (m_readStage->Setup(&m_keyChain) != kReaderSuccess)
        return kReaderSetupFailed;
    return kReaderSuccess;
}

int MultiBlockReader::ProcessFrame(const uint8_t* plane, FountainState* fountain, SingleFrameDetectorResult* result)
{
    if (!m_config || !m_detectStage || !m_readStage || !fountain)
        return kReaderFrameFailed;
    if (m_config->SetInput(plane) != kReaderSuccess)
        return kReaderFrameFailed;
    // Reset only once the input is accepted: after an earlier failure the caller's result is
    // untouched.
    if (result)
        *result = SingleFrameDetectorResult();
    if (!m_keyChain.count())
        return kReaderFrameFailed;

    uint32_t n = m_config->GetGeometryCount();
    if (n != m_recordCount || !m_records) {
        m_records = std::make_unique<BlockRecord[]>(n);
        m_order = std::make_unique<uint32_t[]>(n);
        m_recordCount = n;
    }
    for (uint32_t i = 0; i < n; ++i) {
        m_order[i] = i;
        m_records[i].Clear();
    }

    for (uint32_t i = 0; i < n; ++i) {
        BlockRecord& record = m_records[i];
        if (!m_config->GetGeometry(i))
            return kReaderFrameFailed;
        record.status = BlockRecord::kTried;
        const uint8_t* window = nullptr;
        int16_t stride = 0;
        int32_t bytesPerPixel = 0;
        if (m_config->GetDetectWindow(i, &window, &stride, &bytesPerPixel) != kReaderSuccess || !window)
            return kReaderFrameFailed;
        if (m_detectStage->Detect(window, static_cast<uint16_t>(stride), &bytesPerPixel, &record.pose, nullptr)
            != kReaderSuccess)
            return kReaderFrameFailed;
        record.score = m_detectStage->score();
        if (record.score <= kDetectScoreThreshold)
            continue;
        record.status = BlockRecord::kDetected;
        // Copied before RefinePose is handed the pose, so the scale reported to the caller is the
        // one the detect stage found.
        record.detectedScale = record.pose.scale;
        if (!m_detectStage->spectrum())
            return kReaderFrameFailed;
        record.fit = RefinePose(m_refine, record.pose, m_detectStage->spectrum());
        if (record.fit < kRefineFitLimit)
            record.status = BlockRecord::kFitAccepted;
    }

    // Lowest fit first; on a swap start over, so equal fits keep the lower geometry first.
    for (uint32_t p = 1; p < n;) {
        // Only indices move, because a record's position is also its geometry index, needed by
        // GetBlockSource. Fits 30, 10, 20 become 10, 30, 20 and then 10, 20, 30.
        if (m_records[m_order[p]].fit < m_records[m_order[p - 1]].fit) {
            std::swap(m_order[p], m_order[p - 1]);
            p = 1;
            continue;
        }
        ++p;
    }

    for (uint32_t t = 0; t < m_maxReads && t < n; ++t) {
        BlockRecord& record = m_records[m_order[t]];
        if (record.status != BlockRecord::kFitAccepted)
            continue;
        const uint8_t* base = nullptr;
        int32_t height = 0;
        int32_t width = 0;
        int32_t centreX = 0;
        int32_t centreY = 0;
        int32_t bytesPerPixel = 0;
        // A missing source only skips this record, while a missing detect window above fails the
        // whole frame.
        if (m_config->GetBlockSource(m_order[t], &base, &height, &width, &centreX, &centreY, &bytesPerPixel)
                != kReaderSuccess
            || !base)
            continue;
        m_readStage->ReadFrame(
            base, width, height, centreX, centreY, bytesPerPixel, &record.pose, &record.payloadInfo, nullptr);
        if (record.payloadInfo.success) {
            record.status = BlockRecord::kBlockRead;
            break;
        }
    }

    for (uint32_t i = 0; i < n; ++i) {
        const BlockRecord& record = m_records[i];
        if (record.status != BlockRecord::kBlockRead || record.payloadInfo.blockType != 10)
            continue;
        // Filled before the fountain decoder is called, so a detection is reported even if the
        // block is refused. A scale of 4096 gives 0.5.
        if (result) {
            result->detected = true;
            result->value = static_cast<float>(record.detectedScale) / 8192.0f;
        }
        return fountain->AddPayloadBlock(record.payloadInfo.words);
    }
    return kReaderSuccess;
}
