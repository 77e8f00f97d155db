#pragma once

#include "platform/watch/PairingCodeEncoder.h"

#include <cstdint>
#include <random>
#include <vector>

namespace vyra {

// What the camera makes of a code frame, for tests: each symbol becomes gain * (+1 or -1) plus Gaussian noise,
// rounded and clamped to 16 bits; an erased symbol reads 0. The generator is seeded, so a channel repeats itself.
class SoftSymbolChannel {
public:
    SoftSymbolChannel(double gain, double noiseSigma, double erasureProbability, uint64_t seed);

    std::vector<int16_t> transmit(const PairingCodeEncoder::CodeFrame&);

    // Standard normal deviate (Box-Muller on the channel's own generator, so the sequence does not depend on the
    // standard library's distributions).
    double gaussian();

private:
    double uniform();

    double m_gain;
    double m_noiseSigma;
    double m_erasureProbability;
    std::mt19937_64 m_generator;
    bool m_hasSpare { false };
    double m_spare { 0 };
};

}
