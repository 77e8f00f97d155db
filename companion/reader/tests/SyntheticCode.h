#pragma once

#include "companion/reader/BlockPose.h"
#include "companion/reader/PayloadInfo.h"
#include "companion/reader/QDXKeyChain.h"
#include "companion/reader/ReadStage.h"
#include "platform/watch/PairingCodeEncoder.h"

#include <cstdint>
#include <vector>

namespace vyra::testing {

// A signal image of the code drawn straight into a block source: every pixel takes the chip under it (supersampled
// 4 x 4), the chip's level being the reference value and the data chip added at half its weight. The pose the read
// stage needs comes with it.
struct SyntheticCodeImage {
    int32_t width { 480 };
    int32_t height { 480 };
    double pixelsPerChip { 1.4 };
    double rotationDegrees { 0 };
    // Pattern position of the code centre, in chips (the pose's offset in eighths).
    double offsetX { 0 };
    double offsetY { 0 };
    double referenceAmplitude { 36 };
    double dataAmplitude { 18 };
    double noiseSigma { 0 };
    // Chips beyond this many from the centre are drawn flat (the code is 288 chips wide).
    double codeRadiusChips { 144 };
    uint64_t noiseSeed { 1 };

    std::vector<uint8_t> render(const PairingCodeEncoder::CodeFrame&) const;
    BlockPose pose() const;
};

// The code frame of a payload block (type 10) with the given seed and 15 data bytes drawn from `dataSeed`.
PairingCodeEncoder::CodeFrame payloadCodeFrame(uint32_t seed, uint32_t dataSeed, std::vector<uint8_t>* blockBits);

// A payload block (seed 17) drawn at 1.3 pixels per chip with the given rotation, pattern offset and noise.
struct RenderedCode {
    SyntheticCodeImage code;
    std::vector<uint8_t> image;
};
RenderedCode renderedPayloadCode(double rotationDegrees, double offsetX, double offsetY, double noiseSigma);

// A read stage set up with the reader's key chain; `read` reads an image around its centre along `pose`.
struct KeyedReadStage {
    KeyedReadStage();
    int read(const std::vector<uint8_t>& image, int32_t width, int32_t height, const BlockPose& pose);
    QDXKeyChain keys;
    ReadStage stage;
    PayloadInfo result;
};

}
