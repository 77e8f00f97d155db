/*
 * Draws a pairing code frame as a grey image and gives the pose that places the chip grid in it,
 * so a read stage can be tested without first detecting the code. The same fields feed both the
 * drawing and the pose, so they must not change between the two calls. The pixel at width / 2,
 * height / 2 is the shared origin of the drawing and of the keyed read. Payload, data bytes and
 * noise come from fixed or given seeds, so a run can be repeated.
 */
#include "companion/reader/tests/SyntheticCode.h"

#include "companion/reader/KeyRecord.h"
#include "companion/reader/ReferencePattern.h"
#include "platform/watch/PairingCodeFountainEncoder.h"
#include "platform/watch/PairingCodeTile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace vyra::testing {

std::vector<uint8_t> SyntheticCodeImage::render(const PairingCodeEncoder::CodeFrame& frame) const
{
    const auto& map = PairingCodeTile::chipMap();
    double theta = rotationDegrees * std::numbers::pi / 180;
    double cosT = std::cos(theta);
    double sinT = std::sin(theta);
    // Integer division keeps the centre on a whole pixel (480 gives 240), matching the centre that
    // read() passes.
    double cx = width / 2;
    double cy = height / 2;
    std::mt19937_64 random(noiseSeed);
    std::normal_distribution<double> noise(0, 1);
    std::vector<uint8_t> image(size_t(width) * height);
    for (int32_t py = 0; py < height; ++py) {
        for (int32_t px = 0; px < width; ++px) {
            double sum = 0;
            for (int32_t sy = 0; sy < 4; ++sy) {
                for (int32_t sx = 0; sx < 4; ++sx) {
                    // Subsamples lie at -0.375, -0.125, 0.125 and 0.375 of a pixel around its
                    // centre.
                    double dx = px + (sx + 0.5) / 4 - 0.5 - cx;
                    double dy = py + (sy + 0.5) / 4 - 0.5 - cy;
                    // Inverse of the grid step: right is (cos, sin), down (-sin, cos), each pixelsPerChip long.
                    double gx = (cosT * dx + sinT * dy) / pixelsPerChip;
                    double gy = (-sinT * dx + cosT * dy) / pixelsPerChip;
                    // Tested before the pattern offset is added, so the flat border stays centred
                    // whatever the offset.
                    if (std::abs(gx) > codeRadiusChips || std::abs(gy) > codeRadiusChips) {
                        sum += 128;
                        continue;
                    }
                    // floor(x + 0.5) also rounds negatives to the nearest chip: -0.7 gives -1. A
                    // bare cast would truncate towards zero and make chip 0 too wide.
                    auto column = static_cast<int32_t>(std::floor(gx + offsetX + 0.5));
                    auto row = static_cast<int32_t>(std::floor(gy + offsetY + 0.5));
                    int32_t r = ReferencePatternValue(row, column);
                    // The mask wraps negative positions too: -1 becomes 127.
                    uint16_t entry = map[size_t((row & 127) * 128 + (column & 127))];
                    // The low ten bits pick the frame bit and 1024 sets the sign: a set bit 5
                    // gives +1 through entry 1029 and -1 through entry 5.
                    int32_t d = (frame[entry & 1023] ? 1 : -1) * (entry >= 1024 ? 1 : -1);
                    sum += 128 + referenceAmplitude * r + dataAmplitude * d;
                }
            }
            // Noise is added after the 16 samples are averaged, so noiseSigma is in grey levels
            // per pixel.
            double value = sum / 16 + (noiseSigma ? noiseSigma * noise(random) : 0);
            image[size_t(py) * width + px] = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
        }
    }
    return image;
}

BlockPose SyntheticCodeImage::pose() const
{
    double theta = rotationDegrees * std::numbers::pi / 180;
    BlockPose pose;
    // Fixed point with 20 fraction bits: 1.4 pixels per chip unrotated gives 1468006.
    auto q = static_cast<int32_t>(std::lround(std::cos(theta) * pixelsPerChip * (1 << 20)));
    auto r = static_cast<int32_t>(std::lround(std::sin(theta) * pixelsPerChip * (1 << 20)));
    // One unit down moves (m1, m0) in (x, y), one unit right (m3, m2).
    pose.refinedMatrix[0] = q;
    pose.refinedMatrix[1] = -r;
    pose.refinedMatrix[2] = r;
    pose.refinedMatrix[3] = q;
    pose.offsetX = static_cast<int32_t>(std::lround(offsetX * 8));
    pose.offsetY = static_cast<int32_t>(std::lround(offsetY * 8));
    pose.offsetFracBits = 3;
    return pose;
}

PairingCodeEncoder::CodeFrame payloadCodeFrame(uint32_t seed, uint32_t dataSeed, std::vector<uint8_t>* blockBits)
{
    std::mt19937 random(dataSeed);
    PairingCodeFountainEncoder::BlockData data {};
    for (auto& byte : data)
        byte = static_cast<uint8_t>(random());
    auto bits = PairingCodeFountainEncoder::blockBits(seed, data);
    if (blockBits)
        *blockBits = bits;
    auto frame = PairingCodeEncoder::codeFrame(10, bits);
    return frame ? *frame : PairingCodeEncoder::CodeFrame {};
}

RenderedCode renderedPayloadCode(double rotationDegrees, double offsetX, double offsetY, double noiseSigma)
{
    RenderedCode r;
    r.code.pixelsPerChip = 1.3;
    r.code.rotationDegrees = rotationDegrees;
    r.code.offsetX = offsetX;
    r.code.offsetY = offsetY;
    r.code.noiseSigma = noiseSigma;
    std::vector<uint8_t> sent;
    r.image = r.code.render(payloadCodeFrame(17, 5, &sent));
    return r;
}

KeyedReadStage::KeyedReadStage()
{
    // The key goes in before Setup is handed the chain. EXPECT is used because ASSERT cannot
    // return from a constructor.
    EXPECT_TRUE(keys.Append(std::make_unique<QDXKey>(KeyRecord.data(), kKeyRecordLength)));
    EXPECT_EQ(stage.Setup(&keys), kReaderSuccess);
}

int KeyedReadStage::read(const std::vector<uint8_t>& image, int32_t width, int32_t height, const BlockPose& pose)
{
    return stage.ReadFrame(image.data(), width, height, width / 2, height / 2, 1, &pose, &result, nullptr);
}

}
