// The whole reader on camera frames of the simulated watch's animated code.
#include "companion/reader/JWImagePerspectiveReader.h"
#include "companion/reader/ReaderResult.h"
#include "companion/reader/tests/CodeStream.h"
#include "platform/watch/PairingCodeFountainEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using vyra::CameraSettings;
using vyra::PairingCodeRenderer;
using vyra::testing::CodeStream;

// The Cb/Cr planes built below carry two bytes per pixel, so a row takes 2 * 288 = 576 bytes and a
// plane 256 * 576 = 147456. The reader's calls take the height before the width, and swapping the
// two still compiles.
constexpr int kWidth = 288;
constexpr int kHeight = 256;

// Base settings that the tests copy and then change. The frame rate is left at its default here;
// tests that want one camera frame per code frame set it to 10 themselves.
CameraSettings mildCamera()
{
    CameraSettings s;
    s.width = kWidth;
    s.height = kHeight;
    s.chipScale = 0.8;
    s.rotationDegrees = 20;
    s.tiltDegrees = 18;
    s.blurSigma = 0.5;
    s.noiseSigma = 1.5;
    s.supersampling = 2;
    return s;
}

// Walks the recorded frames in order and compares each progress value with the one before,
// starting from 0. The stream must hold at least one frame and must have run to completion,
// because the last frame is expected to show progress 1.
void expectProgressRisesWithBlocks(const CodeStream& stream)
{
    float previous = 0;
    int rises = 0;
    for (const auto& frame : stream.frames) {
        EXPECT_EQ(frame.code, kReaderSuccess);
        EXPECT_GE(frame.progress, previous);
        if (frame.progress > previous) {
            // Only a frame that delivered a block moves the decoder, by one block's 15 equations at most.
            EXPECT_TRUE(frame.detected);
            // One block may add at most 15 / 114, about 0.13. The small margin absorbs the
            // rounding of the float subtraction.
            EXPECT_LE(frame.progress - previous, 15.0f / 114 + 1e-6f);
            ++rises;
        }
        if (frame.detected) {
            // The expected value is the chip scale set in mildCamera(), so a stream filmed at
            // another scale cannot use this helper without changing the number.
            EXPECT_NEAR(frame.value, 0.8, 0.1);
        }
        previous = frame.progress;
    }
    // Seven blocks give at most 7 * 15 = 105 of the 114 equations, so full progress takes at least
    // eight rises. Fewer would mean that progress jumped without the blocks to support it.
    EXPECT_GE(rises, 8);
    EXPECT_FLOAT_EQ(stream.frames.back().progress, 1.0f);
}

TEST(PipelineRoundTrip, APayloadArrivesWithinTwelveCodeFrames)
{
    auto payload = vyra::testing::textPayload("watch-7F3A|pair|04.1|e2c4b8|1|ok");
    auto renderer = *PairingCodeRenderer::forPayload(payload);
    CodeStream stream(renderer, mildCamera());
    ASSERT_TRUE(stream.runUntilPayload(40));
    EXPECT_LE(stream.codeFramesSeen(), 12.0);
    EXPECT_EQ(stream.payload(), payload);
    expectProgressRisesWithBlocks(stream);

    // Later frames change nothing.
    const uint8_t* bytes = stream.reader.GetPayloadBytePtr();
    // The limit is one above the number of frames already recorded. The pointer is compared as
    // well as the bytes, so a payload rebuilt in a new buffer would fail even with equal contents.
    stream.runUntilPayload(int(stream.frames.size()) + 1);
    EXPECT_EQ(stream.reader.GetPayloadBytePtr(), bytes);
    EXPECT_EQ(stream.payload(), payload);
}

struct TiltCase {
    double tiltDegrees;
    double tiltAxisDegrees;
};

class PipelineTilts : public ::testing::TestWithParam<TiltCase> { };

