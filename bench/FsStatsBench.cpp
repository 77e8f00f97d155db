// The file-system statistics' walks over 100,000 files in 1,000 folders (1 to 16 KiB each), beside `du -s` of
// the same tree: the counting walk (entries and allocated blocks) and the extent walk (FIEMAP of every file).
// Each reports the allocated bytes it found ("bytes"); the tree is made once, in a temporary folder under a
// device root, and removed at the end. The page cache is warm for all of them.
#include "platform/foundation/ContainerPaths.h"
#include "platform/system/VolumeStatsQuery.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using vyra::VolumeStatsQuery;

namespace {

// Times two VolumeStatsQuery walks and an external du over one generated tree. The benchmarks
// share the tree through tree(), whose first call builds it and points ContainerPaths at its root;
// the queries name the device path kVolume, so that call has to come before them. Each benchmark
// publishes what it found as a counter, so that the results can be compared as well as the times.
constexpr const char* kVolume = "/private/var";

class Tree {
public:
    Tree()
    {
        // The process id keeps the trees of simultaneous runs apart. The root must be set before
        // resolve(), which turns the device path into the host folder to fill.
        m_root = fs::temp_directory_path() / ("fs-stats-bench-" + std::to_string(::getpid()));
        vyra::ContainerPaths::setRoot(m_root);
        m_top = vyra::ContainerPaths::resolve(kVolume);
        // A fixed seed gives the same file sizes in every run.
        std::mt19937 random(2026);
        std::string bytes(16 * 1024, 'x');
        for (int folder = 0; folder < 1000; ++folder) {
            fs::path directory = m_top / ("folder" + std::to_string(folder));
            fs::create_directories(directory);
            for (int file = 0; file < 100; ++file) {
                auto path = directory / ("file" + std::to_string(file));
                int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                // Ranges from 1,024 to 16,383 bytes, so a write never reads beyond the 16,384-byte
                // buffer.
                size_t size = 1024 + random() % (15 * 1024);
                if (fd < 0 || ::write(fd, bytes.data(), size) != static_cast<ssize_t>(size))
                    std::abort();
                ::close(fd);
            }
        }
        ::sync();
    }
    ~Tree()
    {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    const fs::path& top() const { return m_top; }

private:
    fs::path m_root;
    fs::path m_top;
};

// A function-local static: built on first use, outside the timed loops, and destroyed at normal
// exit.
Tree& tree()
{
    static Tree tree;
    return tree;
}

void BM_CountingWalk(benchmark::State& state)
{
    tree();
    VolumeStatsQuery::Statistics statistics;
    if (VolumeStatsQuery::volumeStatistics(kVolume, statistics) != 0) {
        state.SkipWithError("no volume statistics");
        return;
    }
    uint64_t bytes = 0;
    for (auto _ : state) {
        VolumeStatsQuery::FileSystemInfoRecord record;
        record.type = VolumeStatsQuery::kTypeMetadata;
        if (VolumeStatsQuery::fileSystemInfo(kVolume, record) != 0) {
            state.SkipWithError("the walk failed");
            return;
        }
        uint64_t blocks = 0;
        // The first five values are added up as block counts; 10 blocks of 4,096 bytes would give
        // 40,960.
        for (int i = 0; i < 5; ++i)
            blocks += record.values[i];
        bytes = blocks * statistics.blockSize;
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ExtentWalk(benchmark::State& state)
{
    tree();
    uint64_t extents = 0;
    for (auto _ : state) {
        VolumeStatsQuery::FileSystemInfoRecord record;
        record.type = VolumeStatsQuery::kTypeExtentSizes;
        if (VolumeStatsQuery::fileSystemInfo(kVolume, record) != 0) {
            state.SkipWithError("the walk failed");
            return;
        }
        // Cleared for each walk, so the counter holds one walk's sum and not the total of all
        // iterations. It counts extents and cannot be set against the bytes of the other two.
        extents = 0;
        for (uint32_t value : record.values)
            extents += value;
    }
    state.counters["extents"] = static_cast<double>(extents);
}

void BM_DuSummary(benchmark::State& state)
{
    // Without an apparent-size option du adds up allocated space, and -B1 prints it in bytes, the
    // unit of the counting walk. Starting the shell and du is part of the measured time.
    std::string command = "du -s -x -B1 '" + tree().top().string() + "'";
    unsigned long long bytes = 0;
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe || std::fscanf(pipe, "%llu", &bytes) != 1) {
            state.SkipWithError("du failed");
            return;
        }
        ::pclose(pipe);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

}

// Real time matters most for du, whose work is done in a child process that this process's CPU
// time would miss.
BENCHMARK(BM_CountingWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ExtentWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_DuSummary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
