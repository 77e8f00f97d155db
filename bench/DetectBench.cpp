// The detect stage's kernels at their fixed shapes, and the whole stage for one geometry, on a rendered code.
#include "bench/KernelPathArguments.h"
#include "companion/reader/CodeTemplate.h"
#include "companion/reader/DetectKernels.h"
#include "companion/reader/DetectStage.h"
#include "companion/reader/DetectTables.h"
#include "companion/reader/KernelPath.h"
#include "companion/reader/SignalKernels.h"
#include "companion/reader/UVPredistortBlockConfig.h"
#include "platform/media/CameraModel.h"
#include "platform/watch/PairingCodeRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Times the detect kernels, the whole stage and the signal conversions on data built once and
// shared. plane() renders one camera frame, inputs() runs one detection on it and keeps the
// intermediate results, and each kernel benchmark feeds its kernel the result of the step before
// it. Kernel benchmarks fetch a kernel set for the path in their arguments, while stage benchmarks
// switch the process-wide path through StagePath, because the stage picks its kernels itself. The
// shared data is const, so a benchmark must write to buffers of its own.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Rendered at the first call and kept for the whole run, so the cost stays out of the timed loops
// as long as a benchmark calls this before its loop.
const std::vector<uint8_t>& plane()
{
    static const std::vector<uint8_t> frame = [] {
        std::vector<uint8_t> payload(110, 'x');
        auto code = *vyra::PairingCodeRenderer::forPayload(payload);
        vyra::CameraSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.chipScale = 0.8;
        settings.rotationDegrees = 20;
        settings.blurSigma = 0.4;
        settings.noiseSigma = 2;
        return vyra::CameraModel(settings).capture(code, 0.01);
    }();
    return frame;
}

// The window of geometry 0 and the intermediate results of one detection, for the kernels' inputs.
struct Inputs {
    std::vector<uint8_t> window;
    std::vector<int8_t> sign;
    // 65 rows of 128 complex bins, each bin two int16 values, hence 256 values a row. The input is
    // real, so rows 0 to 64 of the 128-point column transform determine the others.
    std::vector<int16_t> spectrum;
    std::vector<uint16_t> magnitude;
    std::vector<uint8_t> filtered;
    std::vector<uint8_t> logPolar;
    std::vector<uint16_t> matched;
    // Four values for each of ten peaks: candidate 3, for example, takes entries 12 to 15.
    int32_t candidates[40];

    // The buffers sized here are written through raw pointers or iterators, so they need their
    // full size beforehand; the others get theirs from assign.
    Inputs()
        : window(128 * 128)
        , sign(128 * 128)
        , filtered(65 * 128)
        , matched(105 * 160)
    {
        const auto& p = plane();
        // The same order of calls holds wherever a configuration is used here: Initialize,
        // AddPredistortion, SetInput, and only then GetDetectWindow.
        UVPredistortBlockConfig config(kWidth, kHeight, 0);
        config.Initialize();
        config.AddPredistortion(1, kWidth / 2, kHeight / 2, 0, 0, 0);
        config.SetInput(p.data());
        const uint8_t* w = nullptr;
        int16_t stride = 0;
        int32_t bpp = 0;
        config.GetDetectWindow(0, &w, &stride, &bpp);
        // Packs the window row by row, because its stride may exceed 128; the kernels below can
        // then take a fixed stride of 128.
        for (int y = 0; y < 128; ++y)
            std::copy(w + y * stride, w + y * stride + 128, window.begin() + y * 128);
        DetectStage stage;
        BlockPose pose;
        stage.Detect(window.data(), 128, &bpp, &pose, nullptr);
        // The accessors point into the stage, which ends with this constructor, so the results are
        // copied out.
        spectrum.assign(stage.spectrum(), stage.spectrum() + 65 * 256);
        magnitude.assign(stage.magnitude(), stage.magnitude() + 65 * 128);
        logPolar.assign(stage.logPolar(), stage.logPolar() + 105 * 320);
        // The sign and filtered planes are computed again here with fixed kernels, not read from
        // the stage, so they don't depend on the current path.
        octaxis_128x128_N(window.data(), 128, sign.data());
        FilterFMag_65x128_N(magnitude.data(), filtered.data());
        for (int i = 0; i < 10; ++i)
            DetectStage::CandidateMatrix(stage.peaks()[i].anglePos, stage.peaks()[i].radiusPos, candidates + 4 * i);
    }
};

