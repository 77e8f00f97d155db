/*
 * Plays simulated camera frames of an animated code into the perspective reader and records how
 * fast, how often and how correctly it recovers the payload. A Session owns the camera, the frame,
 * its smaller copies and one reader, so reader progress carries over from frame to frame within a
 * session and starts fresh in the next. Each capture overwrites the frame and then its levels, and
 * the buffers go to the reader before the following capture. The sweep stops at the first buffer
 * with a detection, while the false-detection count and the diagnosis put every buffer through.
 * The remaining functions build grids of cells and turn the collected outcomes and figures into
 * text.
 */
#include "companion/reader/tests/RobustnessSweep.h"

#include "companion/reader/JWImagePerspectiveReader.h"
#include "platform/media/CameraModel.h"
#include "platform/watch/PairingCodeRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <set>
#include <tuple>

namespace vyra::testing {

namespace {

// Measured on the session's own clock; the comparison is strict, so a gap of exactly 4 s does not
// yet reset.
constexpr double kResetAfterSeconds = 4.0;
// The zero of an unsigned 8-bit colour difference. It fills the level planes once, and since only
// the picture's rectangle is rewritten later, the padding around it keeps this value.
constexpr uint8_t kNeutralChroma = 128;

using Matrix = std::array<double, 9>;

// One level of the scanner's pyramid in chroma pixels: its picture's size and where it sits in the frame-sized
// plane.
struct Level {
    int width;
    int height;
    int left;
    int top;
};

// The scanner's level sizes: the frame scaled by 1 / 1.3^k, luma sizes rounded up to 16, while the smaller side
// is at least 64 luma pixels, at most four.
std::vector<Level> levelsOf(const SweepOptions& options)
{
    std::vector<Level> levels;
    // With no levels, a session has a single buffer, the frame itself.
    if (!options.pyramid)
        return levels;
    // Chroma has half the luma resolution in both directions, so the sizes are computed in luma
    // and halved again when a level is stored.
    int lumaWidth = 2 * options.width;
    int lumaHeight = 2 * options.height;
    float s = 1.0f;
    int previousWidth = lumaWidth;
    int previousHeight = lumaHeight;
    while (levels.size() < 4) {
        // The divisor grows from the original frame, not from the rounded previous level, so
        // rounding does not accumulate over the levels.
        s *= 1.3f;
        // Rounds to the nearest integer, then up to a multiple of 16. For a 320x240 chroma frame
        // the luma width is 640: 640 / 1.3 = 492.3 gives 492, then 496. The height 480 gives 369,
        // then 384, so the first level is 248x192 chroma pixels.
        int w = (int(float(lumaWidth) / s + 0.5f) + 15) & ~15;
        int h = (int(float(lumaHeight) / s + 0.5f) + 15) & ~15;
        // Rounding up can undo the shrinking: a side of 64 divided by 1.3 gives 49, which goes
        // back to 64. A level must be smaller than the previous one in both directions, or the
        // list ends.
        if (w < 1 || h < 1 || w >= previousWidth || h >= previousHeight || std::min(w, h) < 64)
            break;
        Level level { w / 2, h / 2, 0, 0 };
        // The 248x192 level in a 320x240 plane lands at (36, 24). Without centring, both offsets
        // stay 0.
        if (options.centredLevels) {
            level.left = (options.width - level.width) / 2;
            level.top = (options.height - level.height) / 2;
        }
        levels.push_back(level);
        previousWidth = w;
        previousHeight = h;
    }
    return levels;
}

// Scales the picture `from` of `source` into the picture `to` of `target` (both frame-sized planes), bilinear
// with pixel centres aligned and 8-bit weights: the stand-in for the scanner's pixel transfer.
void scalePicture(const std::vector<uint8_t>& source, const Level& from, std::vector<uint8_t>& target, const Level& to,
    int bytesPerRow)
{
    struct Tap {
        int index;
        int weight; // of the next sample, 1/256
    };
    // For each target sample, finds the source sample before it and the weight of the one after.
    // Going from 4 samples to 2, target 0 falls at 0.5 * 2 - 0.5 = 0.5, so index 0 with weight
    // 128, and target 1 at 2.5, so index 2 with weight 128.
    auto taps = [](int sourceSize, int targetSize) {
        std::vector<Tap> out(static_cast<size_t>(targetSize));
        double ratio = double(sourceSize) / targetSize;
        for (int i = 0; i < targetSize; ++i) {
            // The clamp keeps positions near the border on existing samples, so the picture's edge
            // is repeated and the padding around it is not mixed in.
            double f = std::clamp((i + 0.5) * ratio - 0.5, 0.0, sourceSize - 1.0);
            // Stopping at the last but one sample keeps index + 1 inside the picture. A position
            // on the very last sample then gets weight 256, which selects it alone. This needs at
            // least two samples along each side of the source.
            int index = std::min(int(f), sourceSize - 2);
            out[static_cast<size_t>(i)] = { index, int(std::lround((f - index) * 256)) };
        }
        return out;
    };
    const std::vector<Tap> across = taps(from.width, to.width);
    const std::vector<Tap> down = taps(from.height, to.height);
    for (int y = 0; y < to.height; ++y) {
        const Tap& ty = down[static_cast<size_t>(y)];
        // A pixel is two bytes, Cb and Cr, hence the doubled horizontal offset. Both planes share
        // one row stride, whatever the size of the picture inside them.
        const uint8_t* upper = source.data() + size_t(from.top + ty.index) * bytesPerRow + 2 * from.left;
        const uint8_t* lower = upper + bytesPerRow;
        uint8_t* out = target.data() + size_t(to.top + y) * bytesPerRow + 2 * to.left;
        for (int x = 0; x < to.width; ++x) {
            const Tap& tx = across[static_cast<size_t>(x)];
            // The two channels are interleaved, so the same channel of the next pixel is two bytes
            // further on.
            for (int c = 0; c < 2; ++c) {
                int i = 2 * tx.index + c;
                int top = upper[i] * (256 - tx.weight) + upper[i + 2] * tx.weight;
                int bottom = lower[i] * (256 - tx.weight) + lower[i + 2] * tx.weight;
                // The weights sum to 256 in each direction, 65536 together, so the shift by 16
                // restores the range and 32768 rounds to nearest. With all samples at 255 the
                // result is 255, so the cast cannot wrap.
                out[2 * x + c] = uint8_t((top * (256 - ty.weight) + bottom * ty.weight + 32768) >> 16);
            }
        }
    }
}

// A session as the scanner runs it: the camera, the pyramid's planes, the reader.
class Session {
public:
    // Members are initialised in the order of their declaration, so the camera exists before the
    // reader asks it for the row stride. The start offset moves each session to another moment of
    // the animation: session 3 begins at 1.11 s.
    Session(const SweepCell& cell, const SweepOptions& options, int session)
        : m_options(options)
        , m_camera(settingsFor(cell, options, session))
        , m_levels(levelsOf(options))
        , m_reader(uint32_t(options.height), uint32_t(options.width), uint32_t(m_camera.bytesPerRow()), 1)
        , m_start(0.37 * session)
    {
        m_reader.Initialize();
        // Each level gets a plane of the full frame size, so every buffer can go to the reader
        // with the same dimensions and stride.
        for (size_t i = 0; i < m_levels.size(); ++i)
            m_planes.emplace_back(size_t(m_camera.bytesPerRow()) * options.height, kNeutralChroma);
    }

