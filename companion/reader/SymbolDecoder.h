#pragma once

#include "companion/reader/ConvCodeConfig.h"
#include "companion/reader/QDXKeyChain.h"
#include "companion/reader/ReaderResult.h"
#include "companion/reader/SymbolLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Negates symbol i of the 1,024 when mask bit i of key `keyIndex` is set (bit i is bit 7 - i mod 8 of byte
// 8 + i / 8 of the record), saturating: -32768 becomes 32767. Applying it twice restores the symbols but for a
// -32768, which comes back as -32767. Does nothing for a missing or short key.
void DescrambleSoftSymbols(const QDXKeyChain* keys, int16_t* softSymbols, int32_t keyIndex);

// The floor a frame's 924 payload symbols must reach to be decoded at all: at least half of them non-zero, with a
// mean magnitude of at least one. Real reads carry three quarters and more of live symbols with a mean magnitude
// in the tens; a blank or saturated region of a frame reads as zeros, and the all-zero word is a valid block of
// every type (a codeword whose CRC, started at zero, holds).
inline constexpr int32_t kMinLivePayloadSymbols = kPayloadSymbols / 2;
inline constexpr int64_t kMinPayloadEnergy = kPayloadSymbols;
bool HasPayloadEnergy(const int16_t* softSymbols);

// Turns the 1,024 soft symbols of one code frame into one block: for each key of the chain it descrambles, reads
// the 4-bit block type from the first 100 symbols, decodes the other 924 with the type's code and accepts the
// result when its CRC holds. Symbols under the payload energy floor are refused before any key is tried.
class SymbolDecoder {
public:
    static constexpr int32_t kHeaderBits = 4;
    static constexpr int32_t kBitBufferSize = 956;

    SymbolDecoder() = default;
    ~SymbolDecoder();

    SymbolDecoder(const SymbolDecoder&) = delete;
    SymbolDecoder& operator=(const SymbolDecoder&) = delete;

    // Allocates the buffers, builds the four tail-biting codes (71, K=9), (96, 8), (130, 8), (149, 9) and sets the
    // defaults. `keys` is not owned: it belongs to the reader that owns this decoder and outlives it. Returns
    // kReaderSuccess, or kReaderReadStageSetupFailed when a code could not be built (the buffers are allocated in any
    // case).
    int Setup(const QDXKeyChain* keys);

    // *success = false first. On success the block is in blockType(), payloadBits(), payloadWords() and bits(), and
    // the symbols stay descrambled with the key that worked; otherwise they are bit for bit what they were.
    void Decode(int16_t* softSymbols, bool* success);

    int32_t blockType() const { return m_blockType; }
    int32_t payloadBits() const { return m_payloadBits; }
    int32_t payloadWords() const { return m_payloadWords; }
    int32_t crcBits() const { return m_crcBits; }
    int32_t crcIndex() const { return m_crcIndex; }
    // Payload bits then CRC bits, one byte per bit.
    const uint8_t* bits() const { return m_bits.empty() ? nullptr : m_bits.data(); }
    // The tail-biting codes, by information bits 71, 96, 130 and 149.
    const ConvCodeConfig& code(size_t index) const { return m_codes[index]; }

private:
    bool SelectType(int32_t type);
    bool DecodeWithKey(const int16_t* softSymbols);

    const SymbolLayout* m_payloadLayout { nullptr };
    SymbolLayout m_headerLayout {};
    std::array<ConvCodeConfig, 4> m_codes;
    ConvCodeConfig* m_code { nullptr };
    std::vector<int32_t> m_metrics;
    const int16_t* m_softSymbols { nullptr };
    int32_t m_crcBits { 24 };
    int32_t m_crcIndex { 1 };
    int32_t m_headerBits { kHeaderBits };
    int32_t m_blockType { 5 };
    int32_t m_payloadBits { 32 };
    int32_t m_payloadWords { 1 };
    std::vector<uint8_t> m_bits;
    const QDXKeyChain* m_keys { nullptr };
};
