// What a crashed process leaves for its reporter comes from outside: the last exception text, the image hints
// property list and the kernel's micro-sample records. Whatever the bytes, each decoder stays within its input.
// The input holds the three parts, split by "\n--\n" lines.
#include "brindlowd/reports/CrashReport.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

#include <cstring>

using brindlowd::CrashReport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vyra::testing::ScopedRoot root;
    auto parts = vyra::fuzz::parts(vyra::fuzz::textOf(data, size));
    if (auto rebuilt = CrashReport::rebuildLastExceptionBacktrace(parts[0])) {
        VYRA_FUZZ_CHECK(rebuilt->front() == '(');
    }
    if (parts.size() > 1)
        CrashReport::parseBinaryImageHints(parts[1]);
    if (parts.size() > 2) {
        // A capture that finds no process: only the records speak.
        int64_t codes[] = { int64_t(uint64_t(3) << 61) };
        CrashReport report(-1, 11, codes, 1, -1, 0, nullptr, 0);
        std::string_view records = parts[2];
        std::vector<uint8_t> bytes(records.begin(), records.end());
        report.microSampleDescription(bytes.data(), bytes.size(), static_cast<int>(size % 5));
    }
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    std::string records(27 + 293 + 316 + 16, '\0');
    uint32_t header = 0x31C54011, process = 0xDECAFBAD, thread = 0xFEEDFACE, two = 2;
    std::memcpy(records.data(), &header, 4);
    std::memcpy(records.data() + 27, &process, 4);
    std::memcpy(records.data() + 27 + 293, &thread, 4);
    std::memcpy(records.data() + 27 + 293 + 8, &two, 4);
    records[27 + 293 + 28] = 1;
    records[27 + 293 + 68] = 1;
    return {
        "(0x1005 0x2001)\n--\n<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>/a</key><dict><key>"
        "BundleDisplayName</key><string>A</string></dict></dict></plist>\n--\n"
            + records,
        "(0x10 junk 0XFF)\n--\nnot a list\n--\n" + records.substr(0, 100),
    };
}
