// The symbol decoder over any 1,024 soft symbols (the input's 16-bit words, repeated): a block only when the
// symbols carry energy and agree with the block's own code frame, and otherwise the symbols left as they were.
#include "companion/reader/KeyRecord.h"
#include "companion/reader/SymbolDecoder.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/watch/PairingCodeEncoder.h"

#include <cstring>
#include <random>

namespace {

std::vector<int16_t> symbolsOf(const uint8_t* data, size_t size)
{
    size_t words = size / 2;
    std::vector<int16_t> symbols(kCodeFrameSymbols);
    for (size_t i = 0; i < symbols.size(); ++i) {
        size_t word = i % words;
        symbols[i] = int16_t(data[2 * word] | (data[2 * word + 1] << 8));
    }
    return symbols;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QDXKeyChain keys;
    static SymbolDecoder decoder;
    static bool ready = [] {
        keys.Append(std::make_unique<QDXKey>(KeyRecord.data(), kKeyRecordLength));
        return decoder.Setup(&keys) == 0;
    }();
    VYRA_FUZZ_CHECK(ready);
    if (size < 2)
        return 0;
    auto symbols = symbolsOf(data, size);
    const auto original = symbols;
    bool success = false;
    decoder.Decode(symbols.data(), &success);
    if (!success) {
        VYRA_FUZZ_CHECK(symbols == original);
        return 0;
    }
    VYRA_FUZZ_CHECK(HasPayloadEnergy(original.data()));
    // The block's own frame, as the watch would send it, must agree with what was read.
    size_t blockBits = size_t(decoder.payloadBits() + decoder.crcBits());
    auto frame = vyra::PairingCodeEncoder::codeFrameFromBlockBits(
        decoder.blockType(), std::span<const uint8_t>(decoder.bits(), blockBits));
    VYRA_FUZZ_CHECK(frame.ok());
    int64_t agreement = 0;
    for (int32_t i = kHeaderSymbols; i < kCodeFrameSymbols; ++i)
        agreement += (*frame)[size_t(i)] ? original[size_t(i)] : -int64_t(original[size_t(i)]);
    VYRA_FUZZ_CHECK(agreement > 0);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    // A block of every type as the watch sends it, clean and with noise, as little-endian 16-bit words.
    struct Type {
        int type;
        size_t payloadBits;
    };
    const Type types[] = { { 5, 32 }, { 6, 64 }, { 7, 47 }, { 8, 64 }, { 9, 98 }, { 10, 125 } };
    std::mt19937 random(7);
    std::vector<std::string> result;
    for (const auto& t : types) {
        std::vector<uint8_t> bits(t.payloadBits);
        for (auto& bit : bits)
            bit = uint8_t(random() & 1);
        auto frame = vyra::PairingCodeEncoder::codeFrame(t.type, bits);
        if (!frame)
            continue;
        for (int noise : { 0, 600 }) {
            std::string bytes;
            for (uint8_t sign : *frame) {
                int value = (sign ? 400 : -400) + (noise ? int(random() % uint32_t(2 * noise)) - noise : 0);
                bytes.push_back(char(value & 0xFF));
                bytes.push_back(char((value >> 8) & 0xFF));
            }
            result.push_back(bytes);
        }
    }
    return result;
}
