#pragma once

#include "companion/reader/FountainState.h"
#include "companion/reader/MultiBlockReader.h"
#include "companion/reader/SingleFrameDetectorResult.h"
#include "companion/reader/UVPredistortBlockConfig.h"

#include <cstdint>
#include <memory>

// The decoding objects of a reader, created by its first Reset and rebuilt by every later one.
struct InternalDataStructPersp {
    std::unique_ptr<UVPredistortBlockConfig> config;
    std::unique_ptr<FountainState> fountain;
    std::unique_ptr<MultiBlockReader> reader;
};

// Reads the watch's animated pairing code from the chroma planes of camera frames (interleaved Cb, Cr bytes) and
// collects its blocks until the 110-byte payload is solved. Bound to one plane geometry; used from one thread.
class JWImagePerspectiveReader {
public:
    static constexpr int32_t kPayloadBytes = 110;

    // `width` in Cb/Cr pairs; a scale outside 1..4 becomes 1. Allocates nothing.
    JWImagePerspectiveReader(uint32_t height, uint32_t width, uint32_t bytesPerRow, uint32_t scale);
    ~JWImagePerspectiveReader();

    JWImagePerspectiveReader(const JWImagePerspectiveReader&) = delete;
    JWImagePerspectiveReader& operator=(const JWImagePerspectiveReader&) = delete;

    // Reset, remembering success. kReaderSuccess or kReaderSetupFailed.
    int Initialize();
    // Discards all decoding state and builds it anew. kReaderSuccess or kReaderSetupFailed (the reader is
    // then not ready); kReaderSetupFailed as well for a plane whose level at the scale is under 128 pixels either
    // way, which the detection window cannot fit.
    int Reset();
    // One chroma frame of the constructor's sizes. kReaderSuccess when processed (code or not); kReaderNotReady,
    // kReaderNullPointer for no plane, kReaderBadArgument for rows narrower than the width, kReaderNotInitialised when
    // the sizes differ from the constructor's, kReaderFrameFailed when the frame could not be processed. `result`
    // may be null; it is cleared once the checks have passed and the frame was accepted.
    int ProcessUVFrame(
        const uint8_t* plane, uint32_t height, uint32_t width, uint32_t bytesPerRow, SingleFrameDetectorResult* result);

    // Equations held per unknown of the fountain code; 0 while no Reset has succeeded.
    float GetDecoderProgress() const;
    int IsPayloadReady() const { return m_payload ? 1 : 0; }
    // Null until solved; valid until the next Reset or destruction.
    const uint8_t* GetPayloadBytePtr() const { return m_payload; }
    int GetNPayloadBytes() const { return kPayloadBytes; }

    bool ready() const { return m_ready; }
    bool initialised() const { return m_initialised; }
    uint32_t height() const { return m_height; }
    uint32_t width() const { return m_width; }
    uint32_t bytesPerRow() const { return m_bytesPerRow; }
    int32_t scale() const { return m_scale; }
    const InternalDataStructPersp* internal() const { return m_internal.get(); }

private:
    friend struct JWImagePerspectiveReaderTestAccess;

    bool m_ready { false };
    uint32_t m_height;
    uint32_t m_width;
    uint32_t m_bytesPerRow;
    int32_t m_scale;
    std::unique_ptr<InternalDataStructPersp> m_internal;
    // Points into the fountain state; cleared whenever that state is discarded.
    const uint8_t* m_payload { nullptr };
    bool m_initialised { false };
};
