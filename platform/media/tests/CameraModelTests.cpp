#include "platform/media/CameraModel.h"
#include "platform/media/SimulatedWatchFrameSource.h"
#include "platform/watch/PairingCodeRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace vyra;

namespace {

PairingCodeRenderer staticCode()
{
    PairingCodeEncoder::CodeFrame frame {};
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>((i * 7) & 1);
    return PairingCodeRenderer({ frame }, 10, 0.5f);
}

TEST(CameraModel, NeutralScreenAndChromaAxis)
{
    auto code = staticCode();
    CameraSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.bytesPerRow = 140;
    settings.chipScale = 0.1; // the code covers only the middle of the frame
    CameraModel camera(settings);
    auto plane = camera.capture(code, 0);
    ASSERT_EQ(plane.size(), 140u * 48);
    EXPECT_EQ(plane[0], 128);
    EXPECT_EQ(plane[1], 128);
    // Where the code is, Cb and Cr move together along the reader's axis.
    CameraSettings close = settings;
    close.chipScale = 8;
    close.supersampling = 1;
    auto coded = CameraModel(close).capture(code, 0);
    auto axis = PairingCodeRenderer::chromaAxis();
    int moved = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            double dcb = coded[y * 140 + 2 * x] - 128.0;
            double dcr = coded[y * 140 + 2 * x + 1] - 128.0;
            if (std::abs(dcb) + std::abs(dcr) < 4)
                continue;
            ++moved;
            EXPECT_NEAR(dcb * axis[1], dcr * axis[0], 1.5);
        }
    EXPECT_GT(moved, 1000);
    // White balance shifts every sample; exposure scales the swing.
    CameraSettings shifted = settings;
    shifted.whiteBalanceCb = 5;
    shifted.whiteBalanceCr = -3;
    auto balanced = CameraModel(shifted).capture(code, 0);
    EXPECT_EQ(balanced[0], 133);
    EXPECT_EQ(balanced[1], 125);
}

TEST(CameraModel, OracleOfASimilarityAndOfATilt)
{
    CameraSettings settings;
    settings.chipScale = 0.8;
    settings.rotationDegrees = 200;
    CameraModel camera(settings);
    const std::array<double, 9> window = { 1, 0, 96.5, 0, 1, 56.5, 0, 0, 1 };
    auto pose = camera.oracle(window);
    EXPECT_NEAR(pose.chipScale, 0.8, 1e-6);
    EXPECT_EQ(pose.scaleQ13, std::lround(0.8 * 8192));
    EXPECT_NEAR(pose.angleRadians, 20 * std::numbers::pi / 180, 1e-6); // folded into half a turn
    EXPECT_NEAR(pose.anisotropy, 1.0, 1e-6);

    CameraSettings tilted = settings;
    tilted.rotationDegrees = 0;
    tilted.tiltDegrees = 24;
    auto tiltedPose = CameraModel(tilted).oracle(window);
    EXPECT_NEAR(tiltedPose.anisotropy, 1 / std::cos(24 * std::numbers::pi / 180), 0.01);
    // The code's centre maps to the plane's centre, shifted by the translation.
    CameraSettings moved = settings;
    moved.translateX = 10;
    moved.translateY = -4;
    auto m = CameraModel(moved).codeToImage();
    EXPECT_NEAR(m[2] / m[8], 170, 1e-9);
    EXPECT_NEAR(m[5] / m[8], 116, 1e-9);
}

TEST(CameraModel, NoiseRepeatsWithItsSeed)
{
    auto code = staticCode();
    CameraSettings settings;
    settings.width = 32;
    settings.height = 32;
    settings.noiseSigma = 3;
    settings.blurSigma = 0.7;
    auto a = CameraModel(settings).capture(code, 0);
    auto b = CameraModel(settings).capture(code, 0);
    EXPECT_EQ(a, b);
    settings.seed = 2;
    EXPECT_NE(CameraModel(settings).capture(code, 0), a);
}

