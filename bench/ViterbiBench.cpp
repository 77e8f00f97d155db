// The reader's Viterbi decoders and, in the same binary, the K=7 rate-1/2 decoder of libfec. Each reports decoded
// bits per second and butterflies per second, counted as states x trellis steps x passes. libfec's SSE2 kernel is
// built for 32-bit x86 only; on amd64 its dispatching entry points run the portable kernel, which is what is
// measured there.
#include "companion/reader/ConvCodeConfig.h"
#include "companion/reader/KernelPath.h"
#include "companion/reader/ViterbiAcs.h"
#include "companion/reader/ViterbiDecodeRate3.h"
#include "companion/reader/ViterbiTailBiting.h"

extern "C" {
#include <fec.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <random>
#include <utility>
#include <vector>

namespace {

// Takes the work of a single iteration; the rate flag divides the total by the elapsed time. For
// example, 96 bits over 1000 iterations in 0.5 s is reported as 192,000 bits/s.
void setCounters(benchmark::State& state, double bits, double butterflies)
{
    auto iterations = double(state.iterations());
    state.counters["bits/s"] = benchmark::Counter(bits * iterations, benchmark::Counter::kIsRate);
    state.counters["butterflies/s"] = benchmark::Counter(butterflies * iterations, benchmark::Counter::kIsRate);
}

// Soft metrics of a random tail-biting code word: +-100 plus noise, one per symbol.
std::vector<int32_t> tailBitingMetrics(const ConvCodeConfig& config, uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 60);
    const TrellisState& t = *config.trellis;
    std::vector<uint8_t> bits(config.infoBits);
    for (auto& bit : bits)
        bit = uint8_t(random() & 1);
    // Loads the register with the last K bits, the newest on top, so the encoder starts in the
    // state it will end in, which is what tail-biting means. With 71 bits and K=9 it holds bits 62
    // to 70, and the first step shifts out bit 62. The word must have at least K bits.
    uint32_t reg = 0;
    for (uint32_t j = 0; j < uint32_t(t.K); ++j)
        reg |= uint32_t(bits[bits.size() - t.K + j]) << j;
    std::vector<int32_t> metrics;
    size_t coded = 0;
    for (uint8_t bit : bits) {
        reg = (uint32_t(bit) << (t.K - 1)) | (reg >> 1);
        // `coded` runs on across all steps, because the repeat pattern has an entry for each code
        // bit of the whole word, not for each generator.
        for (int k = 0; k < t.n; ++k, ++coded) {
            // The code bit is the parity of the register bits the generator taps: odd gives 100,
            // even -100. The cast through uint16_t stops a negative generator from spreading its
            // sign into the upper bits.
            int32_t value = (std::popcount(uint32_t(uint16_t(t.generators[size_t(k)])) & reg) & 1) ? 100 : -100;
            // A count of 0 punctures the code bit and adds no metric; a count of 2 adds two, each
            // with its own noise.
            for (uint16_t r = 0; r < config.repeatPattern[coded]; ++r)
                metrics.push_back(value + int32_t(noise(random)));
        }
    }
    return metrics;
}

// Arguments are the information bits, K and the kernel path.
void BM_TailBiting(benchmark::State& state)
{
    auto path = static_cast<KernelPath>(state.range(2));
    SetKernelPath(path);
    ConvCodeConfig config;
    if (ConvCodeConfig::Build(&config, uint32_t(state.range(0)), uint32_t(state.range(1))) != kReaderSuccess) {
        state.SkipWithError("Build failed");
        return;
    }
    auto metrics = tailBitingMetrics(config, 1);
    std::vector<uint8_t> bits(config.infoBits);
    for (auto _ : state) {
        // The result and the memory clobber keep the compiler from dropping a decode whose output
        // is not read.
        benchmark::DoNotOptimize(ViterbiDecodeTailBiting(&config, metrics.data(), bits.data()));
        benchmark::ClobberMemory();
    }
    const TrellisState& t = *config.trellis;
    // The factor 3 is the number of passes named in the label; the bit rate still counts each
    // information bit once.
    setCounters(state, config.infoBits, double(t.slots) * t.steps * 3);
    state.SetLabel(
        std::string(KernelPathName(path)) + " n=" + std::to_string(t.n) + " K=" + std::to_string(t.K) + " 3 passes");
    // The path setting outlives this function, so it is put back for the benchmarks that follow.
    SetKernelPath(BestKernelPath());
}
// Unsupported paths are not registered at all, so the number of results depends on the processor:
// twelve when all three paths are there.
BENCHMARK(BM_TailBiting)->Apply([](benchmark::internal::Benchmark* b) {
    for (auto [info, K] : { std::pair { 71, 9 }, std::pair { 96, 8 }, std::pair { 130, 8 }, std::pair { 149, 9 } })
        for (KernelPath path : { KernelPath::Scalar, KernelPath::Sse2, KernelPath::Avx2 })
            if (KernelPathSupported(path))
                b->Args({ info, K, static_cast<int>(path) });
});

// One pass of the add-compare-select kernel alone: specialised (arg 2 = 1: scalar, 2: SSE2, 3: AVX2) or generic.
void BM_AcsKernel(benchmark::State& state)
{
    ConvCodeConfig config;
    if (ConvCodeConfig::Build(&config, uint32_t(state.range(0)), uint32_t(state.range(1))) != kReaderSuccess) {
        state.SkipWithError("Build failed");
        return;
    }
    // Not const: the run overwrites the trellis's branch inputs, metric rows and cursors directly,
    // without going through a decoder.
    TrellisState& t = *config.trellis;
    // Indexed by the third argument. Entry 0 is the generic kernel, for which Scalar serves only
    // the support check and the label.
    static constexpr KernelPath kPaths[]
        = { KernelPath::Scalar, KernelPath::Scalar, KernelPath::Sse2, KernelPath::Avx2 };
    KernelPath path = kPaths[state.range(2)];
    if (!KernelPathSupported(path)) {
        state.SkipWithError("path not supported");
        return;
    }
    ViterbiAcsKernel kernel = state.range(2) ? SelectViterbiAcsKernel(t.n, t.K, false, path) : ViterbiAcs_generic;
    std::mt19937 random(2);
    // Uniform values from -200 to 199 stand in for real branch inputs, since only the kernel's
    // speed matters here, not what it decodes.
    for (auto& input : t.branchInputs)
        input = int32_t(random() % 400) - 200;
    for (auto _ : state) {
        // Every iteration starts alike: first metric row current and all zero, so no state is
        // favoured, second row previous, decisions written from the beginning. Otherwise a pass
        // would start from whatever the last one left.
        t.current = t.metricStore.data();
        t.previous = t.metricStore.data() + t.slots;
        std::fill(t.current, t.current + t.slots, 0);
        t.decisionCursor = t.decisions.data();
        benchmark::DoNotOptimize(kernel(&t, t.steps, t.branchInputs.data()));
        benchmark::ClobberMemory();
    }
    // A single pass takes one information bit per step, so the steps serve as the bit count.
    setCounters(state, t.steps, double(t.slots) * t.steps);
    state.SetLabel(std::string(state.range(2) ? "specialised " : "generic ") + KernelPathName(path)
        + " n=" + std::to_string(t.n) + " K=" + std::to_string(t.K) + " 1 pass");
}
// Kinds 0 and 1 need no vector instructions and are registered on any processor.
BENCHMARK(BM_AcsKernel)->Apply([](benchmark::internal::Benchmark* b) {
    for (auto [info, K] : { std::pair { 71, 9 }, std::pair { 96, 8 }, std::pair { 130, 8 }, std::pair { 149, 9 } })
        for (int kind : { 0, 1, 2, 3 })
            if (kind < 2 || KernelPathSupported(kind == 2 ? KernelPath::Sse2 : KernelPath::Avx2))
                b->Args({ info, K, kind });
});

// The zero-start rate-1/3 K=8 decoder: the block header (4 bits) and the payload of type 5 (56) and 6 (88).
void BM_Rate3(benchmark::State& state)
{
    const int bitsCount = int(state.range(0));
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 60);
    std::vector<int32_t> metrics;
    // Zero matches the decoder's known starting state. No tail bits follow, so the final state is
    // whatever the data leaves.
    uint32_t reg = 0;
    for (int i = 0; i < bitsCount; ++i) {
        // Here the newest bit enters at the bottom, the opposite of the tail-biting encoder above.
        reg = ((reg << 1) | (random() & 1)) & 0xFF;
        uint32_t code = Rate3CodeBits(reg);
        // Three metrics per bit, lowest code bit first: 4 bits make 12 metrics, 88 make 264.
        for (int k = 0; k < 3; ++k)
            metrics.push_back(((code >> k) & 1 ? 100 : -100) + int32_t(noise(random)));
        reg &= 0x7F;
    }
    std::vector<uint8_t> bits(static_cast<size_t>(bitsCount));
    for (auto _ : state) {
        int32_t best = 0;
        int32_t errors = 0;
        benchmark::DoNotOptimize(
            ViterbiDecodeRate3(bits.data(), metrics.data(), int32_t(metrics.size()), &best, &errors));
        benchmark::ClobberMemory();
    }
    // K=8 has 2^7 = 128 states, so 56 bits count as 7168 butterflies.
    setCounters(state, bitsCount, 128.0 * bitsCount);
    state.SetLabel("rate 1/3 K=8 zero start");
}
BENCHMARK(BM_Rate3)->Arg(4)->Arg(56)->Arg(88);

