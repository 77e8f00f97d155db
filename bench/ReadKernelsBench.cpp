// The read stage's kernels at their fixed shapes, on a random block, reference cut and chip map.
#include "bench/KernelPathArguments.h"
#include "companion/reader/ReadKernels.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Times the kernels of a ReadKernelSet one at a time, once for each kernel path a benchmark is
// registered with. Each benchmark takes the set for its path from kernelsOf, reads the one shared
// Inputs and writes to buffers of its own, so no run changes what a later one reads. The filtered
// block comes from octaxis_36x48_N whatever path is timed, so the kernels that take it get the
// same bytes on each path.
struct Inputs {
    std::vector<uint8_t> block = std::vector<uint8_t>(kReadBlockRows * kReadBlockStride);
    std::vector<int8_t> filtered = std::vector<int8_t>(kReadBlockRows * kReadBlockStride);
    std::vector<int8_t> reference = std::vector<int8_t>(kReadCore * kReadCore);
    std::vector<int16_t> chips = std::vector<int16_t>(kReadCore * kReadCore);
    std::vector<uint16_t> chipMap = std::vector<uint16_t>(128 * 128);

    Inputs()
    {
        // The fixed seed repeats the inputs on each run. The fills share this generator, so an
        // added draw changes the data filled after it.
        std::mt19937 random(7);
        for (auto& b : block)
            b = static_cast<uint8_t>(random());
        // Gives -16, 0 or 16. The cast comes before the subtraction because the remainder is
        // unsigned, and 0 - 1 would wrap.
        for (auto& r : reference)
            r = static_cast<int8_t>(16 * (static_cast<int32_t>(random() % 3) - 1));
        for (auto& c : chips)
            c = static_cast<int16_t>(random());
        for (auto& e : chipMap)
            e = static_cast<uint16_t>(random() % 2048);
        // Has to follow the fill of block, which it reads.
        octaxis_36x48_N(block.data(), filtered.data());
    }
};

const Inputs& inputs()
{
    // Built on the first call, which each benchmark makes ahead of its timing loop, so the fills
    // are not timed.
    static const Inputs in;
    return in;
}

const ReadKernelSet& kernelsOf(benchmark::State& state)
{
    return ReadKernelSet::forPath(pathOf(state));
}

void BM_octaxis_36x48(benchmark::State& state)
{
    const auto& in = inputs();
    const ReadKernelSet& k = kernelsOf(state);
    std::vector<int8_t> out(kReadBlockRows * kReadBlockStride);
    for (auto _ : state) {
        k.octaxis(in.block.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kReadBlockRows * kReadBlockStride);
}
BENCHMARK(BM_octaxis_36x48)->Apply(paths);

void BM_CrossCorrInt8_32x32(benchmark::State& state)
{
    const auto& in = inputs();
    const ReadKernelSet& k = kernelsOf(state);
    int32_t correlations[9];
    int32_t referenceEnergy = 0;
    int32_t blockEnergy = 0;
    for (auto _ : state) {
        k.crossCorrelation(in.reference.data(), in.filtered.data(), correlations, &referenceEnergy, &blockEnergy);
        benchmark::DoNotOptimize(correlations);
    }
}
BENCHMARK(BM_CrossCorrInt8_32x32)->Apply(paths);

void BM_AlignmentSums_32x32(benchmark::State& state)
{
    const auto& in = inputs();
    const ReadKernelSet& k = kernelsOf(state);
    int32_t sums[3];
    for (auto _ : state) {
        k.alignmentSums(in.reference.data(), in.filtered.data() + 2 * kReadBlockStride + 2, sums);
        benchmark::DoNotOptimize(sums);
    }
}
BENCHMARK(BM_AlignmentSums_32x32)->Apply(paths);

void BM_WeightChips_32x32(benchmark::State& state)
{
    const auto& in = inputs();
    const ReadKernelSet& k = kernelsOf(state);
    std::vector<int16_t> chips(kReadCore * kReadCore);
    for (auto _ : state) {
        // The filtered block comes first here but second in crossCorrelation and alignmentSums;
        // both buffers hold int8_t, so a swap would still compile.
        k.weightChips(in.filtered.data() + 2 * kReadBlockStride + 2, in.reference.data(), 37, 901, chips.data());
        benchmark::DoNotOptimize(chips.data());
    }
}
BENCHMARK(BM_WeightChips_32x32)->Apply(paths);

// Arguments 1 and 2: the chip map's phase; an x past 96 wraps every row.
void BM_SpreadChips_32x32(benchmark::State& state)
{
    const auto& in = inputs();
    const ReadKernelSet& k = kernelsOf(state);
    auto phaseX = static_cast<int32_t>(state.range(1));
    std::vector<int32_t> sums(1024);
    for (auto _ : state) {
        k.spreadChips(in.chips.data(), in.chipMap.data(), phaseX, 21, sums.data());
        benchmark::DoNotOptimize(sums.data());
    }
}
BENCHMARK(BM_SpreadChips_32x32)->Apply([](benchmark::internal::Benchmark* b) {
    // Phase 5 covers map columns 5 to 36 without wrapping; phase 110 takes 18 columns up to 127,
    // then 14 from column 0. Paths the machine does not support are left out at registration.
    for (KernelPath path : { KernelPath::Scalar, KernelPath::Sse2, KernelPath::Avx2 })
        if (KernelPathSupported(path))
            for (int64_t phaseX : { 5, 110 })
                b->Args({ static_cast<int64_t>(path), phaseX });
});

}
