// The report library's two heavy texts against their budgets; the medians are printed as ratios after the runs.
// - KernelTraceText: the event table of a trace of 25,000 events (names from a codes file, durations, paths,
//   thread names), beside one `snprintf` of each event's raw fields (budget 3 times).
// - CrashReport: the symbolicated crash report of a real 20-thread process, a helper started from this
//   program's own executable and held as the crash tests hold a crashed child (stopped at its SIGSEGV under
//   our trace, its other threads interrupted), beside `eu-stack -s -p PID` (elfutils) on the same process,
//   measured first while it waits (budget 2 times).
#include "brindlowd/reports/CrashReport.h"
#include "brindlowd/reports/KTraceUtil.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/system/KernelTrace.h"
#include "platform/system/ProcessInspector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <pthread.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using brindlowd::CrashReport;
using brindlowd::KTraceUtil;
using vyra::KernelTrace;

namespace {

// Sent by TwentyThreadProcess and recognised by main, which then runs the helper in place of the
// benchmarks.
constexpr const char* kHelperArgument = "--twenty-thread-helper";
// Includes the main thread, so the helper creates 19 more.
constexpr int kHelperThreads = 20;
constexpr uint32_t kTraceEvents = 25000;

// Seconds of each pass under the name given to timed. main looks the samples up by the same
// strings, so a name changed in one place only would drop its ratio from the output.
std::map<std::string, std::vector<double>> g_seconds;

// Takes its own clock reading around the work, beside the library's, because the ratios need the
// single samples after the runs. Samples of all repetitions gather under one name, as do those of
// the trial runs the library makes to choose an iteration count.
template <typename Work> void timed(const char* name, benchmark::State& state, Work work)
{
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        work();
        g_seconds[name].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// Sorts its own copy. No samples give 0, which main takes as not measured; an even number gives
// the mean of the middle two, so 1, 2, 3, 4 give 2.5.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// ---- The kernel trace ----

// Threads of a few processes, the codes of a busy moment (scheduling, system calls with their ends, faults,
// path lookups, thread naming) and a codes file that names most of them.
class TraceFixture {
public:
    TraceFixture()
    {
        // Parallel to `names`: the thread at an index belongs to the command at the same index, so
        // both lists must keep the same length.
        const uint32_t threads[] = { 0x101, 0x102, 0x103, 0x2a0, 0x2a1, 0x2a2, 0x2a3, 0x3c5, 0x3c6, 0x511 };
        const char* names[] = { "SpringBoard", "SpringBoard", "SpringBoard", "Plexa", "Plexa", "Plexa", "Plexa",
            "brindlowd", "brindlowd", "kernel_task" };
        // Holds each id used below, with its low two bits clear, except the 0x0ABC0000 group,
        // which is left out so that some events have no name.
        const uint32_t named[] = { 0x01400000, 0x01400008, 0x01400018, 0x040C0004, 0x040C05A4, 0x03010090, 0x040C0014,
            0x040C0018, 0x040C0188, 0x040C01D8, 0x01090000, 0x0130000C, 0x01300004, 0x05000004, 0x05080004, 0x07000004,
            0x07010004, 0x07010008, 0x07020000, 0x0C000004, 0x01300010, 0x01400024 };
        std::string codes;
        for (size_t i = 0; i < std::size(named); ++i) {
            char line[80];
            std::snprintf(line, sizeof line, "0x%08x\tTRACE_code_%zu_%s\n", named[i], i, i % 3 ? "Sched" : "Sys");
            codes += line;
        }
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a benchmark reads it.
        std::ofstream(codesFile()) << codes;

        // The buffer starts as zeros and already has the padded length, so the gap after the last
        // map entry needs no filling and the events can be appended directly behind it.
        std::vector<uint8_t> raw(KTraceUtil::paddedHeaderSize(std::size(threads)), 0);
        auto put32 = [&](size_t at, uint32_t value) { std::memcpy(raw.data() + at, &value, 4); };
        put32(0, KTraceUtil::kRawVersion);
        put32(4, static_cast<uint32_t>(std::size(threads)));
        for (size_t i = 0; i < std::size(threads); ++i) {
            size_t at = KTraceUtil::kRawHeaderSize + i * KTraceUtil::kRawMapEntrySize;
            put32(at, threads[i]);
            put32(at + 4, 1);
            // The terminator is not copied; the bytes after the name are already zero.
            std::memcpy(raw.data() + at + 8, names[i], std::strlen(names[i]));
        }

        // The fixed seed gives a build the same events on each run, so timings of different runs
        // compare like with like.
        std::mt19937 engine(7);
        auto random = [&]() -> uint32_t { return static_cast<uint32_t>(engine()); };
        uint64_t ticks = 1'000'000;
        std::vector<KernelTrace::Event> events;
        auto add = [&](uint32_t id, uint32_t thread, std::array<uint32_t, 4> arguments) {
            KernelTrace::Event e;
            // Moves on by 20 to 4019 ticks, so the timestamps rise strictly in the order the
            // events are added.
            ticks += 20 + random() % 4000;
            // The top eight bits hold a CPU number from 0 to 5 and the low 56 the ticks;
            // SnprintfOfTheRawFields takes them apart the same way.
            e.timestamp = ticks | (uint64_t { random() % 6 } << 56);
            std::memcpy(e.arguments, arguments.data(), sizeof e.arguments);
            e.thread = thread;
            e.debugId = id;
            events.push_back(e);
        };
        auto text = [](const char* piece) {
            std::array<uint32_t, 4> arguments {};
            // At most 16 bytes fit the four arguments. A shorter text is followed by zeros, while
            // one of exactly 16, such as the path pieces below, has no terminator.
            std::memcpy(arguments.data(), piece, std::min<size_t>(std::strlen(piece), 16));
            return arguments;
        };
        // Each thread's command, as the executable-name events a trace opens with give them.
        for (size_t i = 0; i < std::size(threads); ++i)
            add(0x07010008, threads[i], text(names[i]));
        // A step adds one to three events, so the loop can pass the target by up to two.
        while (events.size() < kTraceEvents) {
            uint32_t thread = threads[random() % std::size(threads)];
            uint32_t other = threads[random() % std::size(threads)];
            switch (random() % 8) {
            case 0:
                add(0x01400018, thread, { other, 0, 0, 0 });
                add(0x01400000, thread, { 0, other, 31, 0 });
                break;
            case 1:
                // The id's low two bits pair the events: 1 opens the call and 2 ends it on the
                // same thread, with a later timestamp that gives it a duration.
                add(0x040C0014 | 1, thread, { 3, random(), 0x4000, 0 });
                add(0x040C0014 | 2, thread, { 0, 0x4000, 0, 0 });
                break;
            case 2:
                // One path is spread over three events: the opening one carries a value and the
                // first piece, then the middle and closing ones carry 16 characters each.
                add(0x03010090 | 1, thread, { 0xfeed0000 + random() % 64, 0x7261762f, 0x6269742f, 0x2f79722f });
                add(0x03010090, thread, text("Library/Logs/Cra"));
                add(0x03010090 | 2, thread, text("shLog/stacks.ips"));
                break;
            case 3:
                add(0x01300004 | 1, thread, { random(), 0x2000, 0, 0 });
                add(0x01300004 | 2, thread, { random(), 0, 0, 0 });
                break;
            case 4:
                // The first argument lies from 0x600 to 0x61f, outside the thread map, so these
                // ids are known from the events alone.
                add(0x07000004, thread, { 0x600 + static_cast<uint32_t>(random() % 32), 0, 0, 0 });
                add(0x07010004, thread, text("worker-thread"));
                break;
            case 5:
                add(0x05000004, thread, { random(), random(), random(), random() });
                break;
            case 6:
                add(0x01400008, thread, { 0, other, 0, 0 });
                break;
            default:
                // Sixteen ids from 0x0ABC0000 to 0x0ABC003C, in steps of four to keep the low two
                // bits clear; none is in the codes file.
                add(0x0ABC0000 + static_cast<uint32_t>(random() % 16) * 4, thread, { random(), 0, 1, 2 });
                break;
            }
        }
        // Cuts the overshoot, so the count is exactly 25,000; the last step may lose its closing
        // event.
        events.resize(kTraceEvents);
        size_t header = raw.size();
        raw.resize(header + events.size() * sizeof(KernelTrace::Event));
        // Events are copied byte for byte, so the memory layout of KernelTrace::Event is also the
        // layout of the raw trace.
        std::memcpy(raw.data() + header, events.data(), events.size() * sizeof(KernelTrace::Event));
        m_base64 = vyra::Base64::encode(raw.data(), raw.size());
        // Kept beside the encoded trace so that both trace benchmarks format the same events.
        m_events = std::move(events);
    }

    std::filesystem::path codesFile() const { return m_root.path() / "trace.codes"; }
    const std::string& base64() const { return m_base64; }
    const std::vector<KernelTrace::Event>& events() const { return m_events; }

private:
    vyra::testing::ScopedRoot m_root;
    std::string m_base64;
    std::vector<KernelTrace::Event> m_events;
};

TraceFixture& traceFixture()
{
    // Built on the first call, which both benchmarks make before their timed work, so its cost
    // stays out of the samples. The helper process leaves main earlier and does not build it.
    static TraceFixture fixture;
    return fixture;
}

void KernelTraceText(benchmark::State& state)
{
    auto& fixture = traceFixture();
    KTraceUtil trace(24'000'000);
    trace.setBase64String(fixture.base64());
    size_t bytes = 0;
    timed("trace", state, [&] {
        // Inside the timed work, so each pass starts from cleared tables and not from what the
        // pass before left behind.
        KTraceUtil::clearTables();
        std::string text = trace.symbolicatedStringFromCodesFile(fixture.codesFile());
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    });
    state.counters["events"] = trace.eventCount();
    state.counters["bytes"] = static_cast<double>(bytes);
}

// One line of each event's raw fields: index, ticks, the code, its four arguments, thread and CPU.
void SnprintfOfTheRawFields(benchmark::State& state)
{
    const auto& events = traceFixture().events();
    timed("snprintf", state, [&] {
        std::string text;
        // A line takes at most 82 bytes: 5 digits of index, 17 of ticks, six hexadecimal fields of
        // 8, 3 digits of CPU, eight spaces and the line end. So 160 per event rules out regrowth,
        // and the 256-byte buffer cannot cut a line short.
        text.reserve(events.size() * 160);
        char line[256];
        for (size_t i = 0; i < events.size(); ++i) {
            const auto& e = events[i];
            int length = std::snprintf(line, sizeof line, "%zu %" PRIu64 " %x %x %x %x %x %x %u\n", i,
                e.timestamp & ((uint64_t { 1 } << 56) - 1), e.debugId, e.arguments[0], e.arguments[1], e.arguments[2],
                e.arguments[3], e.thread, static_cast<unsigned>(e.timestamp >> 56));
            text.append(line, static_cast<size_t>(length));
        }
        benchmark::DoNotOptimize(text.data());
    });
}

// ---- The crash report ----

volatile sig_atomic_t g_helperEnds = 0;

// The helper: 19 threads wait a few calls deep while the main thread, told through its standard input, faults.
extern "C" __attribute__((noinline, used)) void CrashReportBenchHelperWaits(int depth)
{
    if (depth > 0) {
        CrashReportBenchHelperWaits(depth - 1);
        // Work after the call keeps the compiler from turning the recursion into a jump, so each
        // level keeps a frame of its own on the stack.
        asm volatile("" ::: "memory");
        return;
    }
    while (!g_helperEnds)
        ::pause();
}

// Kept out of line so the fault has its own named frame; the write goes through a volatile
// pointer, so it cannot be optimised away.
extern "C" __attribute__((noinline, used)) void CrashReportBenchHelperFaults(volatile int* target)
{
    *target = 42;
    asm volatile("" ::: "memory");
}

// Works in step with TwentyThreadProcess: it creates the threads, reports with one byte, then
// blocks until a byte tells the main thread to fault.
int helperMain()
{
    for (int i = 1; i < kHelperThreads; ++i) {
        pthread_t thread;
        pthread_create(
            &thread, nullptr,
            [](void* depth) -> void* {
                // Depths run from 0 to 4, so a waiting thread has between one and five frames of
                // the wait function.
                CrashReportBenchHelperWaits(static_cast<int>(reinterpret_cast<intptr_t>(depth)));
                return nullptr;
            },
            reinterpret_cast<void*>(static_cast<intptr_t>(i % 5)));
    }
    // Sent after the last thread is created, so the parent finds all 20 when it lists the task
    // directory.
    char ready = 'r';
    if (::write(1, &ready, 1) != 1)
        return 1;
    char go = 0;
    // Returns 0 once the parent's end is closed, by its destructor or its exit; the helper then
    // leaves without faulting.
    if (::read(0, &go, 1) != 1)
        return 1;
    // An address in the first page, which is normally not mapped, so the write raises SIGSEGV with
    // a known fault address of 0x10.
    CrashReportBenchHelperFaults(reinterpret_cast<volatile int*>(0x10));
    return 0;
}

// Owns the helper from start to reaping. The constructor returns once the helper waits, hold()
// then brings it to its crash, and the destructor kills it in either state.
class TwentyThreadProcess {
public:
    TwentyThreadProcess()
    {
        int toHelper[2], fromHelper[2];
        // Close-on-exec leaves the helper only the two ends duplicated onto its standard input and
        // output. With a copy of its own input's write end it would not see that input close.
        if (::pipe2(toHelper, O_CLOEXEC) != 0 || ::pipe2(fromHelper, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toHelper[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromHelper[1], 1);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string argument = kHelperArgument;
        char* argv[] = { self.data(), argument.data(), nullptr };
        if (posix_spawn(&m_pid, self.c_str(), &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toHelper[0]);
        ::close(fromHelper[1]);
        m_go = toHelper[1];
        char ready = 0;
        // This process has closed its copy of the write end, so a helper that exits early ends the
        // read with 0 and does not leave it blocked.
        if (m_pid > 0 && ::read(fromHelper[0], &ready, 1) != 1)
            m_pid = -1;
        ::close(fromHelper[0]);
    }
    ~TwentyThreadProcess()
    {
        if (m_go >= 0)
            ::close(m_go);
        // Needed before the kill: with -1 the signal would go to every process this one may
        // signal.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        // The traced threads are reaped first: the leader is not reported before they are.
        for (pid_t tid : m_held) {
            // __WALL lets waitpid take threads other than the leader; the leader is left for the
            // last wait.
            if (tid != m_pid)
                ::waitpid(tid, nullptr, __WALL);
        }
        ::waitpid(m_pid, nullptr, __WALL);
    }
    pid_t pid() const { return m_pid; }
    bool held() const { return !m_held.empty(); }
    uintptr_t faultAddress() const { return m_faultAddress; }

    // Every thread seized, the main one let fault and stopped at its signal, the others interrupted.
    bool hold()
    {
        if (m_pid <= 0)
            return false;
        std::vector<pid_t> others;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(m_pid) + "/task")) {
            pid_t tid = std::stoi(entry.path().filename().string());
            // Seizing attaches without stopping the thread, so the main thread stays in its read
            // and can still run on to the fault.
            if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0)
                return false;
            m_held.push_back(tid);
            if (tid != m_pid)
                others.push_back(tid);
        }
        char go = 'g';
        // Sent only after the threads are seized: the SIGSEGV then stops the main thread for its
        // tracer, where an untraced helper would simply die.
        if (::write(m_go, &go, 1) != 1)
            return false;
        int status = 0;
        // Accepts nothing but the stop at SIGSEGV; an exit or a stop for another signal counts as
        // failure.
        if (::waitpid(m_pid, &status, __WALL) != m_pid || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGSEGV)
            return false;
        siginfo_t info {};
        ::ptrace(PTRACE_GETSIGINFO, m_pid, nullptr, &info);
        m_faultAddress = reinterpret_cast<uintptr_t>(info.si_addr);
        for (pid_t tid : others) {
            // An interrupt only asks for the stop, so each thread is waited for until it is
            // reported stopped.
            if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0 || ::waitpid(tid, &status, __WALL) != tid
                || !WIFSTOPPED(status))
                return false;
        }
        // The 19 others and the main thread must make 20, or the report would be timed on a
        // smaller process than its name says.
        return others.size() + 1 == kHelperThreads;
    }

private:
    pid_t m_pid = -1;
    int m_go = -1;
    // The seized threads, the main one included; the destructor needs them to reap each one.
    std::vector<pid_t> m_held;
    uintptr_t m_faultAddress = 0;
};

// Members are destroyed in reverse order, so the helper is gone before the root it was started
// under.
struct CrashFixture {
    vyra::testing::ScopedRoot root;
    TwentyThreadProcess process;
};

// Made on first use, ended after the runs so the helper goes with its root.
std::unique_ptr<CrashFixture> g_crash;

CrashFixture& crashFixture()
{
    if (!g_crash)
        g_crash = std::make_unique<CrashFixture>();
    return *g_crash;
}

void EuStack(benchmark::State& state)
{
    if (::access("/usr/bin/eu-stack", X_OK) != 0) {
        state.SkipWithError("eu-stack is not installed (elfutils)");
        return;
    }
    auto& process = crashFixture().process;
    // A thread can have only one tracer, so once this process holds the helper eu-stack could not
    // attach to it.
    if (process.pid() <= 0 || process.held()) {
        state.SkipWithError("no waiting helper process");
        return;
    }
    std::string pid = std::to_string(process.pid());
    std::vector<std::string> words = { "/usr/bin/eu-stack", "-s", "-p", pid };
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, which must stay alive and unchanged until the
    // last spawn.
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both outputs go to /dev/null, so the cost of a terminal or pipe does not enter the
    // comparison.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The timed work cannot leave the loop, so a failure is noted here and reported after it.
    bool failed = false;
    timed("eu-stack", state, [&] {
        pid_t child = -1;
        int status = 0;
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0
            || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failed = true;
    });
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        state.SkipWithError("eu-stack failed");
}

void SymbolicatedCrashReport(benchmark::State& state)
{
    auto& fixture = crashFixture();
    // The first repetition brings the helper to its crash; later ones find it held and report on
    // the same stopped process.
    if (!fixture.process.held() && !fixture.process.hold()) {
        state.SkipWithError("the helper could not be held at its crash");
        return;
    }
    (void)vyra::PrefsDomainStore::forDomain(CrashReport::kPreferencesDomain)->setBoolForKey(true, "SymbolicateCrashes");
    // Comes after the preference is written, so a value read from here on is the new one.
    CrashReport::resetSymbolicateCrashesForTesting();
    pid_t pid = fixture.process.pid();
    // The first code packs the signal above bit 24: SIGSEGV is 11, so it is 0x0B100001. The second
    // is the address the helper faulted on.
    int64_t codes[]
        = { (int64_t(SIGSEGV) << 24) | (1 << 20) | 1, static_cast<int64_t>(fixture.process.faultAddress()) };
    size_t bytes = 0;
    // Holds the number of backtraces, shown below as the "threads" counter.
    size_t crashedFrames = 0;
    timed("crash report", state, [&] {
        // Reading the registers is part of the measured work. The faulting main thread has the
        // process id as its thread id, so `pid` serves here; if the read gives nothing, the report
        // gets a null pointer and zero words.
        auto registers = vyra::ProcessInspector::threadState(pid);
        CrashReport report(pid, 10, codes, 2, pid, registers ? registers->flavor : 0,
            registers ? registers->words.data() : nullptr,
            registers ? static_cast<uint32_t>(registers->words.size()) : 0);
        std::string text = report.description();
        bytes = text.size();
        crashedFrames = report.backtraces().size();
        benchmark::DoNotOptimize(text.data());
    });
    state.counters["threads"] = static_cast<double>(crashedFrames);
    state.counters["bytes"] = static_cast<double>(bytes);
}

}

