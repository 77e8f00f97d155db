// One camera frame through the whole reader (JWImagePerspectiveReader::ProcessUVFrame) at the chroma sizes of
// 1920x1080 and 1280x720 video, split by what the frame leads to: no code in view, a code detected whose block
// does not decode (both read passes run), a payload block read, and the block that solves the payload. Each
// benchmark repeats to give the median and the 95th percentile of the time per frame.
#include "companion/reader/JWImagePerspectiveReader.h"
#include "platform/watch/CameraModel.h"
#include "platform/watch/PairingCodeEncoder.h"
#include "platform/watch/PairingCodeFountainEncoder.h"
#include "platform/watch/PairingCodeRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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
    int bytesPerRow { 0 };
};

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

void processFrame(benchmark::State& state, Plane plane, Outcome outcome)
{
    const Frames& f = frames(plane);
    JWImagePerspectiveReader reader(uint32_t(plane.height), uint32_t(plane.width), uint32_t(f.bytesPerRow), 1);
    if (reader.Initialize()) {
        state.SkipWithError("Initialize failed");
        return;
    }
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

BENCHMARK_CAPTURE(processFrame, 1080p_no_code, k1080p, Outcome::NoCode)->Apply(configure);
BENCHMARK_CAPTURE(processFrame, 1080p_detected, k1080p, Outcome::Detected)->Apply(configure);
BENCHMARK_CAPTURE(processFrame, 1080p_read, k1080p, Outcome::Read)->Apply(configure);
BENCHMARK_CAPTURE(processFrame, 1080p_solved, k1080p, Outcome::Solved)->Apply(configure);
BENCHMARK_CAPTURE(processFrame, 720p_no_code, k720p, Outcome::NoCode)->Apply(configure);
BENCHMARK_CAPTURE(processFrame, 720p_detected, k720p, Outcome::Detected)->Apply(configure);
BENCHMARK_CAPTURE(processFrame, 720p_read, k720p, Outcome::Read)->Apply(configure);
BENCHMARK_CAPTURE(processFrame, 720p_solved, k720p, Outcome::Solved)->Apply(configure);
