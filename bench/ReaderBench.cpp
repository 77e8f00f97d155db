// One camera frame through the whole reader (JWImagePerspectiveReader::ProcessUVFrame) at the chroma sizes of
// 1920x1080 and 1280x720 video, split by what the frame leads to: no code in view, a code detected whose block
// does not decode (both read passes run), a payload block read, and the block that solves the payload. Each
// benchmark repeats to give the median and the 95th percentile of the time per frame. Each runs on the scalar
// reference kernels and on the fastest vector path (the label says which).
//
// Beside it, in the same binary and with the same number of frames: the worst camera frame as the scanner passes
// it (the frame and its four pyramid levels, each level's picture centred in a frame-sized plane as the scanner
// places it, five calls, none of which reads the block), a whole frame sequence,
// zxing-cpp reading a QR code from a luma frame of the same camera size, and the memory-bandwidth floor: a loop
// that reads and writes the bytes the full-size signal conversion reads and writes.
#include "companion/reader/JWImagePerspectiveReader.h"
#include "companion/reader/KernelPath.h"
#include "platform/media/CameraModel.h"
#include "platform/watch/PairingCodeEncoder.h"
#include "platform/watch/PairingCodeFountainEncoder.h"
#include "platform/watch/PairingCodeRenderer.h"

// zxing-cpp's results in UTF-8.
#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/ZXVersion.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

enum class Outcome { NoCode, Detected, Read, Solved };

struct Plane {
    int width;
    int height;
};

constexpr Plane k1080p { 960, 540 };
constexpr Plane k720p { 640, 360 };

