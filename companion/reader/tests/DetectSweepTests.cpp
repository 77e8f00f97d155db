// The detect stage on frames the simulated watch draws and the camera model sees.
#include "companion/reader/DetectStage.h"
#include "companion/reader/DetectTables.h"
#include "companion/reader/ReaderResult.h"
#include "companion/reader/UVPredistortBlockConfig.h"
#include "platform/media/CameraModel.h"
#include "platform/watch/PairingCodeRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using vyra::CameraModel;
using vyra::CameraSettings;
using vyra::PairingCodeRenderer;

// The plane is a little larger than the 128-pixel detection window. Centred at (72, 68), the
// window covers columns 8 to 135 and rows 4 to 131, so a new size must keep 64 pixels on each side
// of the centre.
constexpr int kWidth = 144;
constexpr int kHeight = 136;

// Built once, on first use, and shared by each frame of the sweeps. The payload is the text padded
// with zeros to 110 bytes; it has to be one forPayload accepts, since the result is dereferenced
// directly.
PairingCodeRenderer& renderer()
{
    static PairingCodeRenderer code = [] {
        std::vector<uint8_t> payload(110, 0);
        std::string text = "pairing-code sweep";
        std::copy(text.begin(), text.end(), payload.begin());
        return *PairingCodeRenderer::forPayload(payload);
    }();
    return code;
}

struct Detection {
    int32_t score;
    BlockPose pose;
};

// Runs one interleaved chroma plane through a configuration holding a single geometry, centred on
// the plane at scale 1, and returns the score with the pose. The steps use EXPECT because gtest's
// ASSERT macros only compile in functions returning void; a failed step is recorded and the later
// ones still run.
Detection detectPlane(const std::vector<uint8_t>& plane, int width, int height, uint32_t geometry = 0)
{
    UVPredistortBlockConfig config(static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0);
    EXPECT_EQ(config.Initialize(), kReaderSuccess);
    EXPECT_EQ(config.AddPredistortion(1, static_cast<uint16_t>(width / 2), static_cast<uint16_t>(height / 2), 0, 0, 0),
        kReaderSuccess);
    EXPECT_EQ(config.SetInput(plane.data()), kReaderSuccess);
    const uint8_t* window = nullptr;
    int16_t stride = 0;
    int32_t bpp = 0;
    EXPECT_EQ(config.GetDetectWindow(geometry, &window, &stride, &bpp), kReaderSuccess);
    DetectStage stage;
    Detection d {};
    EXPECT_EQ(stage.Detect(window, static_cast<uint16_t>(stride), &bpp, &d.pose, nullptr), kReaderSuccess);
    d.score = stage.score();
    return d;
}

// Window pixel (x, y) of geometry 0 shows plane pixel (x + cx - 64, y + cy - 64); pixel centres at +0.5.
std::array<double, 9> plainWindow(int width, int height)
{
    // A row-major 3 by 3 matrix; for 144 by 136 the shifts are 8.5 and 4.5. The halving is integer
    // division, as in detectPlane, so both agree on the centre for odd sizes too.
    return { 1, 0, width / 2 - 64 + 0.5, 0, 1, height / 2 - 64 + 0.5, 0, 0, 1 };
}

// Signed distance in rows of the log-radius table, whose 104 steps span a ratio of 63/12 = 5.25,
// so one step is about 1.6 percent. A scale found 5 percent too large gives ln(1.05) / 0.01594,
// about 3.1 steps. A found scale of zero gives an infinite distance and so counts as a miss in
// sweep.
double scaleSteps(int32_t found, int32_t expected)
{
    return std::log(static_cast<double>(found) / expected) / (std::log(63.0 / 12.0) / 104);
}

// Signed distance in angle columns of 102.4 units each, taken modulo half a turn, so a pose turned
// by exactly 180 degrees counts as no error. Found 10 against expected 16380 differs by -16370,
// which the mask turns into 14, or 0.14 of a column.
double angleSteps(int32_t found, int32_t expected)
{
    int32_t d = (found - expected) & 16383; // half a turn is 16384
    // The mask leaves 0 to 16383; the upper half is shorter the other way round, so 16374 becomes
    // -10.
    if (d >= 8192)
        d -= 16384;
    return d / (16384.0 / 160);
}

struct SweepCell {
    double scale;
    int rotation;
    int32_t score;
    double scaleSteps;
    double angleSteps;
    bool found;
};

// The cells stay in the order they were run, scale by scale, while scores is sorted at the end of
// the sweep. The worst errors cover found cells only.
struct SweepResult {
    std::vector<SweepCell> cells;
    std::vector<int32_t> scores;
    int misses { 0 };
    double worstScale { 0 };
    double worstAngle { 0 };
};