TEST_P(PipelineTilts, RoundTrip)
{
    // Each case sends a text of its own, such as "tilted 18 about 90", so a payload that fails to
    // match also tells which tilt it belongs to.
    auto payload = vyra::testing::textPayload("tilted " + std::to_string(int(GetParam().tiltDegrees)) + " about "
        + std::to_string(int(GetParam().tiltAxisDegrees)));
    auto renderer = *PairingCodeRenderer::forPayload(payload);
    CameraSettings settings = mildCamera();
    settings.tiltDegrees = GetParam().tiltDegrees;
    settings.tiltAxisDegrees = GetParam().tiltAxisDegrees;
    // One camera frame per code frame keeps the run short; the mixed exposures are covered above.
    settings.framesPerSecond = 10;
    CodeStream stream(renderer, settings);
    ASSERT_TRUE(stream.runUntilPayload(12));
    EXPECT_LE(stream.codeFramesSeen(), 12.0);
    EXPECT_EQ(stream.payload(), payload);
    expectProgressRisesWithBlocks(stream);
}

INSTANTIATE_TEST_SUITE_P(Tilts, PipelineTilts,
    ::testing::Values(TiltCase { 0, 0 }, TiltCase { 18, 0 }, TiltCase { 18, 90 }, TiltCase { 18, 180 },
        TiltCase { 18, 270 }, TiltCase { 24, 0 }, TiltCase { 24, 90 }, TiltCase { 24, 180 }, TiltCase { 24, 270 }));

// Interleaved Cb/Cr planes without a code: uniform noise, and smooth scenes with edges and texture.
std::vector<uint8_t> noisePlane(std::mt19937& random)
{
    std::vector<uint8_t> plane(size_t(kHeight) * kWidth * 2);
    for (auto& byte : plane)
        byte = static_cast<uint8_t>(random());
    return plane;
}

// Builds a scene by adding layers to a slow chroma wave around 128: discs, stripes, then grain.
// The draws come from the caller's generator in a fixed order, so adding or moving one changes
// this scene and the planes made after it.
std::vector<uint8_t> scenePlane(std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0, 1);
    struct Blob {
        double x, y, radius, cb, cr;
    };
    std::vector<Blob> blobs(12);
    for (auto& blob : blobs)
        blob = { unit(random) * kWidth, unit(random) * kHeight, 10 + unit(random) * 80, unit(random) * 60 - 30,
            unit(random) * 60 - 30 };
    double edgeAngle = unit(random) * 6.283;
    // Radians per pixel along x, from 0.05 to 0.65, which gives stripe periods from about 126
    // pixels down to about 10.
    double stripes = 0.05 + unit(random) * 0.6;
    std::normal_distribution<double> grain(0, 2);
    std::vector<uint8_t> plane(size_t(kHeight) * kWidth * 2);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double cb = 128 + 10 * std::sin(x * 0.02 + y * 0.013);
            double cr = 128 - 8 * std::cos(y * 0.03);
            for (const auto& blob : blobs) {
                // Squared distance over squared radius is below 1 exactly inside the disc, which
                // saves a square root. Overlapping discs add their offsets.
                double d2 = ((x - blob.x) * (x - blob.x) + (y - blob.y) * (y - blob.y)) / (blob.radius * blob.radius);
                double weight = d2 < 1 ? 1 : 0; // hard edges, as objects have
                cb += weight * blob.cb;
                cr += weight * blob.cr;
            }
            // A striped fabric on one side of a straight edge.
            if (std::cos(edgeAngle) * x + std::sin(edgeAngle) * y > kWidth / 3.0)
                cb += 12 * std::sin(stripes * (x + 0.7 * y));
            cb += grain(random);
            cr += grain(random);
            // Twelve overlapping discs of up to 30 each can push a value far outside a byte, so it
            // is clamped before the cast, which would otherwise wrap 260 to 4. The limits are long
            // because std::lround returns long and std::clamp needs one type.
            plane[size_t(y) * kWidth * 2 + 2 * x] = static_cast<uint8_t>(std::clamp(std::lround(cb), 0L, 255L));
            plane[size_t(y) * kWidth * 2 + 2 * x + 1] = static_cast<uint8_t>(std::clamp(std::lround(cr), 0L, 255L));
        }
    }
    return plane;
}

