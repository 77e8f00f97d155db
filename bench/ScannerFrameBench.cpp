// The capture page's work on one camera frame, as BRVMagicCodeScanner does it: the reader on the frame, then on each
// level of the pyramid until one takes a block, each level (four, each picture centred in a camera-sized buffer)
// scaled from the one before by the platform's pixel transfer session just before the reader sees it (its chroma
// only, all the reader reads). Measured apart
// (the whole pyramid alone, the reader alone on a pyramid already built) and together (the whole frame), for
// 1280x720 and 1920x1080 "420f" frames of the simulated camera, one with the watch's code in view and one without.
//
// Printed at the end from the medians of the time per frame: the pyramid and the whole frame as multiples of the
// reader alone, and the whole frame as a fraction of the 33 ms between frames at 30 fps. The time is the thread's
// CPU time, so that other work on a shared core does not count.
#include "companion/reader/JWImagePerspectiveReader.h"
#include "companion/setup/pairing/scanner/BRVMagicCodeScanner.h"
#include "platform/media/CameraModel.h"
#include "platform/media/PixelTransferSession.h"
#include "platform/media/SimulatedWatchFrameSource.h"
#include "platform/watch/PairingCodeRenderer.h"
#include "platform/watch/PairingSupportConstants.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace vyra;

namespace {

constexpr double kFrameInterval = 1.0 / 30;

struct Camera {
    const char* name;
    int width;
    int height;
};

constexpr Camera k720p { "720p", 1280, 720 };
constexpr Camera k1080p { "1080p", 1920, 1080 };

// A frame of the simulated camera: the scene's flat luma, the camera model's chroma; with the code in view as the
// phone holds it by default (the code as large a part of the frame at either size), or far off the picture.
PixelBufferPtr cameraFrame(const Camera& camera, bool withCode)
{
    auto frame = PixelBuffer::create(camera.width, camera.height, PixelBuffer::kFormat420f);
    frame->lockBaseAddress(0);
    for (int y = 0; y < camera.height; ++y)
        std::memset(frame->planeBaseAddress(0) + static_cast<size_t>(y) * frame->planeBytesPerRow(0),
            SimulatedWatchFrameSource::kSceneLuma, static_cast<size_t>(camera.width));
    CameraSettings settings = SimulatedWatchFrameSource::defaultSettings();
    settings.width = frame->planeWidth(1);
    settings.height = frame->planeHeight(1);
    settings.bytesPerRow = static_cast<int>(frame->planeBytesPerRow(1));
    settings.chipScale *= settings.width / 960.0;
    if (!withCode)
        settings.translateX = 100.0 * settings.width;
    std::vector<uint8_t> payload(PairingSupportConstants::kMagicCodeMaximumLength, 0);
    const std::string code = "watch-7F3A|pair|04.1|e2c4b8|1|ok";
    std::copy(code.begin(), code.end(), payload.begin());
    auto renderer = *PairingCodeRenderer::forPayload(payload);
    auto plane = CameraModel(settings).capture(renderer, 0.25);
    std::memcpy(frame->planeBaseAddress(1), plane.data(), plane.size());
    frame->unlockBaseAddress(0);
    return frame;
}

// The scanner's state for one camera size: its frames, the pyramid's buffers, the scaler and the reader.
struct Scanner {
    PixelBufferPtr frame;
    std::vector<PixelBufferPtr> levels;
    std::unique_ptr<PixelTransferSession> session = PixelTransferSession::create();
    std::unique_ptr<JWImagePerspectiveReader> reader;
    int calls { 0 };
    bool detected { false };

    Scanner(const Camera& camera, bool withCode)
        : frame(cameraFrame(camera, withCode))
        , levels(BRVMagicCodeScanner::pyramidBuffersForCamera(*frame))
    {
        reader = std::make_unique<JWImagePerspectiveReader>(static_cast<uint32_t>(frame->planeHeight(1)),
            static_cast<uint32_t>(frame->planeWidth(1)), static_cast<uint32_t>(frame->planeBytesPerRow(1)), 1);
        reader->Initialize();
        BRVMagicCodeScanner::refreshPyramidLevels(*session, *frame, levels);
    }

    bool pyramid() { return BRVMagicCodeScanner::refreshPyramidLevels(*session, *frame, levels); }