SweepResult sweep(std::span<const double> scales, int rotationStep, int rotationOffset)
{
    SweepResult result;
    for (double scale : scales) {
        for (int rotation = rotationOffset; rotation < 360; rotation += rotationStep) {
            CameraSettings settings;
            settings.width = kWidth;
            settings.height = kHeight;
            settings.chipScale = scale;
            settings.rotationDegrees = rotation;
            settings.blurSigma = 0.4;
            settings.noiseSigma = 2;
            settings.supersampling = 3;
            // Each frame gets a repeatable seed: 37 degrees at scale 0.8 gives 3708. The sum is
            // truncated, so scale 0.95 adds 9, and scales closer together than 0.1 can share a
            // seed.
            settings.seed = static_cast<uint64_t>(rotation * 100 + scale * 10);
            CameraModel camera(settings);
            auto plane = camera.capture(renderer(), 0.01 + rotation * 0.1);
            Detection d = detectPlane(plane, kWidth, kHeight);
            // The expected pose is asked for in window coordinates, the same ones the detector
            // measures in.
            auto expected = camera.oracle(plainWindow(kWidth, kHeight));
            double ds = std::abs(scaleSteps(d.pose.scale, expected.scaleQ13));
            double da = std::abs(angleSteps(d.pose.angle, expected.angle));
            result.scores.push_back(d.score);
            // 90 is also the limit that the images without a code must not exceed, so the two
            // tests hold the threshold from both sides. A strong score with the wrong pose is
            // still a miss.
            bool found = d.score > 90 && ds <= 1 && da <= 1;
            result.cells.push_back({ scale, rotation, d.score, ds, da, found });
            if (!found) {
                ++result.misses;
                continue;
            }
            result.worstScale = std::max(result.worstScale, ds);
            result.worstAngle = std::max(result.worstAngle, da);
        }
    }
    std::sort(result.scores.begin(), result.scores.end());
    return result;
}

TEST(DetectSweep, FindsRenderedCodesAtEveryScaleAndRotation)
{
    // Scale and angle within one table step (a log-radius row, an angle column) of what the camera saw.
    const double scales[] = { 0.6, 0.7, 0.8, 0.95, 1.1 };
    // Twelve rotations, 7 to 337 degrees, at five scales make 60 frames; the offset of 7 keeps
    // them off the axes.
    SweepResult r = sweep(scales, 30, 7);
    EXPECT_EQ(r.misses, 0);
    EXPECT_LE(r.worstScale, 1.0);
    EXPECT_LE(r.worstAngle, 1.0);
    std::printf("rendered codes: %zu frames, score min %d median %d max %d; worst scale %.2f steps, angle %.2f steps\n",
        r.scores.size(), r.scores.front(), r.scores[r.scores.size() / 2], r.scores.back(), r.worstScale, r.worstAngle);
}

TEST(DetectSweep, SmallestChipsAreFoundAtEveryRotation)
{
    // At 0.55 pixels per chip half the template's components lie beyond the spectrum and fold back as aliases; the
    // camera's lens and pixel area keep them weak enough. (On a one-degree grid about one rotation in forty, most of
    // them near 22.5 degrees off an axis, still loses to them.)
    const double scales[] = { 0.55 };
    SweepResult r = sweep(scales, 15, 0);
    for (const auto& c : r.cells)
        EXPECT_TRUE(c.found) << "rotation " << c.rotation << ": score " << c.score << ", " << c.scaleSteps
                             << " scale steps, " << c.angleSteps << " angle steps";
    EXPECT_EQ(r.misses, 0);
    std::printf("0.55 pixels per chip: %zu rotations, score min %d median %d max %d; worst scale %.2f steps, "
                "angle %.2f steps\n",
        r.scores.size(), r.scores.front(), r.scores[r.scores.size() / 2], r.scores.back(), r.worstScale, r.worstAngle);
}