std::vector<uint8_t> payload()
{
    std::string text = "watch-7F3A|pair|04.1|e2c4b8|1|ok";
    std::vector<uint8_t> bytes(110, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    return bytes;
}

vyra::CameraSettings camera(Plane plane)
{
    vyra::CameraSettings s;
    s.width = plane.width;
    s.height = plane.height;
    s.chipScale = plane.width >= 960 ? 1.0 : 0.8;
    s.rotationDegrees = 20;
    s.tiltDegrees = 18;
    s.blurSigma = 0.5;
    s.noiseSigma = 1.5;
    s.supersampling = 2;
    s.framesPerSecond = 10;
    return s;
}

// The frames of one plane size, rendered once.
struct Frames {
    std::vector<std::vector<uint8_t>> scenes; // no code
    std::vector<uint8_t> badBlock; // a code frame whose block CRC fails
    std::vector<std::vector<uint8_t>> blocks; // code frames of seeds 0..7
    // The scanner's pyramid of the bad-block frame: four levels, 1.3 times smaller each, each picture in the middle
    // of a buffer as large as the frame (where the scanner places it, around the plane's centre the reader looks at).
    std::vector<std::vector<uint8_t>> badLevels;
    int bytesPerRow { 0 };
};

// Bilinear scale of the interleaved chroma plane into the middle of a buffer of the same size, as the scanner's
// scaler fills a pyramid level (its picture's luma offset even, so the chroma offset is half of it, rounded down).
// The padding is left at neutral chroma.
std::vector<uint8_t> scaledLevel(
    const std::vector<uint8_t>& plane, int width, int height, int bytesPerRow, int levelWidth, int levelHeight)
{
    std::vector<uint8_t> level(plane.size(), 128);
    const int left = ((width - levelWidth) & ~1) / 2;
    const int top = ((height - levelHeight) & ~1) / 2;
    double sx = double(width) / levelWidth;
    double sy = double(height) / levelHeight;
    for (int y = 0; y < levelHeight; ++y) {
        double fy = std::min((y + 0.5) * sy - 0.5, height - 1.001);
        int y0 = std::max(0, int(fy));
        double wy = std::max(0.0, fy - y0);
        for (int x = 0; x < levelWidth; ++x) {
            double fx = std::min((x + 0.5) * sx - 0.5, width - 1.001);
            int x0 = std::max(0, int(fx));
            double wx = std::max(0.0, fx - x0);
            for (int c = 0; c < 2; ++c) {
                auto at = [&](int yy, int xx) { return double(plane[size_t(yy) * bytesPerRow + 2 * xx + c]); };
                double upper = at(y0, x0) * (1 - wx) + at(y0, x0 + 1) * wx;
                double lower = at(y0 + 1, x0) * (1 - wx) + at(y0 + 1, x0 + 1) * wx;
                level[size_t(top + y) * bytesPerRow + 2 * (left + x) + c]
                    = uint8_t(std::lround(upper * (1 - wy) + lower * wy));
            }
        }
    }
    return level;
}

const Frames& frames(Plane plane)
{
    static std::map<int, std::unique_ptr<Frames>> cache;
    auto& slot = cache[plane.width];
    if (slot)
        return *slot;
    slot = std::make_unique<Frames>();
    Frames& f = *slot;
    vyra::CameraModel cameraModel(camera(plane));
    f.bytesPerRow = cameraModel.bytesPerRow();

    auto renderer = *vyra::PairingCodeRenderer::forPayload(payload());
    for (int i = 0; i < 8; ++i)
        f.blocks.push_back(cameraModel.captureFrame(renderer, i));

    auto message = vyra::PairingCodeFountainEncoder::message(payload());
    auto bits = vyra::PairingCodeFountainEncoder::blockBits(9, vyra::PairingCodeFountainEncoder::blockData(message, 9));
    auto crc = vyra::PairingCodeEncoder::crcBits(bits, 1);
    bits.insert(bits.end(), crc.begin(), crc.end());
    bits.back() ^= 1;
    vyra::PairingCodeRenderer bad({ *vyra::PairingCodeEncoder::codeFrameFromBlockBits(10, bits) }, 10, 0.5f);
    f.badBlock = cameraModel.captureFrame(bad, 0);

    // Level sizes in luma pixels: round up to 16 of the frame over 1.3^k, chroma half of that.
    float s = 1.0f;
    for (int k = 1; k <= 4; ++k) {
        s *= 1.3f;
        auto roundUp16 = [](float v) { return (int(v + 0.5f) + 15) & ~15; };
        int levelWidth = roundUp16(float(2 * plane.width) / s) / 2;
        int levelHeight = roundUp16(float(2 * plane.height) / s) / 2;
        f.badLevels.push_back(
            scaledLevel(f.badBlock, plane.width, plane.height, f.bytesPerRow, levelWidth, levelHeight));
    }

    // Smooth scenes with hard-edged objects and sensor grain.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> grain(0, 2);
    for (int n = 0; n < 4; ++n) {
        std::vector<uint8_t> scene(size_t(f.bytesPerRow) * plane.height, 128);
        std::vector<std::array<double, 5>> blobs(16);
        for (auto& b : blobs)
            b = { unit(random) * plane.width, unit(random) * plane.height, 20 + unit(random) * 150,
                unit(random) * 60 - 30, unit(random) * 60 - 30 };
        for (int y = 0; y < plane.height; ++y) {
            for (int x = 0; x < plane.width; ++x) {
                double cb = 128 + 10 * std::sin(x * 0.01 + y * 0.007);
                double cr = 128;
                for (const auto& b : blobs) {
                    if ((x - b[0]) * (x - b[0]) + (y - b[1]) * (y - b[1]) < b[2] * b[2]) {
                        cb += b[3];
                        cr += b[4];
                    }
                }
                scene[size_t(y) * f.bytesPerRow + 2 * x]
                    = uint8_t(std::clamp(std::lround(cb + grain(random)), 0L, 255L));
                scene[size_t(y) * f.bytesPerRow + 2 * x + 1]
                    = uint8_t(std::clamp(std::lround(cr + grain(random)), 0L, 255L));
            }
        }
        f.scenes.push_back(std::move(scene));
    }
    return f;
}

// Forces the kernel path for one benchmark and gives the machine's own choice back afterwards.
struct ForcedPath {
    ForcedPath(benchmark::State& state, bool vector)
    {
        KernelPath path = vector ? BestKernelPath() : KernelPath::Scalar;
        SetKernelPath(path);
        state.SetLabel(KernelPathName(path));
    }
    ~ForcedPath() { SetKernelPath(BestKernelPath()); }
};

// A reader of the plane's frames, or none (and the benchmark skipped) when it does not start.
std::unique_ptr<JWImagePerspectiveReader> startedReader(benchmark::State& state, Plane plane, const Frames& f)
{
    auto reader = std::make_unique<JWImagePerspectiveReader>(
        uint32_t(plane.height), uint32_t(plane.width), uint32_t(f.bytesPerRow), 1);
    if (reader->Initialize() != kReaderSuccess) {
        state.SkipWithError("Initialize failed");
        return nullptr;
    }
    return reader;
}

void processFrame(benchmark::State& state, Plane plane, Outcome outcome, bool vector)
{
    ForcedPath forced(state, vector);
    const Frames& f = frames(plane);
    auto started = startedReader(state, plane, f);
    if (!started)
        return;
    JWImagePerspectiveReader& reader = *started;
    auto run = [&](const std::vector<uint8_t>& frame, SingleFrameDetectorResult* result) {
        return reader.ProcessUVFrame(
            frame.data(), uint32_t(plane.height), uint32_t(plane.width), uint32_t(f.bytesPerRow), result);
    };
    size_t n = 0;
    int64_t wrong = 0;
    for (auto _ : state) {
        SingleFrameDetectorResult result;
        switch (outcome) {
        case Outcome::NoCode:
            run(f.scenes[n++ % f.scenes.size()], &result);
            wrong += result.detected;
            break;
        case Outcome::Detected:
            run(f.badBlock, &result);
            wrong += result.detected;
            break;
        case Outcome::Read:
            // The same block again: taken, equations already held.
            run(f.blocks[0], &result);
            wrong += !result.detected;
            break;
        case Outcome::Solved:
            state.PauseTiming();
            reader.Reset();
            for (size_t i = 0; i + 1 < f.blocks.size(); ++i)
                run(f.blocks[i], nullptr);
            state.ResumeTiming();
            run(f.blocks.back(), &result);
            wrong += !reader.IsPayloadReady();
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    if (wrong)
        state.SkipWithError("a frame did not give the outcome it stands for");
    state.SetBytesProcessed(int64_t(state.iterations()) * f.bytesPerRow * plane.height);
}

// The scanner's decode loop on one camera frame: the frame, then each pyramid level, until a detection or a
// failure. On the bad-block frame nothing is ever taken, so all five calls run.
void worstFrame(benchmark::State& state, Plane plane, bool vector)
{
    ForcedPath forced(state, vector);
    const Frames& f = frames(plane);
    auto started = startedReader(state, plane, f);
    if (!started)
        return;
    JWImagePerspectiveReader& reader = *started;
    std::vector<const std::vector<uint8_t>*> buffers { &f.badBlock };
    for (const auto& level : f.badLevels)
        buffers.push_back(&level);
    int64_t calls = 0;
    for (auto _ : state) {
        for (const auto* buffer : buffers) {
            SingleFrameDetectorResult result;
            int code = reader.ProcessUVFrame(
                buffer->data(), uint32_t(plane.height), uint32_t(plane.width), uint32_t(f.bytesPerRow), &result);
            ++calls;
            if (code || result.detected)
                break;
        }
    }
    if (calls != int64_t(state.iterations()) * 5)
        state.SkipWithError("the decode loop stopped early");
}

// A whole session: the eight block frames that solve the payload, the four scenes and the bad block.
void frameSequence(benchmark::State& state, Plane plane, bool vector)
{
    ForcedPath forced(state, vector);
    const Frames& f = frames(plane);
    auto started = startedReader(state, plane, f);
    if (!started)
        return;
    JWImagePerspectiveReader& reader = *started;
    std::vector<const std::vector<uint8_t>*> sequence;
    for (size_t i = 0; i < f.blocks.size(); ++i) {
        sequence.push_back(&f.blocks[i]);
        if (i < f.scenes.size())
            sequence.push_back(&f.scenes[i]);
    }
    sequence.push_back(&f.badBlock);
    int64_t unsolved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reader.Reset();
        state.ResumeTiming();
        for (const auto* frame : sequence)
            reader.ProcessUVFrame(
                frame->data(), uint32_t(plane.height), uint32_t(plane.width), uint32_t(f.bytesPerRow), nullptr);
        unsolved += !reader.IsPayloadReady();
    }
    if (unsolved)
        state.SkipWithError("the sequence did not solve the payload");
    state.counters["frames"] = double(sequence.size());
}

// Luma frames of the camera size (twice the chroma plane) with a QR code of about the pairing code's size on the
// same kind of scene, at a few positions.
const std::vector<std::vector<uint8_t>>& qrFrames(Plane plane)
{
    static std::map<int, std::vector<std::vector<uint8_t>>> cache;
    auto& list = cache[plane.width];
    if (!list.empty())
        return list;
    int width = 2 * plane.width;
    int height = 2 * plane.height;
    std::string text(reinterpret_cast<const char*>(payload().data()));
    int side = height / 4;
    ZXing::BitMatrix code
        = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(2).encode(text, side, side);
    std::mt19937 random(9);
    std::normal_distribution<double> grain(0, 2);
    for (int n = 0; n < 4; ++n) {
        std::vector<uint8_t> frame(size_t(width) * height);
        int left = width / 5 + n * width / 8;
        int top = height / 6 + (n & 1) * height / 4;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                double v = 110 + 40 * std::sin(x * 0.004 + y * 0.003);
                int cx = x - left;
                int cy = y - top;
                if (cx >= 0 && cy >= 0 && cx < code.width() && cy < code.height())
                    v = code.get(cx, cy) ? 30 : 220;
                frame[size_t(y) * width + x] = uint8_t(std::clamp(std::lround(v + grain(random)), 0L, 255L));
            }
        }
        list.push_back(std::move(frame));
    }
    return list;
}