TEST(CameraModel, APixelIntegratesTheScreenOverItsArea)
{
    // With the chips' edges on the pixels' edges, a chroma pixel is the mean of the chips it covers, however few
    // samples it takes.
    auto code = staticCode();
    auto axis = PairingCodeRenderer::chromaAxis();
    for (int chipsPerPixel : { 2, 3 }) {
        for (int supersampling : { 1, 2, 3 }) {
            CameraSettings settings;
            settings.width = 24;
            settings.height = 16;
            settings.chipScale = 1.0 / chipsPerPixel;
            settings.amplitude = 60;
            settings.supersampling = supersampling;
            auto plane = CameraModel(settings).capture(code, 0);
            for (int y = 0; y < settings.height; ++y)
                for (int x = 0; x < settings.width; ++x) {
                    double mean = 0;
                    for (int j = 0; j < chipsPerPixel; ++j)
                        for (int i = 0; i < chipsPerPixel; ++i)
                            mean += code.valueAt(
                                0, (x - 12) * chipsPerPixel + i + 0.5, (y - 8) * chipsPerPixel + j + 0.5);
                    mean /= chipsPerPixel * chipsPerPixel;
                    EXPECT_NEAR(plane[y * 48 + 2 * x], 128 + 60 * mean * axis[0], 0.5 + 1e-6)
                        << chipsPerPixel << " chips per pixel, " << supersampling << " samples, at " << x << ", " << y;
                    EXPECT_NEAR(plane[y * 48 + 2 * x + 1], 128 + 60 * mean * axis[1], 0.5 + 1e-6);
                }
        }
    }
}

TEST(CameraModel, TheLensBlursBeforeTheSensorSamples)
{
    // Chips four to a pixel side (the bare reference pattern) are far beyond what the pixels can resolve: the lens
    // washes them out before they are sampled, instead of letting them fold back as coarse aliases.
    PairingCodeRenderer code({ PairingCodeEncoder::CodeFrame {} }, 10, 0.0f);
    auto spread = [&](double blur) {
        CameraSettings settings;
        settings.width = 40;
        settings.height = 40;
        settings.chipScale = 0.25;
        settings.amplitude = 100;
        settings.blurSigma = blur;
        std::vector<uint8_t> plane = CameraModel(settings).capture(code, 0);
        double sum = 0, squares = 0;
        for (size_t i = 0; i < plane.size(); i += 2) {
            sum += plane[i + 1];
            squares += double(plane[i + 1]) * plane[i + 1];
        }
        double count = plane.size() / 2.0;
        return std::sqrt(squares / count - (sum / count) * (sum / count));
    };
    double sharp = spread(0);
    double blurred = spread(0.6);
    // Blurring the sampled pixels instead would keep the aliases and about half the spread.
    EXPECT_LT(blurred, 0.35 * sharp);
}

}

TEST(CameraModel, OnlyTheSamplesNearTheCodeAreLeftOut)
{
    // The samples whose footprint misses the code are not worked out: the code's outline must still be whole, under
    // tilt and blur, wherever it sits in the frame, and everything beyond the blur's reach blank.
    auto code = staticCode();
    struct Case {
        const char* name;
        double translateX;
        double translateY;
    };
    for (const Case& c : { Case { "centred", 0, 0 }, Case { "partly off the frame", 150, -40 } }) {
        SCOPED_TRACE(c.name);
        CameraSettings settings;
        settings.width = 400;
        settings.height = 360;
        settings.chipScale = 1.0;
        // Edges along the frame's axes meet the bounds of the worked-out samples.
        settings.tiltDegrees = 50;
        settings.blurSigma = 0.5;
        settings.translateX = c.translateX;
        settings.translateY = c.translateY;
        CameraModel camera(settings);
        const auto plane = camera.capture(code, 0);
        const auto toCode = camera.imageToCode();
        int inner = 0, innerCoded = 0, outer = 0, outerCoded = 0;
        for (int y = 0; y < settings.height; ++y) {
            for (int x = 0; x < settings.width; ++x) {
                double px = x + 0.5, py = y + 0.5;
                double w = toCode[6] * px + toCode[7] * py + toCode[8];
                double u = (toCode[0] * px + toCode[1] * py + toCode[2]) / w;
                double v = (toCode[3] * px + toCode[4] * py + toCode[5]) / w;
                // Chips beyond the code's edge (negative inside).
                double beyond = std::max(std::abs(u), std::abs(v)) - PairingCodeRenderer::kCodeChips / 2.0;
                bool coded = plane[y * 800 + 2 * x] != 128;
                if (beyond > -2 && beyond < -0.5) {
                    ++inner;
                    innerCoded += coded;
                } else if (beyond > 4) {
                    ++outer;
                    outerCoded += coded;
                }
            }
        }
        EXPECT_GT(inner, 500);
        EXPECT_GT(innerCoded, inner * 9 / 10);
        EXPECT_GT(outer, 10000);
        EXPECT_EQ(outerCoded, 0);
    }
}