    CameraModel& camera() { return m_camera; }
    JWImagePerspectiveReader& reader() { return m_reader; }
    const std::vector<Level>& levels() const { return m_levels; }

    // The frame at `seconds` of the session, then the pyramid's planes refreshed from it; buffer 0 is the frame,
    // buffer k + 1 level k.
    void capture(PairingCodeRenderer& renderer, double seconds)
    {
        // The frame has to be replaced first, because the levels are computed from it.
        m_frame = m_camera.capture(renderer, m_start + seconds);
        refreshLevels();
    }
    // A frame of the blank screen: the code far off the plane.
    void captureBlank(PairingCodeRenderer& renderer, double seconds)
    {
        // Works on a copy of the settings, so the session's own camera keeps its pose and seed.
        CameraSettings settings = m_camera.settings();
        settings.translateX = 100.0 * settings.width;
        // Each blank frame is taken by a newly built camera, which would otherwise start from the
        // same seed every time. Mixing in the milliseconds separates them: seed 1 at 0.1 s becomes
        // 7919 + 100 = 8019.
        settings.seed = settings.seed * 7919 + uint64_t(seconds * 1000);
        m_frame = CameraModel(settings).capture(renderer, m_start + seconds);
        refreshLevels();
    }
    size_t bufferCount() const { return 1 + m_planes.size(); }
    // The pointer refers to the session's storage and its contents hold only until the next
    // capture.
    const uint8_t* buffer(size_t index) const { return index ? m_planes[index - 1].data() : m_frame.data(); }