void zxingQR(benchmark::State& state, Plane plane)
{
    const auto& list = qrFrames(plane);
    int width = 2 * plane.width;
    int height = 2 * plane.height;
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    std::string expected(reinterpret_cast<const char*>(payload().data()));
    size_t n = 0;
    int64_t wrong = 0;
    for (auto _ : state) {
        const auto& frame = list[n++ % list.size()];
        ZXing::Result result
            = ZXing::ReadBarcode(ZXing::ImageView(frame.data(), width, height, ZXing::ImageFormat::Lum), hints);
        wrong += !result.isValid() || result.text() != expected;
        benchmark::DoNotOptimize(result);
    }
    if (wrong)
        state.SkipWithError("zxing-cpp did not read the QR code");
    state.SetLabel("zxing-cpp " + std::to_string(ZXING_VERSION_MAJOR) + "." + std::to_string(ZXING_VERSION_MINOR));
}

// The floor: one pass that reads every chroma byte of the frame and writes one byte per pair, as the full-size
// signal conversion does.
void memoryFloor(benchmark::State& state, Plane plane)
{
    const Frames& f = frames(plane);
    std::vector<uint8_t> out(size_t(plane.width) * plane.height);
    size_t n = 0;
    for (auto _ : state) {
        const uint8_t* in = f.scenes[n++ % f.scenes.size()].data();
        for (int y = 0; y < plane.height; ++y) {
            const uint8_t* row = in + size_t(y) * f.bytesPerRow;
            uint8_t* o = out.data() + size_t(y) * plane.width;
            for (int x = 0; x < plane.width; ++x)
                o[x] = uint8_t(row[2 * x] + row[2 * x + 1]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (f.bytesPerRow + plane.width) * plane.height);
}

double percentile95(const std::vector<double>& values)
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, size_t(std::ceil(0.95 * double(sorted.size()))) - 1)];
}

