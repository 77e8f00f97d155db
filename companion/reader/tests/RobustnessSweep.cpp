#include "companion/reader/tests/RobustnessSweep.h"

#include "companion/reader/JWImagePerspectiveReader.h"
#include "platform/media/CameraModel.h"
#include "platform/watch/PairingCodeRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vyra::testing {

namespace {

constexpr double kResetAfterSeconds = 4.0;

// The scanner's pyramid: level k is the frame scaled by 1 / 1.3^k (luma sizes rounded up to 16), drawn into the
// top-left corner of a buffer as large as the frame; the padding holds neutral chroma.
std::vector<uint8_t> scaledLevel(
    const std::vector<uint8_t>& plane, int width, int height, int bytesPerRow, int levelWidth, int levelHeight)
{
    std::vector<uint8_t> level(plane.size(), 128);
    double sx = double(width) / levelWidth;
    double sy = double(height) / levelHeight;
    for (int y = 0; y < levelHeight; ++y) {
        double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, height - 1.001);
        int y0 = int(fy);
        double wy = fy - y0;
        for (int x = 0; x < levelWidth; ++x) {
            double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, width - 1.001);
            int x0 = int(fx);
            double wx = fx - x0;
            for (int c = 0; c < 2; ++c) {
                auto at = [&](int yy, int xx) { return double(plane[size_t(yy) * bytesPerRow + 2 * xx + c]); };
                double top = at(y0, x0) * (1 - wx) + at(y0, x0 + 1) * wx;
                double bottom = at(y0 + 1, x0) * (1 - wx) + at(y0 + 1, x0 + 1) * wx;
                level[size_t(y) * bytesPerRow + 2 * x + c] = uint8_t(std::lround(top * (1 - wy) + bottom * wy));
            }
        }
    }
    return level;
}

struct LevelSize {
    int width;
    int height;
};

std::vector<LevelSize> levelSizes(int width, int height)
{
    std::vector<LevelSize> sizes;
    int lumaWidth = 2 * width;
    int lumaHeight = 2 * height;
    float s = 1.0f;
    int previousWidth = lumaWidth;
    int previousHeight = lumaHeight;
    while (sizes.size() < 4) {
        s *= 1.3f;
        int w = (int(float(lumaWidth) / s + 0.5f) + 15) & ~15;
        int h = (int(float(lumaHeight) / s + 0.5f) + 15) & ~15;
        if (w < 1 || h < 1 || w >= previousWidth || h >= previousHeight || std::min(w, h) < 64)
            break;
        sizes.push_back({ w / 2, h / 2 });
        previousWidth = w;
        previousHeight = h;
    }
    return sizes;
}

}

double SweepOutcome::medianSecondsToPayload() const
{
    if (secondsToPayload.empty())
        return 0;
    std::vector<double> sorted = secondsToPayload;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
}

SweepOutcome RunSweepCell(const SweepCell& cell, const SweepOptions& options, const std::vector<uint8_t>& payload)
{
    SweepOutcome outcome;
    auto renderer = PairingCodeRenderer::forPayload(payload);
    if (!renderer)
        return outcome;
    const std::vector<LevelSize> levels
        = options.pyramid ? levelSizes(options.width, options.height) : std::vector<LevelSize> {};
    for (int session = 0; session < options.sessions; ++session) {
        CameraSettings settings;
        settings.width = options.width;
        settings.height = options.height;
        settings.chipScale = cell.chipScale;
        settings.tiltDegrees = cell.tiltDegrees;
        settings.tiltAxisDegrees = 30.0 * session;
        settings.rotationDegrees = cell.rotationDegrees;
        settings.blurSigma = cell.blurSigma;
        settings.noiseSigma = cell.noiseSigma;
        settings.whiteBalanceCb = cell.whiteBalance;
        settings.whiteBalanceCr = -cell.whiteBalance;
        settings.framesPerSecond = cell.framesPerSecond;
        settings.exposureTime = std::min(1.0 / 60, 0.5 / cell.framesPerSecond);
        settings.supersampling = 2;
        settings.seed = options.seed + uint64_t(session);
        CameraModel camera(settings);
        const uint32_t height = uint32_t(options.height);
        const uint32_t width = uint32_t(options.width);
        const uint32_t bytesPerRow = uint32_t(camera.bytesPerRow());
        JWImagePerspectiveReader reader(height, width, bytesPerRow, 1);
        reader.Initialize();

        // Each session meets the animation at another moment.
        double start = 0.37 * session;
        double watermark = 0;
        ++outcome.sessions;
        for (int i = 0;; ++i) {
            double t = i / cell.framesPerSecond;
            if (t > options.maxSeconds)
                break;
            if (reader.GetDecoderProgress() > 0 && t - watermark > kResetAfterSeconds) {
                watermark = t;
                reader.Reset();
            }
            auto frame = camera.capture(*renderer, start + t);
            std::vector<std::vector<uint8_t>> buffers;
            for (const LevelSize& level : levels)
                buffers.push_back(
                    scaledLevel(frame, options.width, options.height, int(bytesPerRow), level.width, level.height));
            SingleFrameDetectorResult result;
            int code = reader.ProcessUVFrame(frame.data(), height, width, bytesPerRow, &result);
            for (size_t b = 0; !code && !result.detected && b < buffers.size(); ++b)
                code = reader.ProcessUVFrame(buffers[b].data(), height, width, bytesPerRow, &result);
            if (const uint8_t* bytes = reader.GetPayloadBytePtr()) {
                if (std::equal(payload.begin(), payload.end(), bytes)) {
                    ++outcome.solved;
                    outcome.secondsToPayload.push_back(t);
                } else {
                    ++outcome.wrong;
                }
                break;
            }
        }
    }
    return outcome;
}

std::vector<SweepCell> SweepGrid(const std::vector<double>& chipScales, const std::vector<double>& tilts,
    const std::vector<double>& rotations, const std::vector<double>& blurs, const std::vector<double>& noises,
    const std::vector<double>& whiteBalances, const std::vector<double>& frameRates)
{
    std::vector<SweepCell> cells;
    for (double scale : chipScales)
        for (double tilt : tilts)
            for (double rotation : rotations)
                for (double blur : blurs)
                    for (double noise : noises)
                        for (double balance : whiteBalances)
                            for (double fps : frameRates)
                                cells.push_back({ scale, tilt, rotation, blur, noise, balance, fps });
    return cells;
}

std::string SweepTableHeader()
{
    return "scale  tilt   rot  blur noise    wb   fps | solved wrong  median s\n";
}

std::string SweepTableRow(const SweepCell& c, const SweepOutcome& o)
{
    char line[160];
    std::snprintf(line, sizeof line, "%5.2f %5.0f %5.0f %5.2f %5.1f %5.1f %5.0f | %3d/%-3d %5d %9.2f\n", c.chipScale,
        c.tiltDegrees, c.rotationDegrees, c.blurSigma, c.noiseSigma, c.whiteBalance, c.framesPerSecond, o.solved,
        o.sessions, o.wrong, o.medianSecondsToPayload());
    return line;
}

}
