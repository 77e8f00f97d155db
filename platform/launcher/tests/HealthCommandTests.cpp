/*
 * Seeds health history with the "health" script command and counts the stored records by type. The
 * fixture points the container root at a temporary folder and fixes the date, run() executes a
 * line, and count() queries the store afterwards. The steps share one root on purpose, so that
 * leftovers of an earlier seed would show up in the later counts.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/HealthQuery.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <stdlib.h>

using namespace vyra;
using vyra::launcher::LauncherCommands;
using vyra::launcher::ScriptContext;
using vyra::launcher::ScriptLine;

namespace {

// One root for the whole case, used again by each run as a reused launcher root is.
class HealthCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so it needs a writable buffer, and the pattern
        // holds the real folder name only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "health-command-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_root = pattern;
        m_previousRoot = ContainerPaths::root();
        ContainerPaths::setRoot(m_root);
        // The shared engine is dropped once the root has changed, so that no engine from a
        // previous root serves this one. TearDown drops it again before the folder is removed.
        HealthRecordStore::resetSharedEngine();
        // The wall date stands still, so repeated seeds count their days from the same date.
        Clock::setManualWallDate(Date { 800000000 });
    }
    void TearDown() override
    {
        HealthRecordStore::resetSharedEngine();
        ContainerPaths::setRoot(m_previousRoot);
        std::filesystem::remove_all(m_root);
    }
    Status run(const std::string& text)
    {
        std::string error;
        auto line = ScriptLine::parse(text, 1, error);
        EXPECT_TRUE(line) << error;
        ScriptContext context { m_driver, m_environment, [](const std::string&) {}, [] { return Status::success(); },
            {} };
        return line ? (*LauncherCommands::find("health"))(context, *line) : Status::success();
    }
    // Records of a type in the root's store, as a newly launched program sees them.
    size_t count(const char* type)
    {
        auto store = HealthRecordStore::create();
        // The query answers through a callback, and get() blocks until the callback has set the
        // promise. The callback refers to the local promise, which that wait keeps alive. A failed
        // query counts as 0.
        std::promise<size_t> found;
        store->executeQuery(SampleQuery::create(type, nullptr, SampleQuery::kNoLimit, SampleQuery::Sort::None,
            [&](auto&, Result<std::vector<HealthObjectPtr>> result) { found.set_value(result ? result->size() : 0); }));
        return found.get_future().get();
    }

    std::filesystem::path m_root;
    std::filesystem::path m_previousRoot;
    vyra::testing::TaskEnvironment m_environment;
    vyra::testing::UIDriver m_driver { &m_environment };
};

}

TEST_F(HealthCommandTest, EveryRunOnAReusedRootSeedsTheSameHistory)
{
    // Seeding 30 days three times keeps 10 workouts, not 20 or 30, and going down to 7 days leaves
    // 7 summaries, so a seed replaces the earlier history. The workouts match one for every three
    // full days: 30 / 3 = 10 and 7 / 3 = 2.
    struct Step {
        const char* line;
        size_t workouts;
        size_t summaries;
    } steps[] = {
        { "health seed 30", 10, 30 },
        { "health seed 30", 10, 30 },
        { "health seed 30", 10, 30 },
        { "health seed 7", 2, 7 },
        { "health none", 0, 0 },
        { "health seed 30", 10, 30 },
    };
    for (auto& step : steps) {
        SCOPED_TRACE(step.line);
        ASSERT_TRUE(run(step.line).ok());
        EXPECT_EQ(count(HealthType::kWorkout), step.workouts);
        EXPECT_EQ(count(HealthType::kActivitySummary), step.summaries);
        // There is one move goal however many days are seeded, and none after "health none".
        EXPECT_EQ(count(HealthType::kMoveGoal), step.summaries ? 1u : 0u);
    }
    for (const char* refused : { "health", "health seed", "health seed -1", "health seed 3x", "health grow 3" }) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(run(refused).ok());
    }
    // A refused line leaves the store as it was.
    EXPECT_EQ(count(HealthType::kWorkout), 10u);
}
