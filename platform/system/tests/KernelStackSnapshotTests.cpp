/*
 * Tests the stack snapshot format from both ends: the writer by itself, and captures of live
 * processes. readSnapshot walks the packed bytes record by record and turns them into maps, which
 * the tests compare with what they wrote or with what the system says about a process. A child
 * spinning in a function of known name provides a predictable user stack. The last tests read the
 * priority list, a run of fixed-size entries that each start with a pid.
 */
#include "platform/system/AppStateService.h"
#include "platform/system/KernelStackSnapshot.h"
#include "platform/system/SymbolResolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vyra;
using K = KernelStackSnapshot;

// C linkage keeps the symbol name unmangled, so it can be compared with the resolver's answer as
// plain text, and noinline gives the function a body of its own. The volatile counter keeps the
// endless loop from being optimised away.
extern "C" __attribute__((noinline)) void KernelStackSnapshotTestsSpin()
{
    volatile unsigned long turns = 0;
    for (;;)
        turns = turns + 1;
}

namespace {

// Copies with memcpy because records are packed and fields may be unaligned: a task record behind
// the 61-byte memory record starts at offset 61. The caller must keep offset plus the size of T
// within bytes.
template <typename T> T at(const std::string& bytes, size_t offset)
{
    T value {};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// What a test reads back of a snapshot: tasks by pid, with their images and their threads' user frames.
struct ReadTask {
    std::string name;
    std::vector<std::pair<uint64_t, SymbolResolver::Uuid>> images;
    std::map<uint64_t, std::vector<uint64_t>> userFrames;
};
struct ReadSnapshot {
    bool memory = false;
    bool wellFormed = true;
    std::map<int32_t, ReadTask> tasks;
};

// Picks the record type by its magic number, then moves the cursor over the fixed part and the
// variable parts whose counts that part holds. One wrong step and the next magic is misread. An
// unknown magic, or a cursor that does not end exactly at the last byte, clears wellFormed.
ReadSnapshot readSnapshot(const std::string& bytes)
{
    ReadSnapshot snapshot;
    size_t cursor = 0;
    // Threads belong to the task record last read before them, so the order of records carries
    // meaning. The pointer stays valid as tasks are added, because std::map does not move its
    // elements.
    ReadTask* current = nullptr;
    while (cursor + 4 <= bytes.size()) {
        auto magic = at<uint32_t>(bytes, cursor);
        if (magic == K::kMemoryRecordMagic) {
            snapshot.memory = true;
            cursor += K::kMemoryRecordSize;
        } else if (magic == K::kTaskRecordMagic) {
            auto& task = snapshot.tasks[at<int32_t>(bytes, cursor + 4)];
            current = &task;
            // c_str ends the name at its first zero byte, which drops the padding of the
            // fixed-size field.
            task.name = bytes.substr(cursor + 100, K::kTaskNameSize).c_str();
            auto images = at<uint32_t>(bytes, cursor + 56);
            auto donors = at<uint32_t>(bytes, cursor + 289);
            cursor += K::kTaskRecordSize;
            // An image entry takes 24 bytes: 8 for the load address, then 16 for the UUID.
            for (uint32_t i = 0; i < images; ++i) {
                SymbolResolver::Uuid uuid;
                std::memcpy(uuid.data(), bytes.data() + cursor + 8, 16);
                task.images.emplace_back(at<uint64_t>(bytes, cursor), uuid);
                cursor += 24;
            }
            // The donors' pids, 4 bytes each, are stepped over without being kept.
            cursor += 4 * donors;
        } else if (magic == K::kThreadRecordMagic) {
            auto kernel = at<uint32_t>(bytes, cursor + 4);
            auto user = at<uint32_t>(bytes, cursor + 8);
            auto id = at<uint64_t>(bytes, cursor + 28);
            // Kernel frames come before the user frames and are skipped at 16 bytes each.
            cursor += K::kThreadRecordSize + 16 * kernel;
            std::vector<uint64_t> frames;
            // Of the 16 bytes of a frame the first 8, the code address, are kept: the frame {
            // 0x10, 0x20 } reads back as 0x10.
            for (uint32_t i = 0; i < user; ++i, cursor += 16)
                frames.push_back(at<uint64_t>(bytes, cursor));
            if (current)
                current->userFrames[id] = frames;
        } else {
            snapshot.wellFormed = false;
            break;
        }
    }
    if (cursor != bytes.size())
        snapshot.wellFormed = false;
    return snapshot;
}

// Gives an empty string when the capture fails. readSnapshot calls that well formed, with no
// tasks, so a test must also look for the task it expects. The default buffer is 4 MiB.
std::string capture(pid_t pid, uint32_t flags, const std::vector<pid_t>& framed, size_t size = 4 << 20)
{
    std::string buffer(size, '\0');
    auto used = K::capture(pid, buffer.data(), buffer.size(), flags, framed);
    if (!used.ok())
        return {};
    buffer.resize(*used);
    return buffer;
}

// A child of this test spinning in a function of this binary, killed with the object.
struct SpinningChild {
    // The fork happens in the initialiser, so parent and child both run the constructor body. The
    // child sees 0 there and enters the endless loop, so it never gets back into the test.
    pid_t pid = ::fork();
    SpinningChild()
    {
        if (pid == 0)
            KernelStackSnapshotTestsSpin();
    }
    // The child never ends by itself, hence SIGKILL; waitpid then reaps it so that no zombie stays
    // behind.
    ~SpinningChild()
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

}

TEST(StackSnapshotWriter, RecordsHaveTheirFixedSizesAndCarryTheirVariableParts)
{
    StackSnapshotWriter writer;
    ASSERT_TRUE(writer.memory({}));
    StackSnapshotWriter::Task task;
    task.pid = 42;
    task.name = "a-name-longer-than-sixteen";
    task.images = { { 0x1000, {} }, { 0x2000, {} } };
    task.donatingPids = { 7 };
    ASSERT_TRUE(writer.task(task));
    StackSnapshotWriter::Thread thread;
    thread.threadId = 43;
    thread.userFrames = { { 0x10, 0x20 }, { 0x30, 0x40 } };
    ASSERT_TRUE(writer.thread(thread));
    const auto& bytes = writer.bytes();
    // Memory record 61, task 293, two images 48, one donor 4, thread 316 and two user frames 32
    // make 754 bytes. Plain numbers are used so that a changed size constant cannot go unnoticed.
    EXPECT_EQ(bytes.size(), 61u + 293 + 2 * 24 + 4 + 316 + 2 * 16);
    EXPECT_EQ(at<uint32_t>(bytes, 0), K::kMemoryRecordMagic);
    EXPECT_EQ(at<uint32_t>(bytes, 61), K::kTaskRecordMagic);
    // The name is cut to 16 characters and a zero byte follows, which is why 17 bytes are
    // compared.
    EXPECT_EQ(bytes.substr(61 + 100, 17), std::string("a-name-longer-th") + '\0');
    auto snapshot = readSnapshot(bytes);
    EXPECT_TRUE(snapshot.wellFormed);
    ASSERT_EQ(snapshot.tasks[42].images.size(), 2u);
    EXPECT_EQ(snapshot.tasks[42].images[1].first, 0x2000u);
    EXPECT_EQ(snapshot.tasks[42].userFrames[43], (std::vector<uint64_t> { 0x10, 0x30 }));
}

TEST(StackSnapshotWriter, ARecordPastTheLimitIsNotWrittenAndTheWriterStaysOverflowed)
{
    // Leaves 100 bytes after the memory record, too few for the 293 of a task.
    StackSnapshotWriter writer(61 + 100);
    EXPECT_TRUE(writer.memory({}));
    EXPECT_FALSE(writer.task({}));
    // These 61 bytes would fit into the 100 left, but once a record has been refused the writer
    // takes no more, so the output has no gap in its middle.
    EXPECT_FALSE(writer.memory({}));
    EXPECT_TRUE(writer.overflowed());
    EXPECT_EQ(writer.bytes().size(), 61u);
}

TEST(KernelStackSnapshot, AllProcessesIncludeThisOneWithItsImagesAndThreads)
{
    auto bytes = capture(-1, K::kFlagImageLoadInfo | K::kFlagGlobalMemoryStats, {});
    auto snapshot = readSnapshot(bytes);
    EXPECT_TRUE(snapshot.wellFormed);
    EXPECT_TRUE(snapshot.memory);
    ASSERT_TRUE(snapshot.tasks.count(::getpid()));
    const auto& self = snapshot.tasks[::getpid()];
    // The image is looked for by UUID because its load address can differ from run to run.
    auto exe = SymbolResolver::objectUuid(std::filesystem::read_symlink("/proc/self/exe"));
    ASSERT_TRUE(exe.has_value());
    EXPECT_TRUE(std::any_of(self.images.begin(), self.images.end(), [&](const auto& i) { return i.second == *exe; }));
    // The thread has its entry although no pid was named for user frames; it may just be empty.
    EXPECT_TRUE(self.userFrames.count(static_cast<uint64_t>(::gettid())));
}

TEST(KernelStackSnapshot, WithoutTheFlagsThereIsNoMemoryRecordAndNoImage)
{
    auto snapshot = readSnapshot(capture(::getpid(), 0, {}));
    EXPECT_FALSE(snapshot.memory);
    ASSERT_EQ(snapshot.tasks.size(), 1u);
    EXPECT_TRUE(snapshot.tasks.begin()->second.images.empty());
}

TEST(KernelStackSnapshot, ASnapshotThatDoesNotFitIsTheNoSpaceError)
{
    // Enough for the 61 bytes of the memory record, but not for a task record of 293 behind it.
    char small[100];
    auto used = K::capture(-1, small, sizeof small, K::kFlagGlobalMemoryStats);
    ASSERT_FALSE(used.ok());
    EXPECT_EQ(used.error().code, K::kErrorNoSpace);
}

TEST(KernelStackSnapshot, UserFramesOfANamedChildResolveToTheFunctionItSpinsIn)
{
    SpinningChild child;
    ASSERT_GT(child.pid, 0);
    // The pid is given twice: once to choose the task, once to ask for its user frames.
    auto bytes = capture(child.pid, K::kFlagImageLoadInfo, { child.pid });
    auto snapshot = readSnapshot(bytes);
    ASSERT_TRUE(snapshot.tasks.count(child.pid));
    const auto& task = snapshot.tasks[child.pid];
    const auto& frames = task.userFrames.begin()->second;
    // Tracing another process may be forbidden where the test runs. The frames are then empty and
    // the test is skipped, not failed.
    if (frames.empty())
        GTEST_SKIP() << "this process may not trace its child here (see the log)";
    auto exe = std::filesystem::read_symlink("/proc/self/exe");
    // The child is a fork of this binary, so registering this one file is enough to name the
    // function it spins in.
    ASSERT_TRUE(SymbolResolver::registerObjectFile(exe));
    bool found = false;
    for (uint64_t pc : frames) {
        for (const auto& [load, uuid] : task.images) {
            auto symbol = SymbolResolver::symbolForAddress(uuid, load, pc);
            found = found || (symbol && symbol->name == "KernelStackSnapshotTestsSpin");
        }
    }
    EXPECT_TRUE(found);
    // Let go: the child runs on (its CPU time still grows).
    EXPECT_EQ(::kill(child.pid, 0), 0);
    std::ifstream stat("/proc/" + std::to_string(child.pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state letter comes two characters after the closing parenthesis of the process name.
    // rfind takes the last one, since the name may contain a parenthesis itself. R means running;
    // a child left stopped would show another letter.
    EXPECT_EQ(text[text.rfind(')') + 2], 'R');
}

TEST(KernelStackSnapshot, APidNotNamedHasNoUserFrames)
{
    SpinningChild child;
    // The child is captured but not named for user frames, so its threads are listed with empty
    // stacks.
    auto snapshot = readSnapshot(capture(child.pid, 0, {}));
    ASSERT_TRUE(snapshot.tasks.count(child.pid));
    for (const auto& [tid, frames] : snapshot.tasks[child.pid].userFrames)
        EXPECT_TRUE(frames.empty()) << tid;
}

TEST(KernelStackSnapshot, ThePriorityListHasAnEntryForThisProcessWithItsBand)
{
    // With a null buffer the call answers with the number of bytes the list needs.
    int64_t size = K::memoryStatusControl(K::kMemoryStatusPriorityList, nullptr, 0);
    ASSERT_GT(size, 0);
    EXPECT_EQ(size % K::kPriorityEntrySize, 0);
    // Room for processes started since.
    std::string list(static_cast<size_t>(size) + 64 * K::kPriorityEntrySize, '\0');
    int64_t written = K::memoryStatusControl(K::kMemoryStatusPriorityList, list.data(), list.size());
    ASSERT_GT(written, 0);
    EXPECT_EQ(written % K::kPriorityEntrySize, 0);
    bool found = false;
    for (int64_t offset = 0; offset < written; offset += K::kPriorityEntrySize) {
        if (at<int32_t>(list, offset) == ::getpid()) {
            found = true;
            std::ifstream in("/proc/self/oom_score_adj");
            int adjustment = 0;
            in >> adjustment;
            // The band falls as oom_score_adj rises: -1000 gives 20, 0 gives 10 and 1000 gives 0.
            EXPECT_EQ(at<int32_t>(list, offset + 4), std::clamp((1000 - adjustment) / 100, 0, 20));
        }
    }
    EXPECT_TRUE(found);
    EXPECT_GE(K::memoryStatusControl(K::kMemoryStatusReclaimLevel, nullptr, 0), 0);
    // A command that is not known is answered with -1.
    EXPECT_EQ(K::memoryStatusControl(99, nullptr, 0), -1);
}

TEST(KernelStackSnapshot, TheForegroundAppsProcessCarriesTheForegroundFlag)
{
    const std::string identifier = "com.vyra.tests.foreground";
    auto& service = AppStateService::shared();
    service.setApplicationState(identifier, AppStateService::State::ForegroundRunning);
    // This variable in the child's environment is what ties the process to the app identifier set
    // to the foreground above.
    std::string mark = std::string(AppStateService::kAppBundleIdentifierVariable) + "=" + identifier;
    char* argv[] = { const_cast<char*>("/bin/sleep"), const_cast<char*>("30"), nullptr };
    char* envp[] = { mark.data(), nullptr };
    pid_t app = -1;
    ASSERT_EQ(posix_spawn(&app, argv[0], nullptr, nullptr, argv, envp), 0);
    std::string list(
        static_cast<size_t>(K::memoryStatusControl(K::kMemoryStatusPriorityList, nullptr, 0)) + 4096, '\0');
    int64_t written = K::memoryStatusControl(K::kMemoryStatusPriorityList, list.data(), list.size());
    std::map<int32_t, uint32_t> flags;
    for (int64_t offset = 0; offset < written; offset += K::kPriorityEntrySize)
        flags[at<int32_t>(list, offset)] = at<uint32_t>(list, offset + 8);
    ::kill(app, SIGKILL);
    ::waitpid(app, nullptr, 0);
    // The child is ended and the shared service reset before the assertions, because a failing
    // ASSERT_TRUE leaves the test at once and would carry both over into later tests.
    service.resetForTesting();
    ASSERT_TRUE(flags.count(app));
    EXPECT_EQ(flags[app], K::kPriorityFlagForeground);
    EXPECT_EQ(flags[::getpid()], 0u);
}
