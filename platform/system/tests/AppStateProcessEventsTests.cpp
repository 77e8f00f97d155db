/*
 * Follows process-state changes from their source to the observer: injected by the test itself,
 * caused by real child processes, or sent by another user. Each test registers a ChangeRecorder
 * before the shared AppStateService begins generating notifications, then runs the main run loop
 * until the expected change arrives. Generating is ended again in each test because the service
 * outlives it. Changes that must not appear are looked for only after a later, expected one has
 * been awaited.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/system/AppStateService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Has to be declared by the program itself; the children's environments below are built from it.
extern char** environ;

using namespace vyra;

namespace {

// Real processes and the kernel's events: waited for on the real clock, bounded.
constexpr double kWaitSeconds = 20;

// Collects the user info of each process-state change. The list has no lock: it is filled on the
// main thread, by the same run loop that changeOf runs while it waits.
struct ChangeRecorder {
    std::shared_ptr<std::vector<Dictionary>> changes = std::make_shared<std::vector<Dictionary>>();
    EventCenter::TokenPtr token;

    ChangeRecorder()
    {
        // The observer holds the list weakly, so a notification delivered after the recorder is
        // gone finds nothing to write to and is dropped.
        auto weak = std::weak_ptr<std::vector<Dictionary>>(changes);
        token = EventCenter::defaultCenter().observe(
            AppStateService::kProcessStateChangedNotification, [weak](const Notification& notification) {
                EXPECT_TRUE(TaskQueues::isMainThread());
                if (auto live = weak.lock())
                    live->push_back(notification.userInfo);
            });
    }
    ~ChangeRecorder() { token->remove(); }
    // The first change of `pid` (after `skip` of them), waiting for it.
    std::optional<Dictionary> changeOf(pid_t pid, size_t skip = 0)
    {
        // Stays empty when the time runs out, which the callers check.
        std::optional<Dictionary> found;
        RunLoop::main().runUntil(
            [&] {
                // The whole list is scanned again on each poll, so the count starts over. It only
                // advances on changes of this pid: with skip = 1 the first one is passed over and
                // the second is taken.
                size_t seen = 0;
                for (const auto& change : *changes) {
                    auto p = change.find(AppStateService::kProcessIdentifierKey);
                    if (p != change.end() && p->second == Value(static_cast<int64_t>(pid)) && seen++ == skip) {
                        found = change;
                        return true;
                    }
                }
                return false;
            },
            kWaitSeconds);
        return found;
    }
};

// `cat` reading a pipe: it runs until the test closes the pipe's end.
struct CatProcess {
    pid_t pid = -1;
    int input = -1;

    explicit CatProcess(const std::vector<std::string>& extraEnvironment)
    {
        int fds[2];
        // Close-on-exec keeps both ends out of children spawned later. If another `cat` inherited
        // this write end, closing it here would not bring the end of input, and end() would wait
        // forever.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copy made as descriptor 0 does not carry the close-on-exec flag, so `cat` keeps it
        // as its standard input.
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        std::vector<std::string> strings;
        // Inherited values of the two variables that mark an app are dropped, so that only
        // `extraEnvironment` decides what the child looks like.
        for (char** e = environ; *e; ++e) {
            std::string_view entry(*e);
            if (!entry.starts_with("VYRA_ROOT=") && !entry.starts_with(AppStateService::kAppBundleIdentifierVariable))
                strings.emplace_back(entry);
        }
        for (const auto& extra : extraEnvironment)
            strings.push_back(extra);
        // The pointers lead into `strings`, so they are taken only once that vector is complete; a
        // later push_back could move the strings and leave them dangling.
        std::vector<char*> envp;
        for (auto& s : strings)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        char cat[] = "/bin/cat";
        char* argv[] = { cat, nullptr };
        // On failure the pid's content is unspecified, so it is set back to -1, which end() does
        // not wait for.
        if (posix_spawn(&pid, cat, &actions, nullptr, argv, envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        input = fds[1];
    }
    // The pipe is closed first: that is what makes `cat` exit, and the wait would otherwise not
    // return. `input` is reset so that the destructor does not close the descriptor again, while
    // `pid` is kept because tests compare with it afterwards.
    void end()
    {
        if (input >= 0)
            ::close(input);
        input = -1;
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }
    ~CatProcess() { end(); }
};

}

TEST(AppStateProcessEvents, InjectedChangesArriveOnTheMainThread)
{
    vyra::testing::ScopedRoot root;
    ChangeRecorder recorder;
    auto& service = AppStateService::shared();
    service.beginGeneratingProcessChangeNotifications();
    auto change = AppStateService::processChange(AppStateService::kProcessStateBackground, 4242, "com.quelm.test");
    ASSERT_TRUE(AppStateService::injectProcessChange(change).ok());
    auto seen = recorder.changeOf(4242);
    // Ended before the assertion, which returns from the test on failure and would leave the
    // shared service generating.
    service.endGeneratingProcessChangeNotifications();
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, change);
}

TEST(AppStateProcessEvents, AChildStartedAsAnAppIsLaunchedThenTerminated)
{
    vyra::testing::ScopedRoot root;
    ChangeRecorder recorder;
    auto& service = AppStateService::shared();
    service.beginGeneratingProcessChangeNotifications();
    auto status = service.processEventsStatus();
    // Where process events cannot be had, the test is skipped, not failed. GTEST_SKIP returns, so
    // generating is ended first.
    if (!status.ok()) {
        service.endGeneratingProcessChangeNotifications();
        GTEST_SKIP() << status.error().description();
    }
    // An app is recognized by both entries together: this root and a bundle identifier. `plain`
    // has only the root, `elsewhere` has the identifier but another root, and `app` has both.
    std::string rootEntry = "VYRA_ROOT=" + root.path().string();
    std::string marker = std::string(AppStateService::kAppBundleIdentifierVariable) + "=com.quelm.test.cat";
    // Neither a process without the mark nor an app of another root is ours.
    CatProcess plain({ rootEntry });
    CatProcess elsewhere({ "VYRA_ROOT=/nonexistent/other-root", marker });
    CatProcess app({ rootEntry, marker });
    ASSERT_GT(app.pid, 0);

    auto launched = recorder.changeOf(app.pid);
    ASSERT_TRUE(launched);
    EXPECT_EQ((*launched)[AppStateService::kProcessStateKey], Value(AppStateService::kProcessStateLaunching));
    EXPECT_EQ((*launched)[AppStateService::kProcessDisplayIdentifierKey], Value("com.quelm.test.cat"));
    EXPECT_EQ((*launched)[AppStateService::kProcessIsExtensionKey], Value(0));

    app.end();
    // Skips one change, the launch already seen, to wait for the second.
    auto ended = recorder.changeOf(app.pid, 1);
    ASSERT_TRUE(ended);
    EXPECT_EQ((*ended)[AppStateService::kProcessStateKey], Value(AppStateService::kProcessStateTerminated));
    plain.end();
    elsewhere.end();
    service.endGeneratingProcessChangeNotifications();
    // Both other processes were started before the app, whose launch and end have been seen by
    // now.
    for (const auto& change : *recorder.changes) {
        auto pid = change.find(AppStateService::kProcessIdentifierKey)->second;
        EXPECT_NE(pid, Value(static_cast<int64_t>(plain.pid)));
        EXPECT_NE(pid, Value(static_cast<int64_t>(elsewhere.pid)));
    }
}

// Only does something when started by the test below: injects a change as user 65534.
TEST(AppStateProcessEventsHelper, InjectAsAnotherUser)
{
    const char* root = std::getenv("VYRA_APPSTATE_HELPER_ROOT");
    if (!root)
        GTEST_SKIP() << "helper of the process-change tests";
    // The helper is a fresh process, so it must be pointed at the root of the test that started it
    // before it can reach that test's socket.
    ContainerPaths::setRoot(root);
    // The group goes first: once the user is no longer root, the process may not change its group
    // ids. Setting the real, effective and saved ids leaves none of them at root.
    ASSERT_EQ(::setresgid(65534, 65534, 65534), 0);
    ASSERT_EQ(::setresuid(65534, 65534, 65534), 0);
    auto change = AppStateService::processChange(AppStateService::kProcessStateLaunching, 777001, "com.quelm.x");
    // Sending succeeds even for a stranger; the change is dropped on the receiving side.
    ASSERT_TRUE(AppStateService::injectProcessChange(change).ok());
}

TEST(AppStateProcessEvents, ChangesFromAnotherUserAreIgnored)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a sender of another user needs root to be made (setresuid)";
    vyra::testing::ScopedRoot root;
    ChangeRecorder recorder;
    auto& service = AppStateService::shared();
    service.beginGeneratingProcessChangeNotifications();
    // Let the other user reach the socket, so that its credentials are what refuses it.
    namespace fs = std::filesystem;
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    auto folder = ContainerPaths::resolve(AppStateService::kInjectionDirectory);
    // Climbs from the injection folder to the root, which was handled above. Each folder on the
    // way needs the search permission, or the other user could not resolve the path. The loop
    // relies on the folder lying below the root.
    for (auto path = folder; path != root.path(); path = path.parent_path())
        fs::permissions(
            path, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec, fs::perm_options::replace);
    // Sending to a Unix socket needs write permission on its file. This comes after generating has
    // begun, when the socket is there to be changed.
    for (const auto& entry : fs::directory_iterator(folder))
        fs::permissions(entry.path(), fs::perms::all);

    // The stranger is a process of its own (a helper run of this binary), not a fork of this threaded one.
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    // Limits the child to the one helper test; otherwise it would run this whole suite again.
    std::string filter = "--gtest_filter=AppStateProcessEventsHelper.InjectAsAnotherUser";
    std::string rootVariable = std::string("VYRA_APPSTATE_HELPER_ROOT=") + root.path().string();
    // The arrays point into the strings above, which must stay unchanged until posix_spawn has
    // returned.
    std::vector<char*> argv { exe.data(), filter.data(), nullptr };
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    envp.push_back(rootVariable.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Datagrams are read in order: once this one is seen, the stranger's was read before it.
    ASSERT_TRUE(AppStateService::injectProcessChange(
        AppStateService::processChange(AppStateService::kProcessStateBackground, 777002, "com.quelm.own"))
                    .ok());
    EXPECT_TRUE(recorder.changeOf(777002));
    service.endGeneratingProcessChangeNotifications();
    for (const auto& change : *recorder.changes)
        EXPECT_NE(change.find(AppStateService::kProcessIdentifierKey)->second, Value(777001));
    // The log line shows that the stranger's change did arrive and was refused for its uid. The
    // missing 777001 alone would look the same if nothing had been sent, and a helper that skipped
    // would also exit with 0.
    auto lines = SystemConsoleLog::recentLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("ignored a process change from uid 65534") != std::string::npos;
    }));
}
