// A kernel trace as a report carries it (its base64 text) and a trace-code file, both from outside: whatever
// the bytes, the decoder and the event table stay within the decoded data and count no more events than fit.
// The input holds the raw trace, then a "\n--\n" line and the codes file.
#include "brindlowd/reports/KTraceUtil.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <cstring>
#include <fstream>

using brindlowd::KTraceUtil;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vyra::testing::ScopedRoot root;
    auto parts = vyra::fuzz::parts(vyra::fuzz::textOf(data, size));
    std::string_view raw = parts[0];
    std::string codes = parts.size() > 1 ? std::string(parts[1]) : std::string("31000004 Tick\n");
    auto codesPath = root.path() / "trace.codes";
    std::ofstream(codesPath, std::ios::binary | std::ios::trunc) << codes;

    // The text itself, as the decoder meets it.
    std::vector<uint8_t> out(raw.size() * 3 / 4 + 3);
    size_t length = 0;
    int result = KTraceUtil::decodeBase64(raw, out.data(), out.size(), length);
    VYRA_FUZZ_CHECK(length <= out.size());
    VYRA_FUZZ_CHECK(result == 0 || result == 6 || result == 7);

    KTraceUtil::clearTables();
    KTraceUtil trace(24000000);
    trace.setVerbose(size % 2 == 1);
    trace.setBase64String(vyra::Base64::encode(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()));
    std::string table = trace.symbolicatedStringFromCodesFile(codesPath);
    VYRA_FUZZ_CHECK(size_t { trace.eventCount() } * KTraceUtil::kEventSize <= raw.size());
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    std::vector<std::string> seeds;
    std::string raw(KTraceUtil::paddedHeaderSize(1) + 3 * 32, '\0');
    uint32_t header[2] = { KTraceUtil::kRawVersion, 1 };
    std::memcpy(raw.data(), header, sizeof header);
    const char thread[28] = { 0x22, 0x02, 0, 0, 1, 0, 0, 0, 'w', 'o', 'r', 'k', 'e', 'r' };
    std::memcpy(raw.data() + 20, thread, sizeof thread);
    uint32_t events[3][8] = {
        { 100, 0, 1, 2, 3, 4, 0x222, 0x31000005 },
        { 2500, 0, 1, 0, 0, 0, 0x222, 0x31000006 },
        { 3000, 0, 0x7273752f, 0x62696c2f, 0x7a7a7a2f, 0, 0x222, 0x03010093 },
    };
    std::memcpy(raw.data() + KTraceUtil::paddedHeaderSize(1), events, sizeof events);
    seeds.push_back(raw + "\n--\n31000004 Interval\n03010090 Lookup\n");
    seeds.push_back(raw.substr(0, 40));
    return seeds;
}
