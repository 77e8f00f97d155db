/*
 * Tests named notifications that cross process boundaries: who gets a post, on which queue, the
 * 64-bit state kept with a name, and the marker file that shows a process is observing. State and
 * markers live under the container root, so each test makes its own root and a second process
 * joins in by being given the same one. That second process is this test binary, started again by
 * runHelper with a filter for the single helper test. Tests with a TaskEnvironment run the main
 * queue by hand, while the cross-process one waits on real threads.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/testing/FileIdentity.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

using namespace vyra;

namespace {

// The root and the name travel in the environment because the command line is parsed by the test
// framework; finding both set is also how the helper test knows it was started on purpose.
constexpr const char* kHelperRootVariable = "VYRA_NOTIFY_HELPER_ROOT";
constexpr const char* kHelperNameVariable = "VYRA_NOTIFY_HELPER_NAME";

// Runs this test binary again as another process that posts `name` in `root` (see PostFromHelperProcess).
int runHelper(const std::filesystem::path& root, const std::string& name)
{
    // The link names the running binary wherever it was started from, so the helper is the same
    // build as the test.
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=CrossProcessNotifyHelper.PostFromHelperProcess";
    std::string rootVar = std::string(kHelperRootVariable) + "=" + root.string();
    std::string nameVar = std::string(kHelperNameVariable) + "=" + name;
    // The arrays hold pointers into these strings, so the strings must stay alive and unchanged
    // until the spawn call returns. Both arrays end with a null, as exec requires.
    std::vector<char*> argv { exe.data(), filter.data(), nullptr };
    std::vector<char*> envp;
    // The helper inherits the whole environment, with its two variables added at the end.
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    envp.push_back(rootVar.data());
    envp.push_back(nameVar.data());
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // The framework exits with 0 when the helper's checks pass. A helper killed by a signal has no
    // exit code and counts as -1. A skipped helper also exits with 0, so the caller must check for
    // the delivery as well.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}

// Only does something when started by runHelper.
TEST(CrossProcessNotifyHelper, PostFromHelperProcess)
{
    const char* root = std::getenv(kHelperRootVariable);
    const char* name = std::getenv(kHelperNameVariable);
    // In an ordinary run of the whole suite the variables are absent and the test skips.
    if (!root || !name)
        GTEST_SKIP() << "helper of the cross-process tests";
    // Must come before the calls below, so that they work in the parent test's root and not in
    // this process's default one.
    ContainerPaths::setRoot(root);
    ASSERT_TRUE(CrossProcessNotify::setState(name, 0xfeedfacecafebeefull).ok());
    ASSERT_TRUE(CrossProcessNotify::post(name).ok());
}

TEST(CrossProcessNotify, PostFromAnotherProcessReachesTheObserver)
{
    vyra::testing::ScopedRoot root;
    // A long name: its files are named by a hash.
    std::string name = "com.quelm.test.notify." + std::string(200, 'x');
    auto queue = TaskQueues::createSerial("notify-observer");
    Semaphore received(0);
    // Atomic because the callback writes them on the queue's thread while the test reads them on
    // its own.
    std::atomic<int> deliveredToken { 0 };
    std::atomic<bool> onQueue { false };
    auto token = CrossProcessNotify::registerDispatch(name, queue, [&](int t) {
        deliveredToken = t;
        onQueue = queue->isCurrent();
        received.signal();
    });
    ASSERT_TRUE(token.ok());
    EXPECT_GT(*token, 0);

    ASSERT_EQ(runHelper(root.path(), name), 0);
    // Real clock: a wait for the other process, not a sleep.
    ASSERT_TRUE(received.wait(30));
    EXPECT_EQ(deliveredToken, *token);
    EXPECT_TRUE(onQueue);
    // The state outlives the process that set it.
    EXPECT_EQ(CrossProcessNotify::state(name), 0xfeedfacecafebeefull);
    CrossProcessNotify::cancel(*token);
}

TEST(CrossProcessNotify, SameProcessPostReachesOnlyObserversOfTheName)
{
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment env;
    int first = 0;
    int second = 0;
    int other = 0;
    auto a = CrossProcessNotify::registerDispatch("com.quelm.test.a", TaskQueues::main(), [&](int) { ++first; });
    auto b = CrossProcessNotify::registerDispatch("com.quelm.test.a", TaskQueues::main(), [&](int) { ++second; });
    auto c = CrossProcessNotify::registerDispatch("com.quelm.test.c", TaskQueues::main(), [&](int) { ++other; });
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    // Each registration gets its own token even for the same name, so one can be cancelled without
    // the other.
    EXPECT_NE(*a, *b);
    ASSERT_TRUE(CrossProcessNotify::post("com.quelm.test.a").ok());
    // post() only queues the callbacks; they run when the main queue is drained here.
    env.runUntilIdle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(other, 0);

    // Cancelled before the queued delivery runs: not called.
    ASSERT_TRUE(CrossProcessNotify::post("com.quelm.test.a").ok());
    CrossProcessNotify::cancel(*a);
    env.runUntilIdle();
    EXPECT_EQ(first, 1);
    // The post still reached the second observer, so cancelling one registration does not lose the
    // delivery for others of the same name.
    EXPECT_EQ(second, 2);
    CrossProcessNotify::cancel(*b);
    CrossProcessNotify::cancel(*c);
    // Cancelling a token a second time must be harmless.
    CrossProcessNotify::cancel(*c);
}

TEST(CrossProcessNotify, StateDefaultsToZeroAndNamesAreChecked)
{
    vyra::testing::ScopedRoot root;
    EXPECT_EQ(CrossProcessNotify::state("com.quelm.test.unset"), 0u);
    ASSERT_TRUE(CrossProcessNotify::setState("com.quelm.test.s", 7).ok());
    EXPECT_EQ(CrossProcessNotify::state("com.quelm.test.s"), 7u);
    // A state of 0 reads the same as one that was never set, so a reader cannot tell the two
    // apart.
    ASSERT_TRUE(CrossProcessNotify::setState("com.quelm.test.s", 0).ok());
    EXPECT_EQ(CrossProcessNotify::state("com.quelm.test.s"), 0u);
    // An empty name is refused for posting and observing alike, and a registration needs a queue
    // to deliver on.
    EXPECT_FALSE(CrossProcessNotify::post("").ok());
    EXPECT_FALSE(CrossProcessNotify::registerDispatch("", TaskQueues::main(), [](int) {}).ok());
    EXPECT_FALSE(CrossProcessNotify::registerDispatch("x", nullptr, [](int) {}).ok());
    // Posting a name nobody observes is fine.
    EXPECT_TRUE(CrossProcessNotify::post("com.quelm.test.nobody").ok());
}

TEST(CrossProcessNotify, ObservingANameAgainRewritesNothing)
{
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment env;
    // The process's mark among the observers of the name: the one file under the name's folder.
    auto markers = [&] {
        std::vector<std::filesystem::path> found;
        // With the error code a missing folder gives an empty list and not an exception; the last
        // check of markers() depends on this.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root.path() / "var/run/notify/names", ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file())
                found.push_back(it->path());
        }
        return found;
    };
    int first = 0, second = 0;
    auto a = CrossProcessNotify::registerDispatch("com.quelm.test.again", TaskQueues::main(), [&](int) { ++first; });
    ASSERT_TRUE(a.ok());
    ASSERT_EQ(markers().size(), 1u);
    auto marker = markers().front();
    // The file is named by the process id, so there is one per process and name, however many
    // registrations the process holds.
    EXPECT_EQ(marker.filename(), std::to_string(::getpid()));
    auto written = vyra::testing::identityOf(marker);

    auto b = CrossProcessNotify::registerDispatch("com.quelm.test.again", TaskQueues::main(), [&](int) { ++second; });
    ASSERT_TRUE(b.ok());
    // Same identity as before: the second registration neither replaced nor rewrote the marker.
    EXPECT_EQ(vyra::testing::identityOf(marker), written);
    ASSERT_TRUE(CrossProcessNotify::post("com.quelm.test.again").ok());
    env.runUntilIdle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // Once nobody observes the name the mark goes; a new observation marks it again and is reached.
    CrossProcessNotify::cancel(*a);
    CrossProcessNotify::cancel(*b);
    // Both cancels are needed for this: the marker stands for the two registrations together.
    EXPECT_TRUE(markers().empty());
    auto c = CrossProcessNotify::registerDispatch("com.quelm.test.again", TaskQueues::main(), [&](int) { ++first; });
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(markers().size(), 1u);
    ASSERT_TRUE(CrossProcessNotify::post("com.quelm.test.again").ok());
    env.runUntilIdle();
    // The new registration counts into first again, taking it from 1 to 2.
    EXPECT_EQ(first, 2);
    CrossProcessNotify::cancel(*c);
}
