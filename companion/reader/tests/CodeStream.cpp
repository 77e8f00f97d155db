/*
 * Runs simulated camera frames of a rendered code through one reader and keeps a record per frame,
 * so tests can ask how long reading took and what payload came out.
 */
#include "companion/reader/tests/CodeStream.h"

#include <algorithm>

namespace vyra::testing {

std::vector<uint8_t> textPayload(const std::string& text)
{
    std::vector<uint8_t> payload(110, 0);
    std::copy_n(text.begin(), std::min<size_t>(text.size(), payload.size()), payload.begin());
    return payload;
}

// The camera must be built before the reader, which takes its row stride from it; the member order
// in the struct ensures this.
CodeStream::CodeStream(PairingCodeRenderer& code, const CameraSettings& settings)
    : renderer(code)
    , camera(settings)
    , reader(uint32_t(settings.height), uint32_t(settings.width), uint32_t(camera.bytesPerRow()), 1)
{
    reader.Initialize();
}

bool CodeStream::runUntilPayload(int maxFrames)
{
    const CameraSettings& s = camera.settings();
    // Counting starts at the frames already taken, so maxFrames is a total over all calls: after
    // 30 frames, a limit of 50 adds at most 20, and the camera's time runs on without a jump.
    for (int i = int(frames.size()); i < maxFrames && !reader.IsPayloadReady(); ++i) {
        auto plane = camera.captureFrame(renderer, i);
        SingleFrameDetectorResult result;
        Frame frame;
        frame.code = reader.ProcessUVFrame(
            plane.data(), uint32_t(s.height), uint32_t(s.width), uint32_t(camera.bytesPerRow()), &result);
        frame.detected = result.detected;
        frame.value = result.value;
        frame.progress = reader.GetDecoderProgress();
        frame.seconds = i / s.framesPerSecond;
        frames.push_back(frame);
    }
    return reader.IsPayloadReady();
}

double CodeStream::codeFramesSeen() const
{
    if (frames.empty())
        return 0;
    const CameraSettings& s = camera.settings();
    return (frames.back().seconds + s.exposureTime) * renderer.codeFramesPerSecond();
}

std::vector<uint8_t> CodeStream::payload() const
{
    const uint8_t* bytes = reader.GetPayloadBytePtr();
    if (!bytes)
        return {};
    return std::vector<uint8_t>(bytes, bytes + reader.GetNPayloadBytes());
}

}
