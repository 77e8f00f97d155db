// Hexadecimal texts: Base16 decoding gives one byte per two digits (a last odd digit one more) and encodes back
// to the digits; a byte string gives none exactly for an odd length and one byte per pair otherwise.
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFUtilities.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFEncoding.h"

#include <algorithm>
#include <cctype>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(vyra::fuzz::textOf(data, size));
    size_t digits = size_t(
        std::count_if(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }));
    auto decoded = ZRFDecodeBase16(&text);
    VYRA_FUZZ_CHECK(decoded && decoded->size() == (digits + 1) / 2);
    auto encoded = ZRFEncodeBase16(&*decoded);
    VYRA_FUZZ_CHECK(encoded && ZRFDecodeBase16(&*encoded) == decoded);
    auto bytes = ZRFDataCreateFromByteString(text);
    VYRA_FUZZ_CHECK(bytes.has_value() == (size % 2 == 0));
    if (bytes)
        VYRA_FUZZ_CHECK(bytes->size() == size / 2);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    vyra::Data bytes { 0x0a, 0xff, 0x00, 0x7f };
    return { *ZRFEncodeBase16(&bytes), *ZRFDataCreateByteString(&bytes), "0a1", "0A", "zz", "1z", "" };
}