namespace {

uint64_t digest(const std::vector<uint8_t>& bytes, uint64_t hash)
{
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// Frames of the watch's animated code at 30 fps, several per code frame, some exposures spanning two.
std::vector<std::vector<uint8_t>> filmedFrames(CameraModel& camera, PairingCodeRenderer& code)
{
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 9; ++i)
        frames.push_back(camera.capture(code, 0.09 + i / 30.0));
    return frames;
}

PairingCodeRenderer animatedCode()
{
    std::vector<uint8_t> payload(64, 0);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 37 + 11);
    return *PairingCodeRenderer::forPayload(payload);
}

// The simulated camera's hand-held pose, without noise, on a small frame.
CameraSettings heldCamera()
{
    CameraSettings settings = SimulatedWatchFrameSource::defaultSettings();
    settings.width = 240;
    settings.height = 136;
    settings.bytesPerRow = 496;
    settings.chipScale = 0.4;
    settings.noiseSigma = 0;
    return settings;
}

}

TEST(CameraModel, FilmingTheSameScreenAgainGivesTheSameFrames)
{
    // Without noise, a camera that has filmed before gives each frame exactly as a camera filming it first does.
    auto code = animatedCode();
    CameraModel camera(heldCamera());
    auto frames = filmedFrames(camera, code);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        CameraModel fresh(heldCamera());
        EXPECT_EQ(frames[i], fresh.capture(code, 0.09 + static_cast<double>(i) / 30.0));
    }
    // Frames 1 and 2 see one code frame; frame 0's exposure spans two.
    EXPECT_EQ(frames[1], frames[2]);
    EXPECT_NE(frames[0], frames[1]);
}

TEST(CameraModel, FramesStayByteForByteAsFilmedBefore)
{
    // The digest of a noisy, tilted sequence as this camera model has always filmed it: what the camera does to go
    // faster must not change a byte.
    auto code = animatedCode();
    CameraSettings settings = heldCamera();
    settings.noiseSigma = 1.5;
    CameraModel camera(settings);
    uint64_t hash = 14695981039346656037ull;
    for (const auto& frame : filmedFrames(camera, code))
        hash = digest(frame, hash);
    EXPECT_EQ(hash, 3470686380160986818ull);
}

TEST(CameraModel, AFixedPoseFilmsTheCodesWholeCycleByteForByteAsBefore)
{
    // A tilted, noisy camera held still over more than the code's whole cycle (32 code frames at 10 fps), so that it
    // sees every screen again: the digest of the frames as this camera model has always filmed them.
    auto code = animatedCode();
    CameraSettings settings = heldCamera();
    settings.noiseSigma = 1.5;
    settings.tiltDegrees = 50;
    settings.tiltAxisDegrees = 45;
    CameraModel camera(settings);
    uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < 110; ++i)
        hash = digest(camera.captureFrame(code, i), hash);
    EXPECT_EQ(hash, 6036443194575788553ull);
}

TEST(CameraModel, CapturingIntoAPlaneWritesTheFramesPicturesAndLeavesItsPadding)
{
    // Two cameras of the same settings film the same frames, one into planes of its own and one into a caller's
    // plane whose bytes past each row (496 bytes a row, 480 of them the picture) must stay as they were.
    auto code = animatedCode();
    CameraSettings settings = heldCamera();
    settings.noiseSigma = 1.5;
    CameraModel own(settings);
    CameraModel into(settings);
    const size_t stride = 496;
    const size_t picture = 2 * 240;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto expected = own.captureFrame(code, i);
        std::vector<uint8_t> plane(stride * 136, 7);
        into.captureInto(code, i / settings.framesPerSecond, plane.data());
        size_t differing = 0;
        size_t paddingChanged = 0;
        for (size_t at = 0; at < plane.size(); ++at) {
            if (at % stride < picture)
                differing += plane[at] != expected[at];
            else
                paddingChanged += plane[at] != 7;
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(paddingChanged, 0u);
    }
}

TEST(CameraModel, TheNoiseEngineDrawsTheStandardTwistersNumbers)
{
    for (uint64_t seed : { 1ull, 5489ull, 0xfedcba9876543210ull }) {
        SCOPED_TRACE(seed);
        NoiseEngine engine(seed);
        std::mt19937_64 standard(seed);
        size_t differing = 0;
        // Past several regenerations of the state.
        for (int i = 0; i < 2000; ++i)
            differing += engine() != standard();
        EXPECT_EQ(differing, 0u);
        // In runs of any length, within one state and across its regenerations, as the noise draws them.
        for (size_t run : { 1u, 7u, 311u, 312u, 313u, 1000u }) {
            SCOPED_TRACE(run);
            std::vector<uint64_t> draws(run);
            engine.generate(draws.data(), run);
            for (size_t i = 0; i < run; ++i)
                differing += draws[i] != standard();
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(engine(), standard());
    }
}
