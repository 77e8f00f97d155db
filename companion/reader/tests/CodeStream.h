#pragma once

#include "companion/reader/JWImagePerspectiveReader.h"
#include "platform/media/CameraModel.h"
#include "platform/watch/PairingCodeRenderer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vyra::testing {

// A 110-byte payload of text, NUL-padded.
std::vector<uint8_t> textPayload(const std::string&);

// The camera looking at the watch's code, frame after frame, into one reader.
struct CodeStream {
    struct Frame {
        int code { 0 };
        bool detected { false };
        float value { 0 };
        float progress { 0 };
        double seconds { 0 };
    };

    CodeStream(PairingCodeRenderer&, const CameraSettings&);

    // Feeds camera frames until the payload is ready or `maxFrames` were taken; true when ready.
    bool runUntilPayload(int maxFrames);
    // Code frames shown from the first exposure to the end of the last one taken.
    double codeFramesSeen() const;
    std::vector<uint8_t> payload() const;

    PairingCodeRenderer& renderer;
    CameraModel camera;
    JWImagePerspectiveReader reader;
    std::vector<Frame> frames;
};

}