TEST(PipelineRoundTrip, NoiseAndScenesNeverDeliverABlock)
{
    JWImagePerspectiveReader reader(kHeight, kWidth, 2 * kWidth, 1);
    ASSERT_EQ(reader.Initialize(), kReaderSuccess);
    std::mt19937 random(77);
    for (int i = 0; i < 24; ++i) {
        auto plane = i % 2 ? scenePlane(random) : noisePlane(random);
        // Starts as a detection with value 1, so a reader that returned without filling in the
        // result would fail the checks below.
        SingleFrameDetectorResult result { true, 1 };
        ASSERT_EQ(reader.ProcessUVFrame(plane.data(), kHeight, kWidth, 2 * kWidth, &result), kReaderSuccess) << i;
        EXPECT_FALSE(result.detected) << i;
        EXPECT_EQ(result.value, 0.0f);
    }
    EXPECT_EQ(reader.GetDecoderProgress(), 0.0f);
    EXPECT_EQ(reader.IsPayloadReady(), 0);
}

vyra::PairingCodeEncoder::CodeFrame payloadFrame(const std::vector<uint8_t>& payload, uint32_t seed)
{
    auto message = vyra::PairingCodeFountainEncoder::message(payload);
    auto bits
        = vyra::PairingCodeFountainEncoder::blockBits(seed, vyra::PairingCodeFountainEncoder::blockData(message, seed));
    return *vyra::PairingCodeEncoder::codeFrame(10, bits);
}

TEST(PipelineRoundTrip, AStreamMixingTwoPayloadsNeverYieldsAWrongOne)
{
    auto first = vyra::testing::textPayload("first watch");
    auto second = vyra::testing::textPayload("second watch");
    std::vector<vyra::PairingCodeEncoder::CodeFrame> frames;
    // Even seeds carry the first payload and odd seeds the second, so neighbouring code frames
    // belong to different messages and the decoder is fed equations that contradict each other.
    for (uint32_t seed = 0; seed < 32; ++seed)
        frames.push_back(payloadFrame(seed % 2 ? second : first, seed));
    PairingCodeRenderer renderer(std::move(frames), 10, 0.5f);
    CameraSettings settings = mildCamera();
    settings.framesPerSecond = 10;
    CodeStream stream(renderer, settings);
    stream.runUntilPayload(16);
    int detected = 0;
    for (const auto& frame : stream.frames)
        detected += frame.detected;
    // Blocks arrive, but their equations never make either payload, let alone a blend of the two.
    EXPECT_GT(detected, 8);
    EXPECT_EQ(stream.reader.IsPayloadReady(), 0);
    EXPECT_EQ(stream.reader.GetPayloadBytePtr(), nullptr);
}

TEST(PipelineRoundTrip, BlocksWithABadCrcAreNeverTaken)
{
    auto payload = vyra::testing::textPayload("bad crc");
    auto message = vyra::PairingCodeFountainEncoder::message(payload);
    std::vector<vyra::PairingCodeEncoder::CodeFrame> frames;
    for (uint32_t seed = 0; seed < 6; ++seed) {
        // The CRC is appended by hand because codeFrameFromBlockBits() takes bits that already
        // include it, while codeFrame() in payloadFrame() is given the bits alone.
        auto bits = vyra::PairingCodeFountainEncoder::blockBits(
            seed, vyra::PairingCodeFountainEncoder::blockData(message, seed));
        auto crc = vyra::PairingCodeEncoder::crcBits(bits, 1);
        bits.insert(bits.end(), crc.begin(), crc.end());
        // Seeds 0 to 5 flip bits 125 to 130, which lie in the CRC behind the 125 data bits. The
        // data stays intact, so only the CRC comparison can turn these blocks down.
        bits[125 + seed % 24] ^= 1;
        frames.push_back(*vyra::PairingCodeEncoder::codeFrameFromBlockBits(10, bits));
    }
    PairingCodeRenderer renderer(std::move(frames), 10, 0.5f);
    CameraSettings settings = mildCamera();
    settings.framesPerSecond = 10;
    CodeStream stream(renderer, settings);
    EXPECT_FALSE(stream.runUntilPayload(6));
    // A rejected block is not an error: the frame still reports success and merely stays
    // undetected.
    for (const auto& frame : stream.frames) {
        EXPECT_EQ(frame.code, kReaderSuccess);
        EXPECT_FALSE(frame.detected);
    }
    EXPECT_EQ(stream.reader.GetDecoderProgress(), 0.0f);
}

}
