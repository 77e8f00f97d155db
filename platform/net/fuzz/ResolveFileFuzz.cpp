// The resolve file under the root, as any process may leave it: every line is an entry, skipped (blank or a
// comment) or named as bad, and each entry is "HOST::ADDRESS:PORT" with nothing in it that libcurl would read as
// another field.
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/net/UrlSessionTrust.h"

#include <algorithm>
#include <cctype>

using namespace vyra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto text = fuzz::textOf(data, size);
    auto parsed = UrlSessionTrust::parseResolveFile(text);
    size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    VYRA_FUZZ_CHECK(parsed.entries.size() + parsed.badLines.size() <= lines);
    for (const auto& entry : parsed.entries) {
        auto separator = entry.find("::");
        VYRA_FUZZ_CHECK(separator != std::string::npos && separator > 0);
        VYRA_FUZZ_CHECK(entry.find(':', separator + 2) != std::string::npos);
        VYRA_FUZZ_CHECK(std::all_of(entry.begin(), entry.end(),
            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':'; }));
        auto port = std::stoi(entry.substr(entry.rfind(':') + 1));
        VYRA_FUZZ_CHECK(port >= 1 && port <= 65535);
    }
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    return {
        "signin.quelm.test 127.0.0.1:4443\nidms.quelm.test 127.0.0.1:4443\n",
        "# published by a test server\n\nportal.example 127.0.0.1:65535\r\n",
        "bad line\nd.test 127.0.0.1:0\nd.test [::1]:80\nd.test:1 127.0.0.1:80\n",
    };
}
