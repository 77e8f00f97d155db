/*
 * Fills the chip map from four shift registers and keeps it in the Demodulator, built by the first
 * chipMap call, which takes no lock.
 */
#include "companion/reader/Demodulator.h"

const uint16_t ChipMapStartState[kChipMapRegisters] = { 0x5A3, 0xC3E, 0x1B7, 0x9D4 };
const uint16_t ChipMapFeedback[kChipMapRegisters] = { 0x1053, 0x1C11, 0x1099, 0x1407 };

namespace {

uint16_t stepRegister(uint16_t state, uint16_t feedback)
{
    // The shift moves bit 11 to bit 12, where the mask clears it: 0x9D4 with mask 0x1407 gives
    // 0x13A8 ^ 0x1407 = 0x7AF.
    if (state & 0x800)
        return static_cast<uint16_t>((state << 1) ^ feedback);
    return static_cast<uint16_t>(state << 1);
}

}

void BuildChipMap(const uint16_t* startStates, const uint16_t* feedback, uint16_t* map)
{
    uint16_t state[kChipMapRegisters] = { startStates[0], startStates[1], startStates[2], startStates[3] };
    map[0] = 0;
    for (int32_t k = 1; k <= 8190; ++k) {
        int32_t r = (k >> 6) & 1;
        // Halving the states 1..4095 yields 0 once and 1..2047 twice each. The fixed zero entry in
        // each register's share supplies the second 0.
        map[k] = static_cast<uint16_t>(state[r] >> 1);
        state[r] = stepRegister(state[r], feedback[r]);
    }
    map[8191] = 0;
    map[8192] = 0;
    for (int32_t k = 8193; k <= 16382; ++k) {
        int32_t r = 2 + ((k >> 6) & 1);
        map[k] = static_cast<uint16_t>(state[r] >> 1);
        state[r] = stepRegister(state[r], feedback[r]);
    }
    map[16383] = 0;
}

Demodulator::~Demodulator() = default;

const uint16_t* Demodulator::chipMap()
{
    if (!m_built) {
        if (!m_chipMap)
            m_chipMap = std::make_unique<uint16_t[]>(kChipMapEntries);
        BuildChipMap(ChipMapStartState, ChipMapFeedback, m_chipMap.get());
        m_built = true;
    }
    return m_chipMap.get();
}