// libfec's K=7 rate-1/2 decoder over a frame of the given length plus its 6 tail bits.
void BM_LibfecViterbi27(benchmark::State& state)
{
    const int frameBits = int(state.range(0));
    const int steps = frameBits + 6;
    std::mt19937 random(4);
    std::normal_distribution<double> noise(0, 40);
    std::vector<unsigned char> symbols;
    uint32_t reg = 0;
    for (int i = 0; i < steps; ++i) {
        // The six zero tail bits flush the K=7 encoder's memory and bring it back to state 0,
        // where the chainback starts.
        uint32_t bit = i < frameBits ? (random() & 1) : 0;
        reg = ((reg << 1) | bit) & 0x7F;
        for (int polynomial : { V27POLYA, V27POLYB }) {
            // Soft symbols are bytes here, and 200 and 55 lie equally far from the middle, 127.5.
            // The clamp must come before the cast, as noise can carry a value outside 0 to 255.
            double value = ((std::popcount(reg & uint32_t(polynomial)) & 1) ? 200.0 : 55.0) + noise(random);
            symbols.push_back(static_cast<unsigned char>(std::clamp(value, 0.0, 255.0)));
        }
    }
#if defined(__i386__)
    auto create = create_viterbi27_sse2;
    auto init = init_viterbi27_sse2;
    auto update = update_viterbi27_blk_sse2;
    auto chainback = chainback_viterbi27_sse2;
    auto destroy = delete_viterbi27_sse2;
    const char* label = "libfec SSE2 K=7 rate 1/2, 1 pass";
#else
    auto create = create_viterbi27;
    auto init = init_viterbi27;
    auto update = update_viterbi27_blk;
    auto chainback = chainback_viterbi27;
    auto destroy = delete_viterbi27;
    const char* label = "libfec K=7 rate 1/2 (amd64: portable kernel), 1 pass";
#endif
    // The decoder is created for the frame without its tail, while update counts the tail too: 149
    // bits take 155 steps and 310 symbols.
    void* decoder = create(frameBits);
    if (!decoder) {
        state.SkipWithError("create_viterbi27 failed");
        return;
    }
    // Rounds up to whole bytes: 149 bits get 19.
    std::vector<unsigned char> data(size_t(frameBits / 8 + 1));
    for (auto _ : state) {
        // Resets the path metrics and starts from state 0; without it a frame would carry on from
        // the one before.
        init(decoder, 0);
        update(decoder, symbols.data(), steps);
        chainback(decoder, data.data(), unsigned(frameBits), 0);
        benchmark::ClobberMemory();
    }
    destroy(decoder);
    // The tail counts as butterfly work but not as decoded bits: for 149 bits, 64 x 155 = 9920
    // butterflies.
    setCounters(state, frameBits, 64.0 * steps);
    state.SetLabel(label);
}
BENCHMARK(BM_LibfecViterbi27)->Arg(149)->Arg(1024)->Arg(8192);

}