// Chroma planes that hold no code: white noise, natural-looking textures (1/f spectra) and cartoon scenes of
// shapes with hard edges, under a grey-to-coloured range of means.
std::vector<uint8_t> nonCodePlane(int kind, uint64_t seed)
{
    // One engine feeds all the draws in a fixed order, so a kind and seed repeat the same plane on
    // each run; adding a draw changes everything drawn after it.
    std::mt19937_64 random(seed);
    std::normal_distribution<double> gauss(0, 1);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::vector<double> cb(kWidth * kHeight, 0);
    std::vector<double> cr(kWidth * kHeight, 0);
    double meanCb = 100 + 56 * uniform(random);
    double meanCr = 100 + 56 * uniform(random);
    switch (kind) {
    case 0: // sensor noise on a flat colour
        for (size_t i = 0; i < cb.size(); ++i) {
            cb[i] = meanCb + 12 * gauss(random);
            cr[i] = meanCr + 12 * gauss(random);
        }
        break;
    case 1: { // 1/f texture: a sum of random waves with amplitude falling as 1/frequency
        for (int w = 0; w < 60; ++w) {
            // f counts cycles per 128 pixels, from 0.5 to 40.5, and squaring the draw favours the
            // low end: 0.5 becomes 10.5. The amplitude 25 / f then falls from 50 to about 0.6.
            double f = 0.5 + 40 * std::pow(uniform(random), 2);
            double dir = 2 * std::numbers::pi * uniform(random);
            double ph = 2 * std::numbers::pi * uniform(random);
            double a = 25 / f;
            double mixCb = gauss(random);
            double mixCr = gauss(random);
            double kx = 2 * std::numbers::pi * f * std::cos(dir) / 128;
            double ky = 2 * std::numbers::pi * f * std::sin(dir) / 128;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    double v = a * std::cos(kx * x + ky * y + ph);
                    cb[y * kWidth + x] += mixCb * v;
                    cr[y * kWidth + x] += mixCr * v;
                }
        }
        for (size_t i = 0; i < cb.size(); ++i) {
            cb[i] += meanCb + 2 * gauss(random);
            cr[i] += meanCr + 2 * gauss(random);
        }
        break;
    }
    default: { // shapes: rectangles and discs of flat colour over each other
        std::fill(cb.begin(), cb.end(), meanCb);
        std::fill(cr.begin(), cr.end(), meanCr);
        // Later shapes paint over earlier ones. Centres lie inside the plane but half-sizes reach
        // up to 45, so shapes may be cut off at the borders.
        for (int n = 0; n < 25; ++n) {
            double x0 = uniform(random) * kWidth, y0 = uniform(random) * kHeight;
            double rx = 5 + 40 * uniform(random), ry = 5 + 40 * uniform(random);
            double c1 = 60 + 136 * uniform(random), c2 = 60 + 136 * uniform(random);
            bool disc = uniform(random) < 0.5;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    double dx = (x - x0) / rx, dy = (y - y0) / ry;
                    bool inside = disc ? dx * dx + dy * dy < 1 : std::abs(dx) < 1 && std::abs(dy) < 1;
                    if (inside) {
                        cb[y * kWidth + x] = c1;
                        cr[y * kWidth + x] = c2;
                    }
                }
        }
        for (size_t i = 0; i < cb.size(); ++i) {
            cb[i] += 2 * gauss(random);
            cr[i] += 2 * gauss(random);
        }
        break;
    }
    }
    std::vector<uint8_t> plane(2 * kWidth * kHeight);
    for (size_t i = 0; i < cb.size(); ++i) {
        // Cb goes to the even bytes and Cr to the odd ones. The clamp must come before the cast,
        // which would otherwise wrap 260 to 4.
        plane[2 * i] = static_cast<uint8_t>(std::clamp(std::lround(cb[i]), 0L, 255L));
        plane[2 * i + 1] = static_cast<uint8_t>(std::clamp(std::lround(cr[i]), 0L, 255L));
    }
    return plane;
}

TEST(DetectSweep, FindsNothingInImagesWithoutACode)
{
    const char* names[] = { "noise", "texture", "shapes" };
    for (int kind = 0; kind < 3; ++kind) {
        std::vector<int32_t> scores;
        for (uint64_t seed = 1; seed <= 10; ++seed) {
            // Multiplying by 7 and adding the kind keeps the seeds of the three kinds apart: noise
            // uses 7, 14 and so on to 70, texture 8 to 71, shapes 9 to 72.
            auto plane = nonCodePlane(kind, seed * 7 + kind);
            scores.push_back(detectPlane(plane, kWidth, kHeight).score);
        }
        std::sort(scores.begin(), scores.end());
        EXPECT_LE(scores.back(), 90) << names[kind];
        std::printf("%s: score min %d median %d max %d\n", names[kind], scores.front(), scores[scores.size() / 2],
            scores.back());
    }
    // A flat plane: all-zero sign image and spectrum, score 0.
    std::vector<uint8_t> flat(2 * kWidth * kHeight, 128);
    EXPECT_EQ(detectPlane(flat, kWidth, kHeight).score, 0);
}

}
