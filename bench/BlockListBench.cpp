// The blocked-addresses page building its rows: 2,000 blocked phone numbers and e-mail addresses.
#include "platform/foundation/ContainerPaths.h"
#include "platform/watch/TouchFriendsDirectory.h"
#include "plugins/QJSettings/QJBlockListController.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_BlockListRows(benchmark::State& state)
{
    vyra::testing::ScopedRoot root;
    auto blocked = vyra::TouchBlockListManager::create();
    for (int i = 0; i < 2000; ++i) {
        std::string address = i % 2
            ? "(555) " + std::to_string(1000000 + i).substr(1, 3) + "-" + std::to_string(10000 + i).substr(1)
            : "person" + std::to_string(i) + "@example.com";
        blocked->addEntry(address);
    }
    auto page = std::make_shared<QJBlockListController>();
    for (auto _ : state) {
        page->clearCachedSpecifiers();
        benchmark::DoNotOptimize(page->specifiers());
    }
    state.counters["rows"] = double(page->cachedSpecifiers().size());
}
BENCHMARK(BM_BlockListRows)->Unit(benchmark::kMillisecond);

}
