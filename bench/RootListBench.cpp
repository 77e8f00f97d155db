// The root list's rows built with every settings plug-in installed, against none. The folder scan reads each
// bundle's information file and never its library; the run stops with an error if a library got loaded.
#include "companion/settings/BRVSettingsListController.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchScript.h"
#include "plugins/testing/InstalledPlugIns.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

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
BENCHMARK_CAPTURE(BM_RootListRows, NoPlugIns, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RootListRows, AllPlugIns, true)->Unit(benchmark::kMicrosecond);

}
