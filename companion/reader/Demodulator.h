#pragma once

#include <cstdint>
#include <memory>

// Where each chip of the code's 128 x 128 period goes among the 1,024 symbols of a code frame. Entry k (row-major
// chip position) is s or 1024 + s: the chip counts against symbol s, or for it. The map comes from four 12-bit
// linear feedback shift registers, two for rows 0..63 and two for rows 64..127, alternating every 64 entries; the
// watch draws its chips from the same registers.
inline constexpr int32_t kChipMapRegisters = 4;
inline constexpr int32_t kChipMapEntries = 16384;

// Registers A0, A1, B0, B1: 12-bit start states and 13-bit feedback masks (bit 12 set, so that the XOR clears the
// bit shifted out). Each mask is a primitive polynomial, so a register runs through all 4,095 non-zero states, which
// is exactly its share of the map: every symbol gets eight chips of each sign.
extern const uint16_t ChipMapStartState[kChipMapRegisters];
extern const uint16_t ChipMapFeedback[kChipMapRegisters];

// Fills the 16,384 entries from the given registers.
void BuildChipMap(const uint16_t* startStates, const uint16_t* feedback, uint16_t* map);

class Demodulator {
public:
    static constexpr int32_t kSymbolCount = 1024;
    static constexpr int32_t kSymbolMask = 1023;

    Demodulator() = default;
    virtual ~Demodulator();

    Demodulator(const Demodulator&) = delete;
    Demodulator& operator=(const Demodulator&) = delete;

    // The map, built on first use.
    const uint16_t* chipMap();

    bool built() const { return m_built; }
    int32_t symbolCount() const { return m_symbolCount; }
    int32_t symbolMask() const { return m_symbolMask; }

private:
    std::unique_ptr<uint16_t[]> m_chipMap;
    bool m_built { false };
    int32_t m_symbolCount { kSymbolCount };
    int32_t m_symbolMask { kSymbolMask };
};