    int process(size_t index, SingleFrameDetectorResult* result)
    {
        // Height comes before width here, as in the reader's constructor.
        return m_reader.ProcessUVFrame(buffer(index), uint32_t(m_options.height), uint32_t(m_options.width),
            uint32_t(m_camera.bytesPerRow()), result);
    }

    // The scanner's decode loop: the frame, then each level, until a detection or a failure.
    int processFrame(SingleFrameDetectorResult* result)
    {
        // Both the returned code and the result belong to the last buffer processed. A nonzero
        // code ends the loop just as a detection does, so the remaining levels are skipped for
        // this frame.
        int code = 0;
        for (size_t b = 0; b < bufferCount(); ++b) {
            code = process(b, result);
            if (code || result->detected)
                break;
        }
        return code;
    }

    // Level picture pixel (x, y) (or frame pixel, for buffer 0) as a point of the camera frame, pixel centres
    // at +0.5, in homogeneous coordinates.
    Matrix bufferToFrame(size_t index) const
    {
        // The map only moves pixel indices to pixel centres.
        if (!index)
            return { 1, 0, 0.5, 0, 1, 0.5, 0, 0, 1 };
        const Level& level = m_levels[index - 1];
        double sx = double(m_options.width) / level.width;
        double sy = double(m_options.height) / level.height;
        // Takes the level's offset off, then scales: x becomes sx * (x + 0.5 - left). For a
        // 496-wide level at 72 in a 640-wide plane, x = 319.5 gives 248 * 640 / 496 = 320, the
        // frame's middle. The two factors are kept apart because rounding to 16 makes them differ,
        // here 640 / 496 against 360 / 280.
        return { sx, 0, sx * (0.5 - level.left), 0, sy, sy * (0.5 - level.top), 0, 0, 1 };
    }

private:
    static CameraSettings settingsFor(const SweepCell& cell, const SweepOptions& options, int session)
    {
        CameraSettings settings;
        settings.width = options.width;
        settings.height = options.height;
        settings.chipScale = cell.chipScale;
        settings.tiltDegrees = cell.tiltDegrees;
        // A fixed axis applies to every session; unset, session 2 turns about 60 degrees.
        settings.tiltAxisDegrees = cell.tiltAxisDegrees.value_or(30.0 * session);
        settings.rotationDegrees = cell.rotationDegrees;
        settings.blurSigma = cell.blurSigma;
        settings.noiseSigma = cell.noiseSigma;
        settings.whiteBalanceCb = cell.whiteBalance;
        settings.whiteBalanceCr = -cell.whiteBalance;
        settings.framesPerSecond = cell.framesPerSecond;
        // The exposure is at most half the frame interval: 1/60 s at 10 and at 30 fps, 1/120 s at
        // 60 fps.
        settings.exposureTime = std::min(1.0 / 60, 0.5 / cell.framesPerSecond);
        settings.supersampling = 2;
        // Sessions of one cell get different seeds, yet the same options repeat the same run.
        settings.seed = options.seed + uint64_t(session);
        settings.focal = options.focal;
        return settings;
    }

