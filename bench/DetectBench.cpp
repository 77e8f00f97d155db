// The detect stage's kernels at their fixed shapes, and the whole stage for one geometry, on a rendered code.
#include "companion/reader/CodeTemplate.h"
#include "companion/reader/DetectKernels.h"
#include "companion/reader/DetectStage.h"
#include "companion/reader/DetectTables.h"
#include "companion/reader/UVPredistortBlockConfig.h"
#include "platform/watch/CameraModel.h"
#include "platform/watch/PairingCodeRenderer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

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
    std::vector<int16_t> spectrum;
    std::vector<uint16_t> magnitude;
    std::vector<uint8_t> filtered;
    std::vector<uint8_t> logPolar;
    std::vector<uint16_t> matched;
    int32_t candidates[40];

    Inputs()
        : window(128 * 128)
        , sign(128 * 128)
        , filtered(65 * 128)
        , matched(105 * 160)
    {
        const auto& p = plane();
        UVPredistortBlockConfig config(kWidth, kHeight, 0);
        config.Initialize();
        config.AddPredistortion(1, kWidth / 2, kHeight / 2, 0, 0, 0);
        config.SetInput(p.data());
        const uint8_t* w = nullptr;
        int16_t stride = 0;
        int32_t bpp = 0;
        config.GetDetectWindow(0, &w, &stride, &bpp);
        for (int y = 0; y < 128; ++y)
            std::copy(w + y * stride, w + y * stride + 128, window.begin() + y * 128);
        DetectStage stage;
        BlockPose pose;
        stage.Detect(window.data(), 128, &bpp, &pose, nullptr);
        spectrum.assign(stage.spectrum(), stage.spectrum() + 65 * 256);
        magnitude.assign(stage.magnitude(), stage.magnitude() + 65 * 128);
        logPolar.assign(stage.logPolar(), stage.logPolar() + 105 * 320);
        octaxis_128x128_N(window.data(), 128, sign.data());
        FilterFMag_65x128_N(magnitude.data(), filtered.data());
        for (int i = 0; i < 10; ++i)
            DetectStage::CandidateMatrix(stage.peaks()[i].anglePos, stage.peaks()[i].radiusPos, candidates + 4 * i);
    }
};

const Inputs& inputs()
{
    static const Inputs in;
    return in;
}

