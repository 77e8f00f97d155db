// The feedback data manager importing one portal list of 10,000 objects with one save: into an empty store, and
// again over the stored objects from a new data manager (as after a relaunch), where every one is found by its id.
#include "feedback/core/model/PLXManagedFeedbackObject.h"
#include "feedback/core/store/PLXData.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskEnvironment.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int64_t kObjects = 10000;

// A seeded build list as the portal sends it; `pass` changes every name, so that each import writes every row.
vyra::Array buildList(int64_t pass)
{
    vyra::Array builds;
    builds.reserve(kObjects);
    for (int64_t id = 1; id <= kObjects; ++id)
        builds.push_back(vyra::Value(vyra::Dictionary { { "id", vyra::Value(id) },
            { "build_number", vyra::Value("B" + std::to_string(pass) + "-" + std::to_string(id)) },
            { "seed_date", vyra::Value("2026-01-02T03:04:05Z") } }));
    return builds;
}

// One process's data manager over a store in a root of its own.
class Session {
public:
    Session()
    {
        vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(PLEXA_RESOURCE_DIR));
        vyra::PrefsDomainStore::setApplicationDomain("com.quelm.ondrel.Plexa");
        restart();
    }
    ~Session() { PLXData::resetSharedInstance(); }

    // A new data manager on the same store, as after a relaunch.
    void restart()
    {
        PLXData::resetSharedInstance();
        m_data = PLXData::sharedInstance();
        (void)m_data->persistentStoreCoordinator();
    }

    void import(benchmark::State& state, const vyra::Array& builds)
    {
        auto context = m_data->privateQueueContext();
        context->performAndWait([&] {
            auto imported = PLXManagedFeedbackObject::importFromJSONArrayIntoContext("Build", builds, *context);
            if (!imported || imported->size() != static_cast<size_t>(kObjects)) {
                state.SkipWithError("the import failed");
                return;
            }
            if (!context->save().ok())
                state.SkipWithError("the save failed");
        });
        // The main context takes the save in.
        m_environment.runUntilIdle();
    }

private:
    vyra::testing::ScopedRoot m_root;
    vyra::testing::TaskEnvironment m_environment;
    std::shared_ptr<PLXData> m_data;
};

void BM_ImportIntoAnEmptyStore(benchmark::State& state)
{
    const vyra::Array builds = buildList(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<Session>();
        state.ResumeTiming();
        session->import(state, builds);
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ImportIntoAnEmptyStore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportOverTheStoredObjects(benchmark::State& state)
{
    Session session;
    session.import(state, buildList(0));
    int64_t pass = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const vyra::Array builds = buildList(++pass);
        session.restart();
        state.ResumeTiming();
        session.import(state, builds);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ImportOverTheStoredObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

}
