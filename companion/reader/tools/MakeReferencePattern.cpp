// Makes the code's reference pattern: a 128 x 128 tile of -1, 0, +1 whose spectrum carries the template's 64
// components at their reference phases.
//
//   c++ -std=c++20 -O2 -I. companion/reader/tools/MakeReferencePattern.cpp companion/reader/CodeTemplate.cpp \
//       -o /tmp/make-pattern && /tmp/make-pattern > /tmp/words.inc
//
// The tile starts as the sum of the 64 cosines at their reference phases, equal amplitudes, and is quantised to three
// levels (zero where the sum is within 0.4 of its RMS value of 0). Quantising shifts every component's phase a
// little and spreads some power over other bins, so the loop measures each component of the quantised tile, moves
// its cosine's phase against the error and evens out the amplitudes, and quantises again (30 rounds, which leaves
// a couple of degrees). Then single pixels are changed, one at a time in row order, to whichever of the three
// levels brings the 64 components closest to equal magnitudes at the reference phases, sweeping until a sweep
// changes nothing; that leaves every phase within a small fraction of a degree. The output is the table as 1,024 words
// (128 rows of 8 words of 16 two-bit codes, most significant pair first; code 0, 1, 2 for -1, 0, +1), then a line with
// the largest phase error.
#include "companion/reader/CodeTemplate.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <vector>

int main()
{
    constexpr int N = 128;
    constexpr double twoPi = 2 * std::numbers::pi;
    std::vector<double> phase(kTemplateComponents);
    std::vector<double> amplitude(kTemplateComponents, 1.0);
    for (int c = 0; c < kTemplateComponents; ++c)
        phase[c] = TemplateReference[c] * twoPi / 65536;

    std::vector<int> tile(N * N);
    double worstDegrees = 0;
    for (int round = 0; round < 30; ++round) {
        std::vector<double> sum(N * N, 0);
        double energy = 0;
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                double v = 0;
                for (int c = 0; c < kTemplateComponents; ++c)
                    v += amplitude[c] * std::cos(twoPi * (TemplateFx[c] * x + TemplateFy[c] * y) / N + phase[c]);
                sum[y * N + x] = v;
                energy += v * v;
            }
        double threshold = 0.4 * std::sqrt(energy / (N * N));
        for (int i = 0; i < N * N; ++i)
            tile[i] = sum[i] > threshold ? 1 : sum[i] < -threshold ? -1 : 0;

        std::vector<std::complex<double>> measured(kTemplateComponents);
        double meanMagnitude = 0;
        for (int c = 0; c < kTemplateComponents; ++c) {
            std::complex<double> acc;
            for (int y = 0; y < N; ++y)
                for (int x = 0; x < N; ++x)
                    if (tile[y * N + x])
                        acc += static_cast<double>(tile[y * N + x])
                            * std::polar(1.0, -twoPi * (TemplateFx[c] * x + TemplateFy[c] * y) / N);
            measured[c] = acc;
            meanMagnitude += std::abs(acc) / kTemplateComponents;
        }
        worstDegrees = 0;
        for (int c = 0; c < kTemplateComponents; ++c) {
            double target = TemplateReference[c] * twoPi / 65536;
            double error = std::remainder(std::arg(measured[c]) - target, twoPi);
            worstDegrees = std::max(worstDegrees, std::abs(error) * 180 / std::numbers::pi);
            phase[c] -= error;
            amplitude[c] *= std::sqrt(meanMagnitude / std::abs(measured[c]));
        }
        std::fprintf(stderr, "round %d: worst phase error %.4f degrees\n", round, worstDegrees);
    }

    // Greedy pixel changes against the distance of the 64 measured components from their targets.
    std::vector<std::complex<double>> measured(kTemplateComponents);
    double targetMagnitude = 0;
    for (int c = 0; c < kTemplateComponents; ++c) {
        for (int i = 0; i < N * N; ++i)
            if (tile[i])
                measured[c] += static_cast<double>(tile[i])
                    * std::polar(1.0, -twoPi * (TemplateFx[c] * (i % N) + TemplateFy[c] * (i / N)) / N);
        targetMagnitude += std::abs(measured[c]) / kTemplateComponents;
    }
    std::vector<std::complex<double>> target(kTemplateComponents);
    for (int c = 0; c < kTemplateComponents; ++c)
        target[c] = std::polar(targetMagnitude, TemplateReference[c] * twoPi / 65536);
    std::vector<std::complex<double>> basis(kTemplateComponents);
    for (int sweep = 0; sweep < 40; ++sweep) {
        int changes = 0;
        for (int i = 0; i < N * N; ++i) {
            for (int c = 0; c < kTemplateComponents; ++c)
                basis[c] = std::polar(1.0, -twoPi * (TemplateFx[c] * (i % N) + TemplateFy[c] * (i / N)) / N);
            int best = tile[i];
            double bestGain = 0;
            for (int candidate = -1; candidate <= 1; ++candidate) {
                double delta = candidate - tile[i];
                if (!delta)
                    continue;
                double gain = 0;
                for (int c = 0; c < kTemplateComponents; ++c)
                    gain += std::norm(measured[c] + delta * basis[c] - target[c]) - std::norm(measured[c] - target[c]);
                if (gain < bestGain - 1e-9)
                    bestGain = gain, best = candidate;
            }
            if (best == tile[i])
                continue;
            double delta = best - tile[i];
            for (int c = 0; c < kTemplateComponents; ++c)
                measured[c] += delta * basis[c];
            tile[i] = best;
            ++changes;
        }
        worstDegrees = 0;
        for (int c = 0; c < kTemplateComponents; ++c)
            worstDegrees = std::max(worstDegrees,
                std::abs(std::remainder(std::arg(measured[c]) - std::arg(target[c]), twoPi)) * 180 / std::numbers::pi);
        std::fprintf(stderr, "sweep %d: %d changes, worst phase error %.4f degrees\n", sweep, changes, worstDegrees);
        if (!changes)
            break;
    }

    for (int y = 0; y < N; ++y) {
        for (int w = 0; w < 8; ++w) {
            uint32_t word = 0;
            for (int k = 0; k < 16; ++k)
                word |= static_cast<uint32_t>(tile[y * N + 16 * w + k] + 1) << (30 - 2 * k);
            std::printf("0x%08X,%s", word, w == 7 ? "\n" : " ");
        }
    }
    std::printf("// worst phase error %.4f degrees\n", worstDegrees);
    return 0;
}
