// Stack snapshots as the emit pass reads them out of capture files, which anything that can write the crash-log
// folder can leave: whatever the bytes, the formatter reads only inside them and always ends its text. The
// first byte chooses how many 24-byte priority entries come before the snapshot.
#include "brindlowd/BrindlowMarlwickDescription.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/system/KernelStackSnapshot.h"

#include <cstring>

using namespace brindlowd;
using Writer = vyra::StackSnapshotWriter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t entries = std::min<size_t>(data[0] % 4, (size - 1) / 24);
    const uint8_t* list = data + 1;
    const uint8_t* snapshot = list + entries * 24;
    size_t length = size - 1 - entries * 24;
    // Copies of exactly their sizes, so a read past either shows.
    std::vector<uint8_t> listCopy(list, list + entries * 24);
    std::vector<uint8_t> snapshotCopy(snapshot, snapshot + length);
    std::string output;
    BrindlowSlideDictionary slides;
    appendMarlwickDescription(output, snapshotCopy.data(), snapshotCopy.size(), entries, listCopy.data(), slides);
    VYRA_FUZZ_CHECK(!output.empty() && output.back() == '\n');
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    Writer writer;
    Writer::Memory memory;
    memory.values[0] = 1000;
    writer.memory(memory);
    Writer::Task task;
    task.pid = 77;
    task.name = "Seed";
    task.images = { { 0x400000, { 0x12, 0x34 } } };
    task.donatingPids = { 1 };
    writer.task(task);
    Writer::Thread thread;
    thread.threadId = 78;
    thread.schedulerFlags = 0x801;
    thread.userFrames = { { 0x401000, 0 }, { 0x402000, 0 } };
    writer.thread(thread);
    std::string entry(24, '\0');
    int32_t pid = 77;
    uint32_t flags = 1;
    std::memcpy(entry.data(), &pid, 4);
    std::memcpy(entry.data() + 8, &flags, 4);
    return { std::string(1, '\0') + writer.bytes(), std::string(1, '\1') + entry + writer.bytes() };
}
