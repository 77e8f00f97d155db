// The hang monitor's paths against their budgets, all in periods of the hang check (300 ms by default):
// - HangLatency: from the last move of a hung app's beacon to the hand-over, on the real clock, hangs starting
//   at every phase of the timer; the counters give the median and the worst in periods (budget 1.6 and 2.1).
// - HangCheckTick: one tick over a full table (131 watched slots, none hung); budget 1/1000 of the period.
// - Capture: the kernel stack snapshot the daemon takes (every process, user frames of the one watched
//   four-thread app), beside `eu-stack -p PID` on the same app (elfutils, from `./setup bench`); and the same
//   capture with 100 and 1000 extra idle processes, with time and bytes per process (growth at most linear).
#include "brindlowd/BrindlowHangDetector.h"
#include "brindlowd/BrindlowHangState.h"
#include "brindlowd/BrindlowSettings.h"
#include "brindlowd/BrindlowStateFile.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/TickClock.h"
#include "platform/runtime/ServiceIpcSharedMemory.h"
#include "platform/system/KernelStackSnapshot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace brindlowd;
using vyra::KernelStackSnapshot;
using vyra::TickClock;

namespace {

constexpr double kPeriodMs = 300;
constexpr uint64_t kTicksPerMs = TickClock::kTicksPerSecond / 1000;

// A table of watched run-loop slots, each with its own beacon.
class WatchedTable {
public:
    explicit WatchedTable(uint32_t slots)
    {
        (void)m_table.open();
        m_settings.not_enabled = false;
        m_settings.runloopDuration = kPeriodMs;
        m_settings.ms_per_tick = 1.0 / static_cast<double>(kTicksPerMs);
        m_settings.report_period = UINT64_MAX / 2;
        for (uint32_t i = 0; i < slots; ++i) {
            uint32_t slot = m_table.appendSlot().value();
            m_table.slot(slot).pid = static_cast<int32_t>(1000 + i);
            m_table.slot(slot).watch_state = WATCH_RUN_LOOP;
            BrindlowStateFile::setSlotName(m_table.slot(slot), "BenchApp" + std::to_string(i));
            auto region = vyra::ServiceIpcSharedMemory::create(4096).value();
            vyra::FileDescriptor fd(region->duplicateDescriptor());
            m_table.setBeacon(
                slot, vyra::ServiceIpcSharedMemory::mapReadOnly(fd.get(), sizeof(run_loop_beacon)).value());
            m_beacons.push_back(static_cast<volatile run_loop_beacon*>(region->address()));
            m_regions.push_back(std::move(region));
            m_table.pushNode(slot);
        }
        moveAll();
    }
    void moveAll()
    {
        uint64_t now = TickClock::now();
        for (auto* beacon : m_beacons)
            beacon->last_activity_time = now;
    }
    volatile run_loop_beacon* beacon(size_t i) { return m_beacons[i]; }
    BrindlowStateFile& table() { return m_table; }
    BrindlowSettings& settings() { return m_settings; }
    BrindlowHangState& state() { return m_state; }

private:
    vyra::testing::ScopedRoot m_root;
    BrindlowStateFile m_table;
    BrindlowSettings m_settings;
    BrindlowHangState m_state;
    std::vector<std::unique_ptr<vyra::ServiceIpcSharedMemory>> m_regions;
    std::vector<volatile run_loop_beacon*> m_beacons;
};

void HangCheckTick(benchmark::State& state)
{
    WatchedTable watched(kStateFileCapacity);
    BrindlowHangDetector detector(watched.table(), watched.settings(), watched.state(), [] {});
    for (auto _ : state) {
        watched.moveAll();
        benchmark::DoNotOptimize(detector.checkForHangs());
    }
    state.counters["slots"] = kStateFileCapacity;
}
BENCHMARK(HangCheckTick)->Unit(benchmark::kMicrosecond);

// The app's loop keeps moving until the hang starts at a phase of the timer; the timer ticks every period
// from then on, and the hand-over ends the measure.
void HangLatency(benchmark::State& state)
{
    WatchedTable watched(1);
    auto& hang = watched.state();
    uint64_t handedOver = 0;
    BrindlowHangDetector detector(watched.table(), watched.settings(), hang, [&] { handedOver = TickClock::now(); });
    const int phases = static_cast<int>(state.range(0));
    std::vector<double> periods;
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(static_cast<int64_t>(kPeriodMs * 1000));
    for (auto _ : state) {
        periods.clear();
        for (int phase = 0; phase < phases; ++phase) {
            hang.taking_marlwick = 0;
            hang.reports_ok = 4;
            handedOver = 0;
            auto tick = Clock::now();
            // The app moves its beacon until the hang starts, `phase` steps into a period.
            auto start = tick + period * phase / phases;
            while (Clock::now() < start)
                watched.moveAll();
            uint64_t lastMove = TickClock::now();
            watched.beacon(0)->last_activity_time = lastMove;
            watched.beacon(0)->activity_code = 0x4;
            while (!handedOver) {
                tick += period;
                std::this_thread::sleep_until(tick);
                detector.checkForHangs();
            }
            periods.push_back(static_cast<double>(handedOver - lastMove) / kTicksPerMs / kPeriodMs);
        }
    }
    std::sort(periods.begin(), periods.end());
    state.counters["median_periods"] = periods[periods.size() / 2];
    state.counters["max_periods"] = periods.back();
}
BENCHMARK(HangLatency)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// A child with four threads: its main thread spins, three more wait.
class FourThreadApp {
public:
    FourThreadApp()
    {
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        for (int i = 0; i < 3; ++i) {
            pthread_t thread;
            pthread_create(
                &thread, nullptr,
                [](void*) -> void* {
                    for (;;)
                        ::pause();
                },
                nullptr);
        }
        volatile unsigned long turns = 0;
        for (;;)
            turns = turns + 1;
    }
    ~FourThreadApp()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid;
};

// Idle processes beside the app.
class IdleProcesses {
public:
    explicit IdleProcesses(int count)
    {
        for (int i = 0; i < count; ++i) {
            pid_t pid = ::fork();
            if (pid == 0) {
                for (;;)
                    ::pause();
            }
            m_pids.push_back(pid);
        }
    }
    ~IdleProcesses()
    {
        for (pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> m_pids;
};

int processCount()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        auto name = entry.path().filename().string();
        count += !name.empty() && std::all_of(name.begin(), name.end(), ::isdigit);
    }
    return count;
}

void Capture(benchmark::State& state)
{
    FourThreadApp app;
    IdleProcesses idle(static_cast<int>(state.range(0)));
    std::vector<char> buffer(64 << 20);
    size_t bytes = 0;
    for (auto _ : state) {
        auto used = KernelStackSnapshot::capture(-1, buffer.data(), buffer.size(),
            KernelStackSnapshot::kFlagImageLoadInfo | KernelStackSnapshot::kFlagGlobalMemoryStats, { app.pid() });
        if (!used.ok()) {
            state.SkipWithError(used.error().description().c_str());
            return;
        }
        bytes = *used;
    }
    int processes = processCount();
    state.counters["processes"] = processes;
    state.counters["bytes_per_process"] = static_cast<double>(bytes) / processes;
    // Seconds of capture per process listed.
    state.counters["time_per_process"] = benchmark::Counter(
        static_cast<double>(processes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(Capture)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only the watched app's stacks, as elfutils' own tool takes them.
void CaptureOfTheAppAlone(benchmark::State& state)
{
    FourThreadApp app;
    std::vector<char> buffer(4 << 20);
    for (auto _ : state) {
        auto used = KernelStackSnapshot::capture(
            app.pid(), buffer.data(), buffer.size(), KernelStackSnapshot::kFlagImageLoadInfo, { app.pid() });
        benchmark::DoNotOptimize(used.ok());
    }
}
BENCHMARK(CaptureOfTheAppAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void EuStack(benchmark::State& state)
{
    if (::access("/usr/bin/eu-stack", X_OK) != 0) {
        state.SkipWithError("eu-stack is not installed (./setup bench)");
        return;
    }
    FourThreadApp app;
    std::string pid = std::to_string(app.pid());
    std::vector<std::string> words = { "/usr/bin/eu-stack", "-p", pid };
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t child = -1;
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("eu-stack could not be started");
            break;
        }
        ::waitpid(child, nullptr, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(EuStack)->Unit(benchmark::kMillisecond)->UseRealTime();

}