void BM_octaxis_128x128(benchmark::State& state)
{
    const auto& in = inputs();
    std::vector<int8_t> out(128 * 128);
    for (auto _ : state) {
        octaxis_128x128_N(in.window.data(), 128, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_octaxis_128x128);

void BM_fft_columns(benchmark::State& state)
{
    const auto& in = inputs();
    std::vector<int16_t> scratch(2048);
    std::vector<int16_t> spectrum(65 * 256);
    for (auto _ : state) {
        for (int strip = 0; strip < 8; ++strip) {
            fft8_i16_col16_N(in.sign.data() + 16 * strip, scratch.data());
            fft16_i16_col8_N(scratch.data(), spectrum.data() + 32 * strip);
            fft16_i16_col8_N(scratch.data() + 8, spectrum.data() + 32 * strip + 16);
        }
        benchmark::DoNotOptimize(spectrum.data());
    }
    state.SetBytesProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_fft_columns);

void BM_fft_rows(benchmark::State& state)
{
    const auto& in = inputs();
    std::vector<int16_t> scratch(2048);
    std::vector<int16_t> spectrum = in.spectrum;
    std::vector<uint16_t> magnitude(65 * 128);
    for (auto _ : state) {
        for (int row = 0; row < 65; ++row) {
            fft8_i16_row_N(in.spectrum.data() + 256 * row, scratch.data());
            fft16_i16_row_N(scratch.data(), spectrum.data() + 256 * row, magnitude.data() + 128 * row);
        }
        benchmark::DoNotOptimize(magnitude.data());
    }
    state.SetBytesProcessed(state.iterations() * 65 * 128 * 4);
}
BENCHMARK(BM_fft_rows);

void BM_FilterFMag_65x128(benchmark::State& state)
{
    const auto& in = inputs();
    std::vector<uint8_t> out(65 * 128);
    for (auto _ : state) {
        FilterFMag_65x128_N(in.magnitude.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * 65 * 128 * 2);
}
BENCHMARK(BM_FilterFMag_65x128);

void BM_LogPolarRemap(benchmark::State& state)
{
    const auto& in = inputs();
    const DetectTables& t = DetectTables::get();
    std::vector<uint8_t> out(105 * 320);
    for (auto _ : state) {
        uint32_t sum = 0;
        LogPolarRemap_N(in.filtered.data(), t.logPolarIndex.data(), t.logPolarWeightTop.data(), t.logPolarWeightBottom.data(),
            128, out.data(), 104, 160, &sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * 104 * 160);
}
BENCHMARK(BM_LogPolarRemap);

void BM_ImpulseMatchedFilter_160(benchmark::State& state)
{
    const auto& in = inputs();
    const DetectTables& t = DetectTables::get();
    std::vector<uint16_t> out(105 * 160);
    for (auto _ : state) {
        ImpulseMatchedFilter_160_N(in.logPolar.data(), 104, t.impulseTaps.data(), t.impulseRowRanges.data(), out.data(),
            t.impulseRowGains.data(), 500);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * 104 * 320);
}
BENCHMARK(BM_ImpulseMatchedFilter_160);

void BM_findMaxBlock8x16(benchmark::State& state)
{
    std::vector<uint16_t> map(105 * 160);
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = static_cast<uint16_t>(i * 2654435761u >> 20);
    for (auto _ : state) {
        uint32_t best = 0;
        for (int br = 0; br < 13; ++br)
            for (int bc = 0; bc < 10; ++bc)
                best += findMaxBlock8x16_N(map.data(), 8 * br, 16 * bc, 160);
        benchmark::DoNotOptimize(best);
    }
    state.SetBytesProcessed(state.iterations() * 104 * 160 * 2);
}
BENCHMARK(BM_findMaxBlock8x16);

void BM_FMagCorrelation(benchmark::State& state)
{
    const auto& in = inputs();
    int32_t scores[10];
    for (auto _ : state) {
        FMagCorrelation_N(scores, in.magnitude.data(), 10, in.candidates, TemplateFx.data(), TemplateFy.data(), 64);
        benchmark::DoNotOptimize(scores);
    }
    // 9 interpolated points of 4 bins of 2 bytes per component and candidate.
    state.SetBytesProcessed(state.iterations() * 10 * 64 * 9 * 4 * 2);
}
BENCHMARK(BM_FMagCorrelation);

void BM_DetectStage(benchmark::State& state)
{
    const auto& in = inputs();
    DetectStage stage;
    BlockPose pose;
    int32_t bpp = 1;
    for (auto _ : state) {
        stage.Detect(in.window.data(), 128, &bpp, &pose, nullptr);
        benchmark::DoNotOptimize(pose);
    }
    state.SetBytesProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_DetectStage);

void BM_TiltedWindowAndDetect(benchmark::State& state)
{
    const auto& p = plane();
    UVPredistortBlockConfig config(kWidth, kHeight, 0);
    config.Initialize();
    config.AddPredistortion(1, kWidth / 2, kHeight / 2, kWidth / 1296.0f * 1800, 18, 0);
    config.SetInput(p.data());
    DetectStage stage;
    BlockPose pose;
    for (auto _ : state) {
        const uint8_t* w = nullptr;
        int16_t stride = 0;
        int32_t bpp = 0;
        config.GetDetectWindow(0, &w, &stride, &bpp);
        stage.Detect(w, static_cast<uint16_t>(stride), &bpp, &pose, nullptr);
        benchmark::DoNotOptimize(pose);
    }
    state.SetBytesProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_TiltedWindowAndDetect);

void BM_SetInput_320x240(benchmark::State& state)
{
    const auto& p = plane();
    UVPredistortBlockConfig config(kWidth, kHeight, 0);
    config.Initialize();
    config.AddPredistortion(1, kWidth / 2, kHeight / 2, 0, 0, 0);
    for (auto _ : state) {
        config.SetInput(p.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
}
BENCHMARK(BM_SetInput_320x240);

}
