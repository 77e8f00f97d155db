// JSON: any text gives a value or an error, and a value read back from what it was written as is the same value.
#include "platform/foundation/Json.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

#include <limits>

using namespace vyra;

// Parses the input, then writes the value in compact and in pretty form and parses each text
// again. Input the parser rejects ends the run as a normal result. The seeds come mostly from the
// same serializer, in both forms.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto parsed = Json::parse(fuzz::textOf(data, size));
    if (!parsed)
        return 0;
    for (bool pretty : { false, true }) {
        std::string text = Json::serialize(*parsed, pretty);
        auto reread = Json::parse(text);
        VYRA_FUZZ_CHECK(reread.ok());
        // Values are compared, not texts, so the input's own spacing and spelling of numbers need
        // not survive.
        VYRA_FUZZ_CHECK(*reread == *parsed);
    }
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    std::vector<Value> values = {
        Dictionary { { "name", "Watch" }, { "count", 3 }, { "ratio", 0.5 }, { "on", true }, { "none", Value() },
            { "list", Array { 1, "two", Array {}, Dictionary {} } } },
        Array { std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), -0.0, 1e300, 4.9e-324 },
        Value("esc\"apes\\ \n\t\x01 \xE2\x98\xBA \xF0\x9F\x98\x80"),
    };
    std::vector<std::string> result;
    for (const auto& value : values) {
        result.push_back(Json::serialize(value));
        result.push_back(Json::serialize(value, true));
    }
    result.push_back("{\"a\": [1e5, -2.5E-3, \"\\ud83d\\ude00\", \"\\u0000\"], \"b\": {}}");
    return result;
}
