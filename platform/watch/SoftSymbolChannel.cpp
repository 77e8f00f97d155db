/*
 * Turns code bits into noisy signed samples. transmit() takes noise from gaussian() and erasures
 * from uniform(), both fed by one generator, so the output depends on the seed and on the draws
 * made before.
 */
#include "platform/watch/SoftSymbolChannel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vyra {

SoftSymbolChannel::SoftSymbolChannel(double gain, double noiseSigma, double erasureProbability, uint64_t seed)
    : m_gain(gain)
    , m_noiseSigma(noiseSigma)
    , m_erasureProbability(erasureProbability)
    , m_generator(seed)
{
}

double SoftSymbolChannel::uniform()
{
    // (0, 1], 53 bits.
    return double((m_generator() >> 11) + 1) * 0x1.0p-53;
}

double SoftSymbolChannel::gaussian()
{
    // Two uniform draws give two independent deviates; the sine one waits here for the next call.
    if (m_hasSpare) {
        m_hasSpare = false;
        return m_spare;
    }
    // uniform() never returns 0, so the logarithm stays finite.
    double radius = std::sqrt(-2.0 * std::log(uniform()));
    double angle = 2.0 * std::numbers::pi * uniform();
    m_spare = radius * std::sin(angle);
    m_hasSpare = true;
    return radius * std::cos(angle);
}

std::vector<int16_t> SoftSymbolChannel::transmit(const PairingCodeEncoder::CodeFrame& frame)
{
    std::vector<int16_t> symbols(frame.size());
    for (size_t i = 0; i < frame.size(); ++i) {
        double noise = m_noiseSigma > 0 ? m_noiseSigma * gaussian() : 0.0;
        // An erased symbol has already used its noise draw, so erasing does not shift the noise of
        // later symbols.
        bool erased = m_erasureProbability > 0 && uniform() <= m_erasureProbability;
        if (erased) {
            symbols[i] = 0;
            continue;
        }
        // With gain 100 and noise -3.6, a set bit becomes 96 and a clear one -104.
        double value = std::round((frame[i] ? m_gain : -m_gain) + noise);
        symbols[i] = int16_t(std::clamp(value, -32768.0, 32767.0));
    }
    return symbols;
}

}
