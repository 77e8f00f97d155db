/*
 * Recovers one payload block from a frame of soft symbols. Setup comes first, as it sizes the
 * buffers, stores the keys and builds the tail-biting codes. Decode then tries the keys in order:
 * each one descrambles the symbols in place, and DecodeWithKey reads the block type from the
 * header, lets SelectType set the layout, sizes and code for it, decodes the payload into m_bits
 * and checks its CRC. The first key that passes ends the search, leaving the block's description
 * in the members.
 */
#include "companion/reader/SymbolDecoder.h"

#include "companion/reader/BitCrc.h"
#include "companion/reader/KeyRecord.h"
#include "companion/reader/ViterbiDecodeRate3.h"
#include "companion/reader/ViterbiTailBiting.h"

#include <algorithm>
#include <cstdlib>

namespace {

// For the tail-biting rows, payloadBits + crcBits must equal infoBits of the code that codeIndex
// names, as in 47 + 24 = 71 or 98 + 32 = 130.
struct BlockTypeInfo {
    int32_t payloadBits;
    int32_t crcBits;
    int32_t crcIndex;
    int32_t words;
    int32_t codeIndex; // into the tail-biting codes; -1 for the rate-1/3 code
};

constexpr int32_t kFirstBlockType = 5;
// Row 0 is type 5 and the last row is type 10. SelectType has that upper bound written in, so it
// must change together with the table.
constexpr BlockTypeInfo kBlockTypes[] = {
    { 32, 24, 1, 1, -1 },
    { 64, 24, 1, 2, -1 },
    { 47, 24, 1, 2, 0 },
    { 64, 32, 2, 2, 1 },
    { 98, 32, 2, 4, 2 },
    { 125, 24, 1, 4, 3 },
};

struct CodeParameters {
    uint32_t infoBits;
    uint32_t K;
};
// Setup reads this in step with m_codes, so each element of m_codes needs an entry here.
constexpr CodeParameters kCodes[4] = { { 71, 9 }, { 96, 8 }, { 130, 8 }, { 149, 9 } };

bool isPrintable(uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

}

// The mask follows the record's header, one bit per symbol with the highest bit first, and a set
// bit negates the symbol: symbol 10 is governed by bit 5 of mask byte 1. An unusable key leaves
// the symbols untouched and reports nothing.
void DescrambleSoftSymbols(const QDXKeyChain* keys, int16_t* softSymbols, int32_t keyIndex)
{
    if (!keys || !softSymbols || keyIndex < 0)
        return;
    const QDXKey* key = keys->key(uint32_t(keyIndex));
    if (!key || !key->data() || key->length() < kKeyRecordLength)
        return;
    const uint8_t* mask = key->data() + kKeyRecordHeaderLength;
    for (int32_t i = 0; i < kCodeFrameSymbols; ++i) {
        // Saturated: -32768 has no opposite in 16 bits and would otherwise keep its sign.
        if ((mask[i / 8] >> (7 - i % 8)) & 1)
            softSymbols[i] = softSymbols[i] == INT16_MIN ? INT16_MAX : static_cast<int16_t>(-softSymbols[i]);
    }
}

// Both limits must hold, so a few strong symbols among zeros do not pass. Descrambling only flips
// signs, apart from a saturated -32768, so Decode can test once before it tries any key.
bool HasPayloadEnergy(const int16_t* softSymbols)
{
    int32_t live = 0;
    int64_t energy = 0;
    for (int32_t i = kHeaderSymbols; i < kCodeFrameSymbols; ++i) {
        live += softSymbols[i] != 0;
        energy += std::abs(int32_t(softSymbols[i]));
    }
    return live >= kMinLivePayloadSymbols && energy >= kMinPayloadEnergy;
}

SymbolDecoder::~SymbolDecoder()
{
    for (auto& code : m_codes)
        ConvCodeConfig::Release(&code);
}

int SymbolDecoder::Setup(const QDXKeyChain* keys)
{
    m_metrics.assign(kPayloadSymbols, 0);
    m_bits.assign(kBitBufferSize, 0);
    m_headerLayout = SymbolLayout::Header();
    m_payloadLayout = &SymbolLayout::Type5();
    m_keys = keys;
    int result = kReaderSuccess;
    for (size_t i = 0; i < m_codes.size(); ++i) {
        // A failed build is remembered but does not stop the loop, so the remaining codes are
        // still built.
        if (ConvCodeConfig::Build(&m_codes[i], kCodes[i].infoBits, kCodes[i].K) != kReaderSuccess)
            result = kReaderReadStageSetupFailed;
    }
    m_headerBits = kHeaderBits;
    m_blockType = 5;
    m_payloadBits = 32;
    m_payloadWords = 1;
    m_crcBits = 24;
    m_crcIndex = 1;
    m_code = nullptr;
    return result;
}

// An unknown type returns false before any member changes. m_code points into m_codes, so those
// elements must stay in place while it is used.
bool SymbolDecoder::SelectType(int32_t type)
{
    if (type < kFirstBlockType || type > 10)
        return false;
    const BlockTypeInfo& info = kBlockTypes[type - kFirstBlockType];
    m_blockType = type;
    m_payloadBits = info.payloadBits;
    m_crcBits = info.crcBits;
    m_crcIndex = info.crcIndex;
    m_payloadWords = info.words;
    if (info.codeIndex < 0) {
        m_payloadLayout = type == 5 ? &SymbolLayout::Type5() : &SymbolLayout::Type6();
        m_code = nullptr;
    } else {
        m_payloadLayout = &SymbolLayout::OneSegment();
        m_code = &m_codes[size_t(info.codeIndex)];
    }
    return true;
}

void SymbolDecoder::Decode(int16_t* softSymbols, bool* success)
{
    if (!success)
        return;
    *success = false;
    if (!softSymbols || !m_keys || m_metrics.size() < size_t(kPayloadSymbols) || m_bits.size() < size_t(kBitBufferSize))
        return;
    // All keys are checked before any is tried: one malformed record ends the call without
    // success, even if another key would fit.
    for (uint32_t k = 0; k < m_keys->count(); ++k) {
        const QDXKey* key = m_keys->key(k);
        if (!key || !key->data() || key->length() < kKeyRecordLength)
            return;
        for (int i = 0; i < 4; ++i) {
            if (!isPrintable(key->data()[i]))
                return;
        }
    }

    // No signal, no block: every all-zero word is a codeword whose zero-start CRC holds.
    if (!HasPayloadEnergy(softSymbols))
        return;

    m_softSymbols = softSymbols;
    // A failed key restores the symbols from this copy: descrambling twice does not undo a saturated -32768.
    std::array<int16_t, kCodeFrameSymbols> original;
    std::copy(softSymbols, softSymbols + kCodeFrameSymbols, original.begin());
    for (uint32_t k = 0; k < m_keys->count(); ++k) {
        DescrambleSoftSymbols(m_keys, softSymbols, int32_t(k));
        if (DecodeWithKey(softSymbols)) {
            *success = true;
            // The caller's symbols stay descrambled with the key that worked; only failed keys are
            // rolled back.
            return;
        }
        std::copy(original.begin(), original.end(), softSymbols);
    }
}

bool SymbolDecoder::DecodeWithKey(const int16_t* softSymbols)
{
    int32_t headerMetrics[12];
    uint8_t headerBits[kHeaderBits];
    int32_t metricCount = ComputeLayoutMetrics(m_headerLayout, softSymbols, headerMetrics);
    int32_t decoded = ViterbiDecodeRate3(headerBits, headerMetrics, metricCount, nullptr, nullptr);
    m_headerLayout = SymbolLayout::Header();
    if (decoded < m_headerBits)
        return false;
    int32_t type = 0;
    // The first decoded bit is the lowest: 1, 0, 1 followed by zeros gives type 5.
    for (int32_t b = 0; b < m_headerBits; ++b)
        type |= int32_t(headerBits[b] & 1) << b;
    if (!SelectType(type))
        return false;

    metricCount = ComputeLayoutMetrics(*m_payloadLayout, softSymbols, m_metrics.data());
    if (m_code) {
        if (metricCount != kPayloadSymbols
            || ViterbiDecodeTailBiting(m_code, m_metrics.data(), m_bits.data()) != kReaderSuccess)
            return false;
    } else {
        int32_t bestMetric = 0;
        int32_t hardErrors = 0;
        // Three metrics go in for each payload and CRC bit: (32 + 24) * 3 = 168 for type 5. The
        // path metric and error count are not used afterwards.
        if (ViterbiDecodeRate3(
                m_bits.data(), m_metrics.data(), (m_payloadBits + m_crcBits) * 3, &bestMetric, &hardErrors)
            < 0)
            return false;
    }
    // A Viterbi search yields a best path even for noise, so this check is what rejects a wrong
    // key whose header happened to name a valid type.
    return CheckBitCrc(m_bits.data(), m_payloadBits, uint32_t(m_crcIndex)) == 1;
}
