/*
 * Plays a payload as a repeating sequence of code frames and gives the chip values to draw.
 * forPayload() encodes one frame per seed; codeFrameAt() and codeFramesDuring() map time to frame
 * indices, and tile() turns an index into chips, which valueIn() samples by position. Tiles are
 * composed on first use and kept in the renderer.
 */
#include "platform/watch/PairingCodeRenderer.h"

#include "platform/watch/PairingCodeFountainEncoder.h"

#include <algorithm>
#include <cmath>

namespace vyra {

PairingCodeRenderer::PairingCodeRenderer(
    std::vector<PairingCodeEncoder::CodeFrame> frames, double codeFramesPerSecond, float chipDepth)
    : m_frames(std::move(frames))
    , m_rate(codeFramesPerSecond > 0 ? codeFramesPerSecond : 1)
    , m_chipDepth(chipDepth)
{
    // codeFrameAt() and tile() take indices modulo the frame count, so there must be at least one
    // frame, here an all-zero one.
    if (m_frames.empty())
        m_frames.push_back({});
}

Result<PairingCodeRenderer> PairingCodeRenderer::forPayload(
    std::span<const uint8_t> payload, double codeFramesPerSecond, float chipDepth)
{
    auto message = PairingCodeFountainEncoder::message(payload);
    std::vector<PairingCodeEncoder::CodeFrame> frames;
    for (uint32_t seed = 0; seed < PairingCodeConstants::kFountainSeeds; ++seed) {
        auto bits = PairingCodeFountainEncoder::blockBits(seed, PairingCodeFountainEncoder::blockData(message, seed));
        auto frame = PairingCodeEncoder::codeFrame(PairingCodeConstants::kLastBlockType, bits);
        if (!frame)
            return frame.error();
        frames.push_back(*frame);
    }
    return PairingCodeRenderer(std::move(frames), codeFramesPerSecond, chipDepth);
}

size_t PairingCodeRenderer::codeFrameAt(double seconds) const
{
    auto index = static_cast<int64_t>(std::floor(seconds * m_rate));
    auto count = static_cast<int64_t>(m_frames.size());
    // The second modulo keeps times before zero in range: index -1 of 32 frames becomes 31.
    return static_cast<size_t>(((index % count) + count) % count);
}

std::vector<std::pair<size_t, double>> PairingCodeRenderer::codeFramesDuring(double start, double duration) const
{
    std::vector<std::pair<size_t, double>> shown;
    if (duration <= 0) {
        shown.emplace_back(codeFrameAt(start), 1.0);
        return shown;
    }
    double t = start;
    double end = start + duration;
    while (t < end) {
        // Each step ends at the next frame change or at the end of the interval. At 4 frames per
        // second, start 0.125 and duration 0.25 give frame 0 and frame 1 a weight of 0.5 each.
        double next = std::min(end, (std::floor(t * m_rate) + 1) / m_rate);
        // Rounding can put the computed frame change at or before t; taking the rest of the
        // interval in one step keeps the loop from hanging.
        if (next <= t)
            next = end;
        size_t frame = codeFrameAt(t);
        double weight = (next - t) / duration;
        if (!shown.empty() && shown.back().first == frame)
            shown.back().second += weight;
        else
            shown.emplace_back(frame, weight);
        t = next;
    }
    return shown;
}

const std::array<float, PairingCodeTile::kChips>& PairingCodeRenderer::tile(size_t codeFrame)
{
    auto it = m_tiles.find(codeFrame);
    if (it == m_tiles.end())
        it = m_tiles.emplace(codeFrame, PairingCodeTile::compose(m_frames[codeFrame % m_frames.size()], m_chipDepth))
                 .first;
    return it->second;
}

float PairingCodeRenderer::valueAt(size_t codeFrame, double x, double y)
{
    return valueIn(tile(codeFrame), x, y);
}

float PairingCodeRenderer::valueIn(const std::array<float, PairingCodeTile::kChips>& tile, double x, double y)
{
    constexpr double half = kCodeChips / 2.0;
    if (x < -half || x >= half || y < -half || y >= half)
        return 0;
    // Coordinates are centred on zero, so floor and the mask wrap negative ones: -0.5 becomes -1
    // and then the tile's last column. This works only while kSize is a power of two.
    auto column = static_cast<int>(std::floor(x)) & (PairingCodeTile::kSize - 1);
    auto row = static_cast<int>(std::floor(y)) & (PairingCodeTile::kSize - 1);
    return tile[row * PairingCodeTile::kSize + column];
}

std::array<double, 2> PairingCodeRenderer::chromaAxis()
{
    // The reader's signal is 19631 Cb + 29009 Cr (Q15): the code moves chroma along that direction only.
    double norm = std::hypot(19631.0, 29009.0);
    // Dividing by the length gives a unit vector, about (0.560, 0.828), so the axis sets a
    // direction without scaling the code's amplitude.
    return { 19631.0 / norm, 29009.0 / norm };
}

}
