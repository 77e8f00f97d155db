// Activities, breadcrumbs and messages recorded by this process, read back by pid on a background queue.
#include "platform/system/ActivityTraceReader.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/SymbolResolver.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

using vyra::ActivityTraceReader;

namespace {

// Shared by the waiting test and the callback. The callback fills the fields under the lock and
// then signals `done`; each side holds a shared_ptr, so a callback that comes after the wait has
// run out still writes to live memory.
struct Answer {
    std::mutex lock;
    std::optional<vyra::Error> error;
    std::vector<ActivityTraceReader::ProcessDiagnostics> processes;
    vyra::Semaphore done;
};

// Turns the asynchronous request into a blocking one. The signal is given while the callback still
// holds the lock, so callers take the lock themselves before they read the answer.
std::shared_ptr<Answer> request(pid_t pid)
{
    auto answer = std::make_shared<Answer>();
    EXPECT_TRUE(ActivityTraceReader::requestDiagnostics(pid, ActivityTraceReader::kRequestDiagnostics,
        [answer](std::optional<vyra::Error> error, std::vector<ActivityTraceReader::ProcessDiagnostics> processes) {
            std::lock_guard guard(answer->lock);
            answer->error = std::move(error);
            answer->processes = std::move(processes);
            answer->done.signal();
        }));
    EXPECT_TRUE(answer->done.wait(10));
    return answer;
}

TEST(ActivityTraceReader, RecordsReadBackByPid)
{
    vyra::testing::ScopedRoot root;
    ActivityTraceReader::resetForTesting();
    ActivityTraceReader::addBreadcrumb("Started");
    // The nesting decides where the messages go: "step 1" is traced while the inner activity is
    // open, the long text after it has ended and the outer one is current again.
    auto outer = ActivityTraceReader::beginActivity("Outer");
    auto inner = ActivityTraceReader::beginActivity("Inner");
    ActivityTraceReader::traceMessage("step %d", 1);
    ActivityTraceReader::setFailureReason(inner, "gave up");
    ActivityTraceReader::endActivity(inner);
    // Ten characters over the limit, so the length read back shows that the text was cut.
    ActivityTraceReader::traceMessage("%s", std::string(ActivityTraceReader::kMaxMessageLength + 10, 'x').c_str());

    auto answer = request(::getpid());
    std::lock_guard guard(answer->lock);
    ASSERT_FALSE(answer->error);
    ASSERT_EQ(answer->processes.size(), 1u);
    const auto& process = answer->processes[0];
    pid_t thread = static_cast<pid_t>(::syscall(SYS_gettid));
    ASSERT_EQ(process.breadcrumbs.size(), 1u);
    // Recorded before an activity was begun, hence the activity 0.
    EXPECT_EQ(process.breadcrumbs[0].activityID, 0u);
    ASSERT_EQ(process.activities.size(), 2u);
    EXPECT_EQ(process.activities[1].failureReason, "gave up");
    EXPECT_EQ(process.currentActivityOfThread(thread), outer) << "the inner one ended";
    auto steps = process.messagesOfActivity(inner, thread);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].text, "step 1");
    EXPECT_EQ(steps[0].imageUUID, vyra::SymbolResolver::objectUuid("/proc/self/exe")) << "traced from this program";
    EXPECT_GT(steps[0].offset, 0u);
    auto long_ = process.messagesOfActivity(outer, thread);
    ASSERT_EQ(long_.size(), 1u);
    EXPECT_EQ(long_[0].text.size(), ActivityTraceReader::kMaxMessageLength);
    // Both messages were traced inside an activity, so none is left over as global.
    EXPECT_TRUE(process.globalMessages().empty());
}

TEST(ActivityTraceReader, NothingRecordedIsAnErrorAndABadRequestIsRefused)
{
    vyra::testing::ScopedRoot root;
    // With nothing recorded, the request itself is still accepted and the error arrives through
    // the callback. A pid of 0 or another request number is refused at once by the return value.
    auto answer = request(::getpid());
    std::lock_guard guard(answer->lock);
    EXPECT_TRUE(answer->error);
    EXPECT_FALSE(
        ActivityTraceReader::requestDiagnostics(0, ActivityTraceReader::kRequestDiagnostics, [](auto, auto) {}));
    EXPECT_FALSE(ActivityTraceReader::requestDiagnostics(::getpid(), 1, [](auto, auto) {}));
}

}
