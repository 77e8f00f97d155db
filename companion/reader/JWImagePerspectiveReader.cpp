/*
 * Sets up the decoding chain for one fixed plane geometry and passes chroma frames through it.
 * Reset builds the fountain state, then the predistortion configuration with its nine view
 * hypotheses, then the block reader, which is given a key and that configuration. ProcessUVFrame
 * checks the frame against the geometry, lets the reader feed the fountain state, and picks up the
 * payload pointer once that state has solved it.
 */
#include "companion/reader/JWImagePerspectiveReader.h"

#include "companion/reader/KeyRecord.h"
#include "companion/reader/ReaderResult.h"

#include <limits>

namespace {

struct Hypothesis {
    bool tilted;
    float tiltDegrees;
    float rotationDegrees;
};

// One untilted view, then two tilt angles at four rotations a quarter turn apart.
constexpr Hypothesis kHypotheses[] = {
    { false, 0, 0 },
    { true, 18, 0 },
    { true, 18, 90 },
    { true, 18, 180 },
    { true, 18, 270 },
    { true, 24, 0 },
    { true, 24, 90 },
    { true, 24, 180 },
    { true, 24, 270 },
};

}

JWImagePerspectiveReader::JWImagePerspectiveReader(
    uint32_t height, uint32_t width, uint32_t bytesPerRow, uint32_t scale)
    : m_height(height)
    , m_width(width)
    , m_bytesPerRow(bytesPerRow)
    , m_scale(scale >= 1 && scale <= 4 ? static_cast<int32_t>(scale) : 1)
{
}

JWImagePerspectiveReader::~JWImagePerspectiveReader() = default;

int JWImagePerspectiveReader::Initialize()
{
    int result = Reset();
    if (result != kReaderSuccess)
        return result;
    // A later failing Reset does not clear this flag; m_ready is the one that gates frames.
    m_initialised = true;
    return kReaderSuccess;
}

int JWImagePerspectiveReader::Reset()
{
    // Cleared first and set again only at the very end, so a failure at any step in between leaves
    // the reader refusing frames.
    m_ready = false;
    // The payload lives in the fountain state about to be discarded.
    m_payload = nullptr;
    if (m_internal) {
        m_internal->fountain.reset();
        m_internal->config.reset();
        m_internal->reader.reset();
    } else {
        m_internal = std::make_unique<InternalDataStructPersp>();
    }

    m_internal->fountain = std::make_unique<FountainState>();
    if (m_internal->fountain->Reset() != kReaderSuccess)
        return kReaderSetupFailed;

    // The configuration keeps its sizes in 16 bits.
    constexpr uint32_t kLargest = std::numeric_limits<uint16_t>::max();
    if (m_width > kLargest || m_height > kLargest)
        return kReaderSetupFailed;
    // The detection window has to fit the plane's level at this scale; no frame of a smaller plane could be read.
    auto scale = static_cast<uint32_t>(m_scale);
    constexpr auto kWindow = static_cast<uint32_t>(UVPredistortBlockConfig::kWindowSize);
    // Integer division gives the level size: at scale 4 a width of 640 gives 160 and passes a
    // 128-pixel window, while 500 gives 125 and fails.
    if (m_width / scale < kWindow || m_height / scale < kWindow)
        return kReaderSetupFailed;
    m_internal->config = std::make_unique<UVPredistortBlockConfig>(
        static_cast<uint16_t>(m_width), static_cast<uint16_t>(m_height), m_bytesPerRow);
    UVPredistortBlockConfig* config = m_internal->config.get();
    if (config->Initialize() != kReaderSuccess)
        return kReaderSetupFailed;

    // The centre is in level pixels, not plane pixels: width 640 at scale 2 gives 160, the middle
    // of a 320-pixel level.
    auto centreX = static_cast<uint16_t>(m_width / (2 * scale));
    auto centreY = static_cast<uint16_t>(m_height / (2 * scale));
    // Grows in proportion to the width: 1296 gives 1800 and 648 gives 900. The untilted hypothesis
    // passes 0 instead.
    float focal = static_cast<float>(m_width) / 1296 * 1800;
    for (const Hypothesis& hypothesis : kHypotheses) {
        if (config->AddPredistortion(static_cast<uint8_t>(scale), centreX, centreY, hypothesis.tilted ? focal : 0,
                hypothesis.tiltDegrees, hypothesis.rotationDegrees))
            return kReaderSetupFailed;
    }

    m_internal->reader = std::make_unique<MultiBlockReader>();
    MultiBlockReader* reader = m_internal->reader.get();
    if (reader->keyChain().count() >= QDXKeyChain::kMaxKeys)
        return kReaderSetupFailed;
    if (!reader->keyChain().Append(std::make_unique<QDXKey>(KeyRecord.data(), kKeyRecordLength)))
        return kReaderSetupFailed;
    // The reader gets a plain pointer; m_internal keeps ownership of the configuration.
    if (reader->SetUp(config) != kReaderSuccess)
        return kReaderSetupFailed;

    m_payload = nullptr;
    m_ready = true;
    return kReaderSuccess;
}

int JWImagePerspectiveReader::ProcessUVFrame(
    const uint8_t* plane, uint32_t height, uint32_t width, uint32_t bytesPerRow, SingleFrameDetectorResult* result)
{
    if (!m_ready)
        return kReaderNotReady;
    if (!plane)
        return kReaderNullPointer;
    // A row holds two bytes per Cb/Cr pair. Doubling in 64 bits keeps a width of 2^31 from
    // wrapping to 0 and passing.
    if (2 * uint64_t(width) > bytesPerRow)
        return kReaderBadArgument;
    if (height != m_height || width != m_width || bytesPerRow != m_bytesPerRow)
        return kReaderNotInitialised;

    FountainState* fountain = m_internal->fountain.get();
    int code = m_internal->reader->ProcessFrame(plane, fountain, result);
    // Taken once and then kept, whatever code the frame returned, until Reset clears it.
    if (!m_payload && fountain->payload())
        m_payload = fountain->payload();
    return code;
}

float JWImagePerspectiveReader::GetDecoderProgress() const
{
    if (!m_ready || !m_internal || !m_internal->fountain)
        return 0;
    return m_internal->fountain->Progress();
}
