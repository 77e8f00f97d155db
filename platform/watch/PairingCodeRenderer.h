#pragma once

#include "platform/watch/PairingCodeEncoder.h"
#include "platform/watch/PairingCodeTile.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace vyra {

// The watch's animated pairing code: a square of chips, the tile of the current code frame repeated over it, the
// code frames cycling at a fixed rate. Drawn along the chroma axis the phone's reader projects onto; luma is flat.
class PairingCodeRenderer {
public:
    // Side of the code in chips, centred on the pattern's origin: the reader's 9 x 9 blocks of 32 chips and their
    // margins.
    static constexpr int kCodeChips = 320;

    // Code frames shown in turn, each for 1 / codeFramesPerSecond seconds.
    PairingCodeRenderer(std::vector<PairingCodeEncoder::CodeFrame> frames, double codeFramesPerSecond, float chipDepth);

    // The payload's fountain blocks (type 10) for seeds 0..31, in seed order, cycling.
    static Result<PairingCodeRenderer> forPayload(
        std::span<const uint8_t> payload, double codeFramesPerSecond = 10, float chipDepth = 0.5f);

    size_t codeFrameCount() const { return m_frames.size(); }
    double codeFramesPerSecond() const { return m_rate; }
    // The code frame on the screen at `seconds` (index into the cycle).
    size_t codeFrameAt(double seconds) const;
    // The code frames an exposure of [start, start + duration) sees, with the fraction of the time each was shown.
    std::vector<std::pair<size_t, double>> codeFramesDuring(double start, double duration) const;

    // Signed chip value at a point of the code plane (chips from the code's centre); 0 off the code.
    float valueAt(size_t codeFrame, double x, double y);
    // The same from a tile already looked up.
    static float valueIn(const std::array<float, PairingCodeTile::kChips>& tile, double x, double y);
    const std::array<float, PairingCodeTile::kChips>& tile(size_t codeFrame);

    // The unit (Cb, Cr) direction the reader projects chroma onto.
    static std::array<double, 2> chromaAxis();

private:
    std::vector<PairingCodeEncoder::CodeFrame> m_frames;
    double m_rate;
    float m_chipDepth;
    std::map<size_t, std::array<float, PairingCodeTile::kChips>> m_tiles;
};

}
