// The root list's rows built with every settings plug-in installed, against none. The folder scan reads each
// bundle's information file and never its library; the run stops with an error if a library got loaded.
// Each case repeats; printed at the end from the medians: the list with every plug-in as a multiple of the list
// with none, and each case's wall time as a multiple of its CPU time (what it waits for, the disk above all).
#include "companion/settings/BRVSettingsListController.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchScript.h"
#include "plugins/testing/InstalledPlugIns.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

constexpr const char* kPlugInFolders = "/System/Library/VeskPreferenceBundles/";

// Installs every plug-in the build installs (the layout editor's bundle, opened from its own path, aside).
size_t installAllPlugIns()
{
    size_t installed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VYRA_INSTALLED_BUNDLES_DIR)) {
        auto name = entry.path().stem().string();
        auto record = vyra::testing::plugInInstallRecord(entry.path().parent_path(), name);
        if (!record || !record->devicePath.starts_with(kPlugInFolders)
            || record->devicePath.find("/Customization/") != std::string::npos)
            continue;
        if (vyra::testing::installPlugIn(entry.path().parent_path(), name))
            ++installed;
    }
    return installed;
}

// Whether the process maps any file of the current root (a bundle's library).
bool mapsALibraryOfTheRoot()
{
    std::ifstream maps("/proc/self/maps");
    std::string root = vyra::ContainerPaths::root().string();
    for (std::string line; std::getline(maps, line);) {
        if (line.find(root) != std::string::npos)
            return true;
    }
    return false;
}

void BM_RootListRows(benchmark::State& state, bool withPlugIns)
{
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    auto previousMain = vyra::ResourceBundle::mainBundle();
    vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(BRIDGE_RESOURCE_DIR));
    vyra::SimulatedWatchCenter::shared().reset();
    (void)vyra::SimulatedWatchCenter::shared().addWatch(vyra::SimulatedWatchIdentity {});
    (void)vyra::SimulatedWatchScript::execute("watch pair");
    environment.advance(10);
    size_t plugIns = withPlugIns ? installAllPlugIns() : 0;

    size_t rows = 0;
    for (auto _ : state) {
        auto list = std::make_shared<BRVSettingsListController>();
        rows = list->specifiers().size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["plugIns"] = double(plugIns);
    state.counters["rows"] = double(rows);
    if (mapsALibraryOfTheRoot())
        state.SkipWithError("building the rows loaded a plug-in's library");

    environment.runUntilIdle();
    vyra::SimulatedWatchCenter::shared().reset();
    environment.runUntilIdle();
    vyra::ResourceBundle::setMainBundle(previousMain);
}
constexpr int kRepetitions = 15;
BENCHMARK_CAPTURE(BM_RootListRows, NoPlugIns, false)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_RootListRows, AllPlugIns, true)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

struct Median {
    double wall = 0;
    double cpu = 0;
};

// The console's report, keeping each case's medians.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                m_medians[run.run_name.function_name] = { run.GetAdjustedRealTime(), run.GetAdjustedCPUTime() };
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, Median>& medians() const { return m_medians; }

private:
    std::map<std::string, Median> m_medians;
};

void printRatios(const std::map<std::string, Median>& medians)
{
    for (const auto& [name, median] : medians) {
        if (median.cpu > 0)
            std::printf("%s: wall %.2f x CPU\n", name.c_str(), median.wall / median.cpu);
    }
    auto none = medians.find("BM_RootListRows/NoPlugIns");
    auto all = medians.find("BM_RootListRows/AllPlugIns");
    if (none == medians.end() || all == medians.end() || none->second.wall <= 0 || none->second.cpu <= 0)
        return;
    std::printf("every plug-in against none: wall %.2f x, CPU %.2f x\n", all->second.wall / none->second.wall,
        all->second.cpu / none->second.cpu);
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printRatios(reporter.medians());
    return 0;
}
