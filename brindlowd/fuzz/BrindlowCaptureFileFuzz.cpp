// Capture files as the emit pass finds them in the crash-log folder, which any crash of the device can fill:
// whatever the bytes, the reader keeps at most five blocks of each kind, each within the largest block, and
// keeps nothing of a file it drops.
#include "brindlowd/BrindlowCaptureFile.h"
#include "brindlowd/BrindlowCaptureFileReader.h"
#include "brindlowd/tests/BrindlowFakeSnapshotSource.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <filesystem>
#include <fstream>

using namespace brindlowd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BrindlowCaptureFileReader::Contents contents;
    bool kept = BrindlowCaptureFileReader::read(vyra::fuzz::textOf(data, size), "fuzz.arhang", contents);
    for (const auto* blocks : { &contents.marlwicks, &contents.strings, &contents.priorityLists }) {
        VYRA_FUZZ_CHECK(blocks->size() <= BrindlowCaptureFileReader::MAX_MARLWICKS_IN_SEQUENCE);
        VYRA_FUZZ_CHECK(!kept ? blocks->empty() : !blocks->empty());
        for (const auto& block : *blocks)
            VYRA_FUZZ_CHECK(block.size() + kArtraceBlockHeaderSize <= BrindlowCaptureFileReader::kMaxBlockSize);
    }
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    vyra::testing::ScopedRoot root;
    std::filesystem::create_directories(vyra::ContainerPaths::resolve("/Library/Logs/CrashLog"));
    brindlowd::testing::FakeSnapshotSource source;
    BrindlowReportHeader header;
    header.bugTypeLine = "{\"bug_type\":\"188\",\"os_version\":\"seed\"}\n";
    std::atomic<int> logLevel { 0 };
    BrindlowCaptureFile file(source, header, &logLevel);
    const char* path = "/Library/Logs/CrashLog/stacks+Seed-hang-2026-01-01-000000.arhang";
    auto read = [&] {
        std::ifstream in(vyra::ContainerPaths::resolve(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::vector<std::string> seeds;
    (void)file.acquireMarlwick(path, 0, "BrindLow runloop timeout: +Seed 400ms", false);
    seeds.push_back(read());
    source.priorities.clear();
    for (uint64_t i = 1; i < 6; ++i)
        (void)file.acquireMarlwick(path, i, "BrindLow Runloop continued hang: +Seed 800ms", false);
    seeds.push_back(read());
    seeds.push_back(read().substr(0, read().size() - 3));
    return seeds;
}