// A function-local static, so the detection runs at first use and not during static
// initialization, when the benchmarks are registered.
const Inputs& inputs()
{
    static const Inputs in;
    return in;
}

const DetectKernelSet& kernelsOf(benchmark::State& state)
{
    return DetectKernelSet::forPath(pathOf(state));
}

// Makes the stages take the benchmark's path while it runs.
struct StagePath {
    explicit StagePath(benchmark::State& state) { SetKernelPath(pathOf(state)); }
    // Goes back to the best path, not to the one set before, so two of these must not be nested:
    // the inner one's end would also end the outer one's choice.
    ~StagePath() { SetKernelPath(BestKernelPath()); }
};

void BM_octaxis_128x128(benchmark::State& state)
{
    const auto& in = inputs();
    const DetectKernelSet& k = kernelsOf(state);
    std::vector<int8_t> out(128 * 128);
    for (auto _ : state) {
        k.octaxis(in.window.data(), 128, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_octaxis_128x128)->Apply(paths);

void BM_fft_columns(benchmark::State& state)
{
    const auto& in = inputs();
    const DetectKernelSet& k = kernelsOf(state);
    std::vector<int16_t> scratch(2048);
    std::vector<int16_t> spectrum(65 * 256);
    for (auto _ : state) {
        // Each strip is 16 columns wide. The first pass fills the scratch for all 16, and the
        // second takes them 8 at a time, from offsets 0 and 8. Strip 3 reads sign columns 48 to 63
        // and writes from spectrum value 96, which is bin 48 at two values a bin. Both second-pass
        // calls must come before the next strip, which overwrites the scratch.
        for (int strip = 0; strip < 8; ++strip) {
            k.fftColumns8(in.sign.data() + 16 * strip, scratch.data());
            k.fftColumns16(scratch.data(), spectrum.data() + 32 * strip);
            k.fftColumns16(scratch.data() + 8, spectrum.data() + 32 * strip + 16);
        }
        benchmark::DoNotOptimize(spectrum.data());
    }
    state.SetBytesProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_fft_columns)->Apply(paths);

void BM_fft_rows(benchmark::State& state)
{
    const auto& in = inputs();
    std::vector<int16_t> scratch(2048);
    // The second pass writes its spectrum here, so in.spectrum stays unchanged and each iteration
    // transforms the same data.
    std::vector<int16_t> spectrum = in.spectrum;
    std::vector<uint16_t> magnitude(65 * 128);
    const DetectKernelSet& k = kernelsOf(state);
    for (auto _ : state) {
        // The scratch holds one row at a time, so the two passes alternate. A row advances 256
        // values in the spectrum but 128 in the magnitude, which has one value per complex bin.
        for (int row = 0; row < 65; ++row) {
            k.fftRow8(in.spectrum.data() + 256 * row, scratch.data());
            k.fftRow16(scratch.data(), spectrum.data() + 256 * row, magnitude.data() + 128 * row);
        }
        benchmark::DoNotOptimize(magnitude.data());
    }
    state.SetBytesProcessed(state.iterations() * 65 * 128 * 4);
}
BENCHMARK(BM_fft_rows)->Apply(paths);

// The four transform passes one at a time, each over the calls of one detection.
void BM_fft8_i16_col16(benchmark::State& state)
{
    const auto& in = inputs();
    const DetectKernelSet& k = kernelsOf(state);
    std::vector<int16_t> scratch(2048);
    for (auto _ : state) {
        for (int strip = 0; strip < 8; ++strip)
            k.fftColumns8(in.sign.data() + 16 * strip, scratch.data());
        benchmark::DoNotOptimize(scratch.data());
    }
}
BENCHMARK(BM_fft8_i16_col16)->Apply(paths);

void BM_fft16_i16_col8(benchmark::State& state)
{
    const auto& in = inputs();
    const DetectKernelSet& k = kernelsOf(state);
    std::vector<int16_t> scratch(2048);
    // Only the first strip is prepared, outside the loop. All eight strips below reuse it, which
    // keeps the 16 calls of a detection without timing the first pass.
    fft8_i16_col16_N(in.sign.data(), scratch.data());
    std::vector<int16_t> spectrum(65 * 256);
    for (auto _ : state) {
        for (int strip = 0; strip < 8; ++strip) {
            k.fftColumns16(scratch.data(), spectrum.data() + 32 * strip);
            k.fftColumns16(scratch.data() + 8, spectrum.data() + 32 * strip + 16);
        }
        benchmark::DoNotOptimize(spectrum.data());
    }
}
BENCHMARK(BM_fft16_i16_col8)->Apply(paths);

void BM_fft8_i16_row(benchmark::State& state)
{
    const auto& in = inputs();
    const DetectKernelSet& k = kernelsOf(state);
    std::vector<int16_t> scratch(2048);
    for (auto _ : state) {
        for (int row = 0; row < 65; ++row)
            k.fftRow8(in.spectrum.data() + 256 * row, scratch.data());
        benchmark::DoNotOptimize(scratch.data());
    }
}
BENCHMARK(BM_fft8_i16_row)->Apply(paths);

void BM_fft16_i16_row(benchmark::State& state)
{
    const auto& in = inputs();
    const DetectKernelSet& k = kernelsOf(state);
    // One row taken straight from the spectrum feeds all 65 calls, with no first pass over it, so
    // the output serves timing only.
    std::vector<int16_t> scratch(in.spectrum.begin(), in.spectrum.begin() + 256);
    std::vector<int16_t> spectrum(65 * 256);
    std::vector<uint16_t> magnitude(65 * 128);
    for (auto _ : state) {
        for (int row = 0; row < 65; ++row)
            k.fftRow16(scratch.data(), spectrum.data() + 256 * row, magnitude.data() + 128 * row);
        benchmark::DoNotOptimize(magnitude.data());
    }
}
BENCHMARK(BM_fft16_i16_row)->Apply(paths);

void BM_FilterFMag_65x128(benchmark::State& state)
{
    const auto& in = inputs();
    const DetectKernelSet& k = kernelsOf(state);
    std::vector<uint8_t> out(65 * 128);
    for (auto _ : state) {
        k.filterFMag(in.magnitude.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the input, two bytes per magnitude bin.
    state.SetBytesProcessed(state.iterations() * 65 * 128 * 2);
}
BENCHMARK(BM_FilterFMag_65x128)->Apply(paths);

void BM_LogPolarRemap(benchmark::State& state)
{
    const auto& in = inputs();
    const DetectTables& t = DetectTables::get();
    const DetectKernelSet& k = kernelsOf(state);
    // Roomier than the 104 rows of 160 samples requested below, which are what the rate counts.
    std::vector<uint8_t> out(105 * 320);
    for (auto _ : state) {
        uint32_t sum = 0;
        k.logPolarRemap(in.filtered.data(), t.logPolarIndex.data(), t.logPolarWeightTop.data(),
            t.logPolarWeightBottom.data(), 128, out.data(), 104, 160, &sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * 104 * 160);
}
BENCHMARK(BM_LogPolarRemap)->Apply(paths);

void BM_ImpulseMatchedFilter_160(benchmark::State& state)
{
    const auto& in = inputs();
    const DetectTables& t = DetectTables::get();
    const DetectKernelSet& k = kernelsOf(state);
    // 104 rows of results plus one more, the layout that the peak search works on.
    std::vector<uint16_t> out(105 * 160);
    for (auto _ : state) {
        k.impulseMatchedFilter(in.logPolar.data(), 104, t.impulseTaps.data(), t.impulseRowRanges.data(), out.data(),
            t.impulseRowGains.data(), 500);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * 104 * 320);
}
BENCHMARK(BM_ImpulseMatchedFilter_160)->Apply(paths);

void BM_findMaxBlock8x16(benchmark::State& state)
{
    const DetectKernelSet& k = kernelsOf(state);
    std::vector<uint16_t> map(105 * 160);
    // A multiplicative hash gives a scattered but repeatable map, so every path searches the same
    // values; entry 1, for example, is 2654435761 >> 20 = 2531.
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = static_cast<uint16_t>(i * 2654435761u >> 20);
    for (auto _ : state) {
        uint32_t best = 0;
        // 13 by 10 blocks of 8 rows and 16 columns tile the 104 by 160 map exactly. Summing the
        // results gives each of the 130 calls a use.
        for (int br = 0; br < 13; ++br)
            for (int bc = 0; bc < 10; ++bc)
                best += k.findMaxBlock(map.data(), 8 * br, 16 * bc, 160);
        benchmark::DoNotOptimize(best);
    }
    state.SetBytesProcessed(state.iterations() * 104 * 160 * 2);
}
BENCHMARK(BM_findMaxBlock8x16)->Apply(paths);

void BM_FMagCorrelation(benchmark::State& state)
{
    const auto& in = inputs();
    const DetectKernelSet& k = kernelsOf(state);
    // One score per candidate, matching the count of 10 passed below.
    int32_t scores[10];
    for (auto _ : state) {
        k.fmagCorrelation(scores, in.magnitude.data(), 10, in.candidates, TemplateFx.data(), TemplateFy.data(), 64);
        benchmark::DoNotOptimize(scores);
    }
    // 9 interpolated points of 4 bins of 2 bytes per component and candidate.
    state.SetBytesProcessed(state.iterations() * 10 * 64 * 9 * 4 * 2);
}
BENCHMARK(BM_FMagCorrelation)->Apply(paths);

// The ten-peak search over one matched-filter output (104 rows and the zero row), through the path's block
// maximum; the map is restored from a copy each time, which BM_FindPeaks_copy measures alone.
const std::vector<uint16_t>& matchedMap()
{
    static const std::vector<uint16_t> map = [] {
        const auto& in = inputs();
        const DetectTables& t = DetectTables::get();
        std::vector<uint16_t> out(105 * 160, 0);
        // Always the same kernel, whatever path is being measured, so BM_FindPeaks compares the
        // paths on one identical map. The last row isn't among the 104 requested and starts out as
        // zeros.
        ImpulseMatchedFilter_160_N(in.logPolar.data(), 104, t.impulseTaps.data(), t.impulseRowRanges.data(), out.data(),
            t.impulseRowGains.data(), 500);
        return out;
    }();
    return map;
}

void BM_FindPeaks(benchmark::State& state)
{
    // Fetched before StagePath switches the path, so building the shared map at first use isn't
    // affected by the path under test.
    const auto& map = matchedMap();
    StagePath path(state);
    std::vector<uint16_t> work(map.size());
    DetectStage::Peak peaks[DetectStage::kCandidates];
    for (auto _ : state) {
        std::copy(map.begin(), map.end(), work.begin());
        DetectStage::FindPeaks(work.data(), 104, peaks);
        benchmark::DoNotOptimize(peaks);
    }
}
BENCHMARK(BM_FindPeaks)->Apply(paths);

void BM_FindPeaks_copy(benchmark::State& state)
{
    const auto& map = matchedMap();
    std::vector<uint16_t> work(map.size());
    for (auto _ : state) {
        std::copy(map.begin(), map.end(), work.begin());
        benchmark::DoNotOptimize(work.data());
    }
}
// Registered without paths, since a plain copy uses no kernel. Subtract its time from BM_FindPeaks
// to get the search alone.
BENCHMARK(BM_FindPeaks_copy);

void BM_DetectStage(benchmark::State& state)
{
    const auto& in = inputs();
    StagePath path(state);
    // One stage serves all iterations, so its construction isn't measured.
    DetectStage stage;
    BlockPose pose;
    int32_t bpp = 1;
    for (auto _ : state) {
        stage.Detect(in.window.data(), 128, &bpp, &pose, nullptr);
        benchmark::DoNotOptimize(pose);
    }
    state.SetBytesProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_DetectStage)->Apply(paths);

void BM_TiltedWindowAndDetect(benchmark::State& state)
{
    const auto& p = plane();
    StagePath path(state);
    UVPredistortBlockConfig config(kWidth, kHeight, 0);
    config.Initialize();
    // The fourth and fifth values are 320 / 1296 * 1800, about 444.4, and 18, where the other
    // configurations here pass zeros.
    config.AddPredistortion(1, kWidth / 2, kHeight / 2, kWidth / 1296.0f * 1800, 18, 0);
    config.SetInput(p.data());
    DetectStage stage;
    BlockPose pose;
    for (auto _ : state) {
        const uint8_t* w = nullptr;
        int16_t stride = 0;
        int32_t bpp = 0;
        // Fetching the window is part of the measured time, unlike in BM_DetectStage, which starts
        // from a packed copy. SetInput stays outside the loop.
        config.GetDetectWindow(0, &w, &stride, &bpp);
        // The window is used in place, with the stride just returned, so no copy adds to the time.
        stage.Detect(w, static_cast<uint16_t>(stride), &bpp, &pose, nullptr);
        benchmark::DoNotOptimize(pose);
    }
    state.SetBytesProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_TiltedWindowAndDetect)->Apply(paths);

void BM_SetInput_320x240(benchmark::State& state)
{
    const auto& p = plane();
    UVPredistortBlockConfig config(kWidth, kHeight, 0);
    config.Initialize();
    config.AddPredistortion(1, kWidth / 2, kHeight / 2, 0, 0, 0);
    for (auto _ : state) {
        config.SetInput(p.data());
        // The results stay inside the configuration, so this makes the compiler treat its writes
        // to memory as observable.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
}
BENCHMARK(BM_SetInput_320x240);

// The signal conversions of a 1920x1080 Cb/Cr plane (the frame's chroma, one level each).
void BM_SignalConversion_1080p(benchmark::State& state)
{
    constexpr int32_t w = 1920;
    constexpr int32_t h = 1080;
    static const std::vector<uint8_t> frame = [] {
        std::vector<uint8_t> bytes(size_t(2 * w * h));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(128 + ((i * 2654435761u) >> 27));
        return bytes;
    }();
    const SignalKernelSet& k = SignalKernelSet::forPath(pathOf(state));
    // Sized for scale 1, the largest output; the other scales fill only part of it.
    std::vector<uint8_t> out(size_t(w * h));
    int32_t scale = static_cast<int32_t>(state.range(1));
    for (auto _ : state) {
        switch (scale) {
        case 1:
            // The sixth argument is the output width divided by the pixels per group: 1920 / 16 =
            // 120 here, and groups of 8 at the other scales, giving 960 / 8 = 120, 640 / 8 = 80
            // and 480 / 8 = 60.
            k.convert1x1(frame.data(), 2 * w, out.data(), w, h, w / 16, 19631, 29009, -62);
            break;
        case 2:
            // The two weights are divided by the number of pixels in the box, in integers: 19631 /
            // 4 = 4907 here and 19631 / 9 = 2181 for 3x3. The 4x4 call passes them whole.
            k.convert2x2(frame.data(), 2 * w, out.data(), w / 2, h / 2, w / 16, 19631 / 4, 29009 / 4, -62);
            break;
        case 3:
            k.convert3x3(frame.data(), 2 * w, out.data(), w / 3, h / 3, w / 3 / 8, 19631 / 9, 29009 / 9, -62);
            break;
        default:
            k.convert4x4(frame.data(), 2 * w, out.data(), w / 4, h / 4, w / 4 / 8, 19631, 29009, -62);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the source bytes, which are the same at every scale, so the rates can be compared
    // directly.
    state.SetBytesProcessed(state.iterations() * 2 * w * h);
}
// Registers each scale with the paths this processor supports, so an unsupported instruction set
// is never run. The path comes first and the scale second, which the body reads as range(1).
BENCHMARK(BM_SignalConversion_1080p)->Apply([](benchmark::internal::Benchmark* b) {
    for (int scale = 1; scale <= 4; ++scale)
        for (KernelPath path : { KernelPath::Scalar, KernelPath::Sse2, KernelPath::Avx2 })
            if (KernelPathSupported(path))
                b->Args({ static_cast<int>(path), scale });
});

// The 8-bit box downsamplings of a 1920x1080 plane.
void BM_Downsample_1080p(benchmark::State& state)
{
    constexpr int32_t w = 1920;
    constexpr int32_t h = 1080;
    static const std::vector<uint8_t> frame = [] {
        // Two bytes per pixel for the YUV case; the single-channel cases read only the first half.
        std::vector<uint8_t> bytes(size_t(2 * w * h));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
        return bytes;
    }();
    const SignalKernelSet& k = SignalKernelSet::forPath(pathOf(state));
    std::vector<uint8_t> out(size_t(w * h));
    int32_t which = static_cast<int32_t>(state.range(1));
    for (auto _ : state) {
        // The YUV case halves both dimensions but keeps two bytes per pixel, so its output rows
        // are 960 * 2 = 1920 bytes, the same as w. The last argument again counts groups: 60, 60
        // and 80.
        if (which == 0)
            k.downsample2x2(frame.data(), w, out.data(), w / 2, h / 2, w / 32);
        else if (which == 1)
            k.downsample2x2YUV(frame.data(), 2 * w, out.data(), w, h / 2, w / 32);
        else
            k.downsample3x3(frame.data(), w, out.data(), w / 3, h / 3, w / 3 / 8);
        benchmark::DoNotOptimize(out.data());
    }
    // The YUV case reads twice as many bytes for the same picture size.
    state.SetBytesProcessed(state.iterations() * w * h * (which == 1 ? 2 : 1));
}
BENCHMARK(BM_Downsample_1080p)->Apply([](benchmark::internal::Benchmark* b) {
    for (int which = 0; which < 3; ++which)
        for (KernelPath path : { KernelPath::Scalar, KernelPath::Sse2, KernelPath::Avx2 })
            if (KernelPathSupported(path))
                b->Args({ static_cast<int>(path), which });
});

}
