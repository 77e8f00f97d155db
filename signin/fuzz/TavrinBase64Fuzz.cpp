// The lenient Base64 decoder: any text decodes or fails without harm, and what decodes encodes back to a text
// that decodes to the same bytes.
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(vyra::fuzz::textOf(data, size));
    auto decoded = ZRFDecodeBase64(&text);
    if (!decoded || decoded->empty())
        return 0;
    auto encoded = ZRFEncodeBase64(&*decoded);
    VYRA_FUZZ_CHECK(encoded && encoded->size() == (decoded->size() + 2) / 3 * 4);
    VYRA_FUZZ_CHECK(ZRFDecodeBase64(&*encoded) == decoded);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    std::vector<std::string> seeds;
    for (std::string plain : { "abc", "ab", "a", "abcd", "\xff\x00\x10" }) {
        vyra::Data bytes(plain.begin(), plain.end());
        seeds.push_back(*ZRFEncodeBase64(&bytes));
    }
    seeds.push_back("YW Jj");
    seeds.push_back("YW=Jj");
    seeds.push_back("YWJjZA=");
    seeds.push_back("\xc3\xa9YWJj");
    return seeds;
}