    // Builds each level from the one before it, not from the frame, so the smoothing of the
    // earlier scalings carries on into the smaller levels. The order of the loop matters, since
    // level k reads what level k - 1 has just written.
    void refreshLevels()
    {
        const int bytesPerRow = m_camera.bytesPerRow();
        Level previous { m_options.width, m_options.height, 0, 0 };
        const std::vector<uint8_t>* source = &m_frame;
        for (size_t i = 0; i < m_levels.size(); ++i) {
            scalePicture(*source, previous, m_planes[i], m_levels[i], bytesPerRow);
            // The rectangle and the plane must advance together, because the next step reads this
            // picture at its offset inside its own plane.
            previous = m_levels[i];
            source = &m_planes[i];
        }
    }

    SweepOptions m_options;
    // Must stay declared ahead of the reader, whose initialiser uses this camera's row stride.
    CameraModel m_camera;
    std::vector<Level> m_levels;
    std::vector<std::vector<uint8_t>> m_planes;
    std::vector<uint8_t> m_frame;
    JWImagePerspectiveReader m_reader;
    double m_start;
};

// Window pixel (x, y) of a geometry as a point of the buffer (pixel indices, as the warps sample).
Matrix windowToBuffer(const UVPredistortBlockConfig& config, uint32_t geometry)
{
    const PredistortionHypothesis& hypothesis = config.hypothesis(geometry);
    // The hypothesis without tilt or rotation has no warp: its window is a plain shift that puts
    // window pixel (64, 64) on the block centre.
    if (hypothesis.tiltDegrees == 0 && hypothesis.rotationDegrees == 0) {
        const BlockGeometry* g = const_cast<UVPredistortBlockConfig&>(config).GetGeometry(0);
        return { 1, 0, g->centreX - 64.0, 0, 1, g->centreY - 64.0, 0, 0, 1 };
    }
    // The coefficients are fixed point with 20 fractional bits, so 524288 stands for 0.5. Eight
    // are read and the ninth is 1 by normalisation.
    const int32_t* h = config.windowHomography(geometry).h;
    Matrix m {};
    for (int i = 0; i < 8; ++i)
        m[size_t(i)] = h[i] / 1048576.0;
    m[8] = 1;
    return m;
}

// Scale and angle errors in steps of the detect stage's tables (a log-radius row, an angle column).
double scaleSteps(int32_t found, int32_t expected)
{
    // A logarithm needs a positive ratio, so a scale of zero or less counts as an error of 99
    // steps.
    if (found <= 0 || expected <= 0)
        return 99;
    // The table spreads the radii from 12 to 63 over 104 logarithmic rows, about 1.6 percent per
    // row. A scale found 10 percent too large is therefore close to 6 steps off.
    return std::log(double(found) / expected) / (std::log(63.0 / 12.0) / 104);
}

double angleSteps(int32_t found, int32_t expected)
{
    // The mask wraps the difference into one half turn, also when it is negative. Found 100
    // against expected 16300 gives -16200, which becomes 184, or 1.8 columns. The reverse gives
    // 16200, which the next step turns into -184.
    int32_t d = (found - expected) & 16383; // half a turn is 16384
    if (d >= 8192)
        d -= 16384;
    return d / (16384.0 / 160);
}

// Takes its argument by value so that sorting leaves the caller's order alone. For an even count
// it returns the upper of the two middle values: 3 for 1, 2, 3, 4.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}

// Covers the solved sessions only, and is 0 when there are none, so the solved count has to be
// looked at before this value means anything.
double SweepOutcome::medianSecondsToPayload() const
{
    return median(secondsToPayload);
}

// Sessions that run out of time add to neither solved nor wrong; they are what remains of the
// session count.
SweepOutcome RunSweepCell(const SweepCell& cell, const SweepOptions& options, const std::vector<uint8_t>& payload)
{
    SweepOutcome outcome;
    auto renderer = PairingCodeRenderer::forPayload(payload);
    if (!renderer)
        return outcome;
    for (int s = 0; s < options.sessions; ++s) {
        Session session(cell, options, s);
        JWImagePerspectiveReader& reader = session.reader();
        double watermark = 0;
        ++outcome.sessions;
        for (int i = 0;; ++i) {
            double t = i / cell.framesPerSecond;
            // A frame exactly at the limit still runs: 1.5 s at 10 fps makes 16 frames, from 0 to
            // 1.5 s.
            if (t > options.maxSeconds)
                break;
            // The clock runs from the last Reset, not from the first progress. If progress first
            // appears 5 s into the session, the next frame already triggers a Reset. Without
            // progress the watermark stays where it is.
            if (reader.GetDecoderProgress() > 0 && t - watermark > kResetAfterSeconds) {
                watermark = t;
                reader.Reset();
            }
            session.capture(*renderer, t);
            SingleFrameDetectorResult result;
            // The returned code is not used, so a failure on one frame does not end the session;
            // the next frame simply follows.
            session.processFrame(&result);
            if (const uint8_t* bytes = reader.GetPayloadBytePtr()) {
                // Compares as many bytes as the expected payload has, so the reader's buffer must
                // hold at least that many.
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

// Runs a single session with index 0, whatever the options ask for.
int CountFalseDetections(const SweepCell& cell, const SweepOptions& options, int frames)
{
    // The payload's content does not matter, since the code is moved out of view; it only serves
    // to obtain a renderer.
    auto renderer = PairingCodeRenderer::forPayload(std::vector<uint8_t>(110, 0));
    if (!renderer)
        return 0;
    Session session(cell, options, 0);
    int detections = 0;
    for (int i = 0; i < frames; ++i) {
        session.captureBlank(*renderer, i / cell.framesPerSecond);
        // No early stop here: a detection in the frame must not hide one in a level. Six frames
        // with four levels can thus count up to 30.
        for (size_t b = 0; b < session.bufferCount(); ++b) {
            SingleFrameDetectorResult result;
            session.process(b, &result);
            detections += result.detected ? 1 : 0;
        }
    }
    return detections;
}

// Scores are gathered for every frame, detected or not, so this median also reflects the misses.
double GeometryFigures::medianScore() const
{
    return median(scores);
}

double GeometryFigures::bestScore() const
{
    return scores.empty() ? 0 : *std::max_element(scores.begin(), scores.end());
}

// Works in two passes: the first lays out one entry per buffer and geometry with what the camera
// model expects, the second runs the frames and fills the entries in. The reader is never reset in
// between.
SweepDiagnosis DiagnoseSweepCell(const SweepCell& cell, const SweepOptions& options,
    const std::vector<uint8_t>& payload, int sessionIndex, int frames)
{
    SweepDiagnosis diagnosis;
    auto renderer = PairingCodeRenderer::forPayload(payload);
    if (!renderer)
        return diagnosis;
    Session session(cell, options, sessionIndex);
    char line[256];
    // The settings are taken from the camera, where the tilt axis is already resolved for this
    // session.
    const CameraSettings& camera = session.camera().settings();
    std::snprintf(line, sizeof line,
        "plane %dx%d, focal %.0f, chip scale %.2f, tilt %.0f about %.0f, rotation %.0f; %d frames from %.2f s",
        options.width, options.height, camera.focal, camera.chipScale, camera.tiltDegrees, camera.tiltAxisDegrees,
        camera.rotationDegrees, frames, 0.37 * sessionIndex);
    diagnosis.heading = line;
    diagnosis.frames = frames;

    JWImagePerspectiveReader& reader = session.reader();
    // These references point into the reader's internals and live no longer than the session.
    UVPredistortBlockConfig& config = *reader.internal()->config;
    MultiBlockReader& blocks = *reader.internal()->reader;
    const uint32_t geometries = config.GetGeometryCount();
    for (size_t b = 0; b < session.bufferCount(); ++b) {
        SweepDiagnosis::Buffer buffer { options.width, options.height, 0, 0, {} };
        if (b) {
            const Level& level = session.levels()[b - 1];
            buffer = { level.width, level.height, level.left, level.top, {} };
        }
        for (uint32_t g = 0; g < geometries; ++g) {
            GeometryFigures figures;
            figures.geometry = g;
            figures.tiltDegrees = config.hypothesis(g).tiltDegrees;
            figures.rotationDegrees = config.hypothesis(g).rotationDegrees;
            // The window's pixel (64, 64) is its centre, where the detect stage's pose applies.
            CameraModel::Pose oracle = session.camera().oracle(
                CameraModel::compose(session.bufferToFrame(b), windowToBuffer(config, g)), 64, 64);
            figures.oracleChipScale = oracle.chipScale;
            figures.anisotropy = oracle.anisotropy;
            buffer.geometries.push_back(figures);
        }
        // Buffers and geometries are appended in index order, because the frame loop addresses
        // them by the same two indices.
        diagnosis.buffers.push_back(buffer);
    }

    for (int f = 0; f < frames; ++f) {
        session.capture(*renderer, f / cell.framesPerSecond);
        for (size_t b = 0; b < session.bufferCount(); ++b) {
            SingleFrameDetectorResult result;
            session.process(b, &result);
            for (uint32_t g = 0; g < geometries; ++g) {
                GeometryFigures& figures = diagnosis.buffers[b].geometries[g];
                // The records are read straight after the buffer was processed, before the next
                // buffer goes through the same reader.
                const BlockRecord& record = blocks.records()[g];
                CameraModel::Pose oracle = session.camera().oracle(
                    CameraModel::compose(session.bufferToFrame(b), windowToBuffer(config, g)), 64, 64);
                figures.scores.push_back(record.score);
                if (record.status == BlockRecord::kBlockRead && record.payloadInfo.blockType == 10)
                    ++figures.taken;
                // The status values are compared by order, so the stages must keep ascending
                // values. Geometries below detection add no errors, which limits the error medians
                // to detections.
                if (record.status < BlockRecord::kDetected)
                    continue;
                ++figures.detected;
                // Absolute values, so that errors of opposite sign do not cancel in the median.
                figures.scaleErrors.push_back(std::abs(scaleSteps(record.detectedScale, oracle.scaleQ13)));
                figures.angleErrors.push_back(std::abs(angleSteps(record.pose.angle, oracle.angle)));
                if (record.status >= BlockRecord::kFitAccepted)
                    ++figures.fitAccepted;
            }
            // What the read stage makes of every accepted geometry (the pipeline reads only the best one).
            for (uint32_t g = 0; g < geometries; ++g) {
                const BlockRecord& record = blocks.records()[g];
                if (record.status < BlockRecord::kFitAccepted)
                    continue;
                const uint8_t* base = nullptr;
                int32_t height = 0, width = 0, centreX = 0, centreY = 0, bytesPerPixel = 0;
                if (config.GetBlockSource(g, &base, &height, &width, &centreX, &centreY, &bytesPerPixel) || !base)
                    continue;
                // ReadFrame takes a mutable pointer, so it gets a copy and the record keeps its
                // pose.
                BlockPose pose = record.pose;
                PayloadInfo info;
                // Width comes before height here, the reverse of GetBlockSource above.
                blocks.readStage()->ReadFrame(
                    base, width, height, centreX, centreY, bytesPerPixel, &pose, &info, nullptr);
                GeometryFigures& figures = diagnosis.buffers[b].geometries[g];
                // Taken after each read, decoded or not, and before the next read uses the same
                // stage.
                figures.contributing.push_back(blocks.readStage()->contributingBlocks());
                if (info.success)
                    ++figures.decodes;
            }
        }
    }
    return diagnosis;
}

std::string SweepDiagnosis::table() const
{
    std::string text = heading + "\n";
    char line[256];
    for (size_t b = 0; b < buffers.size(); ++b) {
        const Buffer& buffer = buffers[b];
        if (!b)
            std::snprintf(line, sizeof line, "frame %dx%d\n", buffer.width, buffer.height);
        else
            std::snprintf(line, sizeof line, "level %zu: %dx%d at (%d, %d) of the plane\n", b - 1, buffer.width,
                buffer.height, buffer.left, buffer.top);
        text += line;
        // The column widths here have to match those of the row format below.
        text += "  geometry      oracle px/chip anisotropy | score med  max  det  fit | scale err angle err | "
                "blocks decodes taken\n";
        for (const GeometryFigures& g : buffer.geometries) {
            std::snprintf(line, sizeof line,
                "  %u (%2.0f, %3.0f) %13.3f %10.3f | %9.0f %4.0f %4d %4d | %9.2f %9.2f | %6.1f %7d %5d\n", g.geometry,
                g.tiltDegrees, g.rotationDegrees, g.oracleChipScale, g.anisotropy, g.medianScore(), g.bestScore(),
                g.detected, g.fitAccepted, median(g.scaleErrors), median(g.angleErrors), median(g.contributing),
                g.decodes, g.taken);
            text += line;
        }
    }
    return text;
}

std::string SweepDiagnosis::summary() const
{
    // The geometry that got furthest (decodes, then fits, detections, score), and the squarest view offered.
    const GeometryFigures* best = nullptr;
    const GeometryFigures* squarest = nullptr;
    size_t bestBuffer = 0;
    // Tuples compare from left to right, so one decode outranks any number of fits: (1, 1, 1, 50)
    // beats (0, 2, 2, 90).
    auto rank
        = [](const GeometryFigures& g) { return std::make_tuple(g.decodes, g.fitAccepted, g.detected, g.bestScore()); };
    for (size_t b = 0; b < buffers.size(); ++b) {
        for (const GeometryFigures& g : buffers[b].geometries) {
            // The strict comparison keeps the earlier candidate on a tie, so the frame is
            // preferred to its levels.
            if (!best || rank(g) > rank(*best)) {
                best = &g;
                bestBuffer = b;
            }
            // Only the frame's geometries compete for the squarest view; a smaller anisotropy is
            // squarer, with 1 for a square.
            if (!b && (!squarest || g.anisotropy < squarest->anisotropy))
                squarest = &g;
        }
    }
    // A diagnosis that could not obtain a renderer has no buffers and ends here.
    if (!best || !squarest)
        return heading + "\n";
    char where[32] = "frame";
    if (bestBuffer)
        std::snprintf(where, sizeof where, "level %zu", bestBuffer - 1);
    char line[400];
    std::snprintf(line, sizeof line,
        "%s\n  squarest view: geometry %u (%.0f, %.0f), anisotropy %.3f; furthest: %s geometry %u (%.0f, %.0f), "
        "anisotropy %.3f, score best %.0f, detected %d, fit %d, decoded %d of %d frames\n",
        heading.c_str(), squarest->geometry, squarest->tiltDegrees, squarest->rotationDegrees, squarest->anisotropy,
        where, best->geometry, best->tiltDegrees, best->rotationDegrees, best->anisotropy, best->bestScore(),
        best->detected, best->fitAccepted, best->decodes, frames);
    return line;
}

std::vector<SweepCell> SweepGrid(const std::vector<double>& chipScales, const std::vector<double>& tilts,
    const std::vector<double>& rotations, const std::vector<double>& blurs, const std::vector<double>& noises,
    const std::vector<double>& whiteBalances, const std::vector<double>& frameRates,
    const std::vector<double>& tiltAxes)
{
    std::vector<std::optional<double>> axes(tiltAxes.begin(), tiltAxes.end());
    // One unset entry lets the axis loop run once. An empty list for any other parameter produces
    // no cells at all.
    if (axes.empty())
        axes.emplace_back();
    std::vector<SweepCell> cells;
    // Chip scale varies slowest and frame rate fastest. The cell is filled by position in the
    // field order of SweepCell, where the axis comes last although its loop is third.
    for (double scale : chipScales)
        for (double tilt : tilts)
            for (const std::optional<double>& axis : axes)
                for (double rotation : rotations)
                    for (double blur : blurs)
                        for (double noise : noises)
                            for (double balance : whiteBalances)
                                for (double fps : frameRates)
                                    cells.push_back({ scale, tilt, rotation, blur, noise, balance, fps, axis });
    return cells;
}

std::string SweepTableHeader()
{
    return "scale  tilt  axis   rot  blur noise    wb   fps | solved wrong  median s  x floor\n";
}

std::string SweepTableRow(const SweepCell& c, const SweepOutcome& o)
{
    // Five characters wide, like the number that replaces it, so the columns stay aligned.
    char axis[16] = "  var";
    if (c.tiltAxisDegrees)
        std::snprintf(axis, sizeof axis, "%5.0f", *c.tiltAxisDegrees);
    double median = o.medianSecondsToPayload();
    char ratio[16] = "      -";
    // Without a solved session the median is 0 and its ratio would look like a perfect time, so
    // the dash stays. A median of 0.945 s gives 1.50.
    if (o.solved)
        std::snprintf(ratio, sizeof ratio, "%7.2f", median / kFloorSecondsToPayload);
    char line[200];
    std::snprintf(line, sizeof line, "%5.2f %5.0f %s %5.0f %5.2f %5.1f %5.1f %5.0f | %3d/%-3d %5d %9.2f %s\n",
        c.chipScale, c.tiltDegrees, axis, c.rotationDegrees, c.blurSigma, c.noiseSigma, c.whiteBalance,
        c.framesPerSecond, o.solved, o.sessions, o.wrong, median, ratio);
    return line;
}

std::string SweepAxisTable(const std::vector<SweepCell>& cells, const std::vector<SweepOutcome>& outcomes)
{
    // Keeps the raw times, so the median is taken over all merged sessions and not over the
    // medians of the cells.
    struct Merged {
        int sessions { 0 };
        int solved { 0 };
        std::vector<double> seconds;
    };
    std::set<double> axes;
    std::map<std::pair<double, double>, std::map<double, Merged>> rows;
    // Cells and outcomes are paired by index; surplus entries of the longer list are ignored.
    for (size_t i = 0; i < cells.size() && i < outcomes.size(); ++i) {
        // An unset axis becomes -1, which sorts ahead of the real angles and yields the first
        // column. Fixed axes therefore have to be zero or more.
        double axis = cells[i].tiltAxisDegrees.value_or(-1);
        axes.insert(axis);
        // The keys are exact doubles, so cells merge only when their scale and tilt are identical,
        // as they are within one grid.
        Merged& m = rows[{ cells[i].chipScale, cells[i].tiltDegrees }][axis];
        m.sessions += outcomes[i].sessions;
        m.solved += outcomes[i].solved;
        m.seconds.insert(m.seconds.end(), outcomes[i].secondsToPayload.begin(), outcomes[i].secondsToPayload.end());
    }
    std::string text = "| px/chip | tilt |";
    char entry[64];
    for (double axis : axes) {
        if (axis < 0)
            std::snprintf(entry, sizeof entry, " axis varied |");
        else
            std::snprintf(entry, sizeof entry, " axis %.0f |", axis);
        text += entry;
    }
    text += "\n|---|---|";
    for (size_t i = 0; i < axes.size(); ++i)
        text += "---|";
    text += "\n";
    for (const auto& [key, byAxis] : rows) {
        std::snprintf(entry, sizeof entry, "| %.2f | %.0f |", key.first, key.second);
        text += entry;
        for (double axis : axes) {
            auto it = byAxis.find(axis);
            // A combination that was not run leaves an empty entry, which keeps the columns in
            // place and stays distinct from 0 solved.
            if (it == byAxis.end()) {
                text += " |";
                continue;
            }
            const Merged& m = it->second;
            // Three of four sessions solved in 0.7, 0.9 and 1.2 s give a median of 0.9 s and the
            // entry 3/4 1.43.
            if (m.solved)
                std::snprintf(entry, sizeof entry, " %d/%d %.2f |", m.solved, m.sessions,
                    median(m.seconds) / kFloorSecondsToPayload);
            else
                std::snprintf(entry, sizeof entry, " 0/%d - |", m.sessions);
            text += entry;
        }
        text += "\n";
    }
    return text;
}

}
