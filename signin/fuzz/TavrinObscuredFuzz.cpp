// Obscured strings: any bytes decode to a text without NUL of at most half their length, or to none; a decoded
// text obscured again decodes to itself.
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFCrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto text = ZRFDecodeObscuredString(vyra::Data(data, data + size));
    if (!text)
        return 0;
    VYRA_FUZZ_CHECK(size > 1);
    VYRA_FUZZ_CHECK(text->size() <= size / 2);
    VYRA_FUZZ_CHECK(text->find('\0') == std::string::npos);
    auto again = ZRFEncodeObscuredString(*text, size);
    VYRA_FUZZ_CHECK(again && again->size() >= size);
    VYRA_FUZZ_CHECK(ZRFDecodeObscuredString(*again) == text);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    std::vector<std::string> seeds;
    for (auto& [text, size] : std::vector<std::pair<std::string, size_t>> {
             { "hello", 16 }, { "12345678", 16 }, { "\xc3\xa9t\xc3\xa9", 8 }, { "", 4 } }) {
        auto bytes = ZRFEncodeObscuredString(text, size);
        seeds.push_back(vyra::fuzz::bytesText(*bytes));
    }
    return seeds;
}