BENCHMARK(KernelTraceText)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(SnprintfOfTheRawFields)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
// eu-stack first: it attaches to the helper while it waits; the report then holds it at its crash.
BENCHMARK(EuStack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5);
// Five iterations in five repetitions give the median 25 samples, as many as eu-stack gets.
BENCHMARK(SymbolicatedCrashReport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5);

int main(int argc, char** argv)
{
    // Must come before the library reads the arguments, since it would reject this one as
    // unrecognised and the helper would end at once.
    if (argc == 2 && std::strcmp(argv[1], kHelperArgument) == 0)
        return helperMain();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_crash.reset();
    auto ratio = [](const char* what, const char* ours, const char* theirs, double budget) {
        double a = median(g_seconds[ours]);
        double b = median(g_seconds[theirs]);
        // A benchmark that was filtered out or skipped has no samples and a median of 0, so its
        // line is left out. Medians of 6 ms and 3 ms print as 2.00 x; the budget is only printed
        // and does not change the exit status.
        if (a > 0 && b > 0)
            std::printf("%s, medians: %s %.2f ms, %s %.2f ms: %.2f x (budget %.0f x)\n", what, ours, a * 1000, theirs,
                b * 1000, a / b, budget);
    };
    ratio("Kernel trace text of 25,000 events", "trace", "snprintf", 3);
    ratio("Symbolicated crash report of a 20-thread process", "crash report", "eu-stack", 2);
    return 0;
}