void configure(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)
        ->Iterations(8)
        ->Repetitions(20)
        ->ComputeStatistics("p95", percentile95)
        ->ReportAggregatesOnly(true);
}

}

#define READER_FRAME_BENCHMARKS(size, plane, vector, suffix)                                                           \
    BENCHMARK_CAPTURE(processFrame, size##_no_code_##suffix, plane, Outcome::NoCode, vector)->Apply(configure);        \
    BENCHMARK_CAPTURE(processFrame, size##_detected_##suffix, plane, Outcome::Detected, vector)->Apply(configure);     \
    BENCHMARK_CAPTURE(processFrame, size##_read_##suffix, plane, Outcome::Read, vector)->Apply(configure);             \
    BENCHMARK_CAPTURE(processFrame, size##_solved_##suffix, plane, Outcome::Solved, vector)->Apply(configure);         \
    BENCHMARK_CAPTURE(worstFrame, size##_five_calls_##suffix, plane, vector)->Apply(configure);                        \
    BENCHMARK_CAPTURE(frameSequence, size##_sequence_##suffix, plane, vector)->Apply(configure);

READER_FRAME_BENCHMARKS(1080p, k1080p, false, scalar)
READER_FRAME_BENCHMARKS(1080p, k1080p, true, vector)
READER_FRAME_BENCHMARKS(720p, k720p, false, scalar)
READER_FRAME_BENCHMARKS(720p, k720p, true, vector)
BENCHMARK_CAPTURE(zxingQR, 1080p_luma, k1080p)->Apply(configure);
BENCHMARK_CAPTURE(zxingQR, 720p_luma, k720p)->Apply(configure);
BENCHMARK_CAPTURE(memoryFloor, 1080p, k1080p)->Apply(configure);
BENCHMARK_CAPTURE(memoryFloor, 720p, k720p)->Apply(configure);