    // The frame, then each level, until the reader detects the code or fails; with `scaling`, each level scaled
    // when the loop reaches it, as the scanner does.
    bool read(bool scaling)
    {
        const auto width = static_cast<uint32_t>(frame->planeWidth(1));
        const auto height = static_cast<uint32_t>(frame->planeHeight(1));
        std::vector<PixelBuffer*> buffers { frame.get() };
        for (auto& level : levels)
            buffers.push_back(level.get());
        calls = 0;
        detected = false;
        bool scaled = true;
        for (size_t index = 0; index < buffers.size(); ++index) {
            PixelBuffer* buffer = buffers[index];
            if (index > 0 && scaling && scaled)
                scaled = BRVMagicCodeScanner::refreshPyramidLevel(*session, *frame, levels, index - 1);
            SingleFrameDetectorResult result;
            buffer->lockBaseAddress(PixelBuffer::kLockReadOnly);
            ++calls;
            int code = reader->ProcessUVFrame(buffer->extendedPlaneBaseAddress(1), height, width,
                static_cast<uint32_t>(buffer->planeBytesPerRow(1)), &result);
            buffer->unlockBaseAddress(PixelBuffer::kLockReadOnly);
            if (result.detected || code != 0) {
                detected = result.detected;
                break;
            }
        }
        return scaled;
    }
};

Scanner& scannerFor(const Camera& camera, bool withCode)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<Scanner>> scanners;
    auto& slot = scanners[{ camera.width, withCode }];
    if (!slot)
        slot = std::make_unique<Scanner>(camera, withCode);
    return *slot;
}

enum class Work { Pyramid, Reader, WholeFrame };

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds per frame of every iteration, by benchmark name.
std::map<std::string, std::vector<double>> g_seconds;

std::string nameOf(const Camera& camera, bool withCode, Work work)
{
    const char* what = work == Work::Pyramid ? "pyramid" : work == Work::Reader ? "reader" : "whole_frame";
    return std::string(camera.name) + (withCode ? "_code_" : "_no_code_") + what;
}

void scannerFrame(benchmark::State& state, Camera camera, bool withCode, Work work)
{
    Scanner& scanner = scannerFor(camera, withCode);
    auto& seconds = g_seconds[nameOf(camera, withCode, work)];
    bool refused = false;
    for (auto _ : state) {
        double start = threadSeconds();
        if (work == Work::Pyramid)
            refused |= !scanner.pyramid();
        else
            refused |= !scanner.read(work == Work::WholeFrame);
        double elapsed = threadSeconds() - start;
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
    if (refused)
        state.SkipWithError("the scaler refused a level");
    if (work != Work::Pyramid && scanner.detected != withCode)
        state.SkipWithError("the reader's detection does not match the frame");
    state.counters["calls"] = work == Work::Pyramid ? 0 : scanner.calls;
    state.counters["levels"] = static_cast<double>(scanner.levels.size());
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void printRatios()
{
    std::printf("\nmedians per frame; pyramid and whole frame as multiples of the reader alone:\n");
    for (const Camera& camera : { k720p, k1080p }) {
        for (bool withCode : { true, false }) {
            double pyramid = median(g_seconds[nameOf(camera, withCode, Work::Pyramid)]);
            double reader = median(g_seconds[nameOf(camera, withCode, Work::Reader)]);
            double whole = median(g_seconds[nameOf(camera, withCode, Work::WholeFrame)]);
            if (reader <= 0 || whole <= 0)
                continue;
            std::printf("%-5s %-7s pyramid %6.2f ms, reader %6.2f ms, whole frame %6.2f ms: pyramid %.2f x reader, "
                        "whole frame %.2f x reader, %.2f of the frame interval\n",
                camera.name, withCode ? "code" : "no code", pyramid * 1e3, reader * 1e3, whole * 1e3, pyramid / reader,
                whole / reader, whole / kFrameInterval);
        }
    }
}

void configure(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Repetitions(15)->ReportAggregatesOnly(true);
}

}

#define SCANNER_FRAME_BENCHMARKS(camera, code, suffix)                                                                 \
    BENCHMARK_CAPTURE(scannerFrame, camera##_##suffix##_pyramid, camera, code, Work::Pyramid)->Apply(configure);       \
    BENCHMARK_CAPTURE(scannerFrame, camera##_##suffix##_reader, camera, code, Work::Reader)->Apply(configure);         \
    BENCHMARK_CAPTURE(scannerFrame, camera##_##suffix##_whole_frame, camera, code, Work::WholeFrame)->Apply(configure);

SCANNER_FRAME_BENCHMARKS(k720p, true, code)
SCANNER_FRAME_BENCHMARKS(k720p, false, no_code)
SCANNER_FRAME_BENCHMARKS(k1080p, true, code)
SCANNER_FRAME_BENCHMARKS(k1080p, false, no_code)

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
