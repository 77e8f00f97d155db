/*
 * Checks what the inspector reports about a child process, about the test process itself and about
 * pids that name nothing. The child is driven through pipes: it signals once its name is set,
 * lives until its pipe is closed, and can then be kept as an unreaped zombie. That fixed order
 * lets the test ask about each stage without sleeping or racing the child.
 */
#include "platform/system/ProcessInspector.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vyra;

namespace {

// A child that names itself, says so, and waits on a pipe until the test closes it, so its state is known at
// each step.
struct ChildProcess {
    pid_t pid = -1;
    int release = -1;

    explicit ChildProcess(const char* name)
    {
        int hold[2];
        int ready[2];
        if (::pipe(hold) != 0 || ::pipe(ready) != 0)
            return;
        pid = ::fork();
        // The child drops its own copy of the hold pipe's write end; with that copy open it would
        // never see end of file when the parent closes the other.
        if (pid == 0) {
            ::close(hold[1]);
            ::close(ready[0]);
            ::prctl(PR_SET_NAME, name);
            char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            // An interrupted read repeats the wait; end of file gives 0 and leads to _exit, which
            // skips the exit handlers inherited from the test program.
            while (::read(hold[0], &byte, 1) < 0) { }
            ::_exit(0);
        }
        ::close(hold[0]);
        ::close(ready[1]);
        char byte;
        while (::read(ready[0], &byte, 1) < 0) { }
        ::close(ready[0]);
        release = hold[1];
    }
    ~ChildProcess()
    {
        // The pipe is closed before the wait: the other way round, waitpid would block for good on
        // a child still reading.
        if (release >= 0)
            ::close(release);
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }
    // Lets it exit, without reaping it.
    void letExit()
    {
        ::close(release);
        release = -1;
        // WNOWAIT waits for the exit but leaves the zombie in place for a later reap().
        siginfo_t info {};
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    }
    void reap()
    {
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

}

TEST(ProcessInspector, NamesAndLivenessOfAChildThroughItsLife)
{
    // The name's 14 characters fit the kernel's limit of 15, so it comes back whole.
    ChildProcess child("InspectedChild");
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(ProcessInspector::processName(child.pid), std::optional<std::string>("InspectedChild"));
    EXPECT_TRUE(ProcessInspector::isAlive(child.pid));

    child.letExit();
    // Exited, not yet reaped: no longer alive.
    EXPECT_FALSE(ProcessInspector::isAlive(child.pid));
    // reap() sets pid to -1, so the number is kept for the questions that follow.
    pid_t gone = child.pid;
    child.reap();
    EXPECT_FALSE(ProcessInspector::isAlive(gone));
    EXPECT_EQ(ProcessInspector::processName(gone), std::nullopt);
}

TEST(ProcessInspector, OwnProcessAndPidsThatNameNoProcess)
{
    ::prctl(PR_SET_NAME, "InspectorSelf");
    EXPECT_EQ(ProcessInspector::processName(::getpid()), std::optional<std::string>("InspectorSelf"));
    EXPECT_TRUE(ProcessInspector::isAlive(::getpid()));
    // In calls such as kill, 0 and negative values stand for groups of processes, not for one, so
    // they must not be reported as alive.
    for (pid_t pid : { 0, -1, -42 }) {
        SCOPED_TRACE(pid);
        EXPECT_EQ(ProcessInspector::processName(pid), std::nullopt);
        EXPECT_FALSE(ProcessInspector::isAlive(pid));
    }
}

TEST(ProcessInspector, RecordOfThisProcess)
{
    auto record = ProcessInspector::processRecord(::getpid());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->parentPid, ::getppid());
    EXPECT_EQ(record->effectiveUid, ::geteuid());
    EXPECT_EQ(record->is64Bit, sizeof(void*) == 8);
    EXPECT_GT(record->startSeconds, 0);
    EXPECT_FALSE(ProcessInspector::processRecord(0));
    EXPECT_FALSE(ProcessInspector::dirtyFlags(::getpid()));
}

TEST(ProcessInspector, MemoryAndTheLinkersRecord)
{
    static const char text[] = "read me back";
    char copy[sizeof text] = {};
    EXPECT_EQ(
        ProcessInspector::readMemory(::getpid(), reinterpret_cast<uintptr_t>(text), copy, sizeof copy), sizeof copy);
    EXPECT_STREQ(copy, text);
    EXPECT_EQ(ProcessInspector::readMemory(::getpid(), 0x10, copy, sizeof copy), 0u);
    auto linker = ProcessInspector::linkerInformation(::getpid());
    ASSERT_TRUE(linker);
    EXPECT_EQ(linker->format, 1);
    uint32_t version = 0;
    ASSERT_EQ(ProcessInspector::readMemory(::getpid(), linker->address, &version, sizeof version), sizeof version);
    EXPECT_GE(version, 1u);
    EXPECT_LE(version, 4u) << "a record of a linker that carries no error message";
}
