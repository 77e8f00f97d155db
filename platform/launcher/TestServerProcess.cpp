/*
 * Runs a helper program as a child process with its standard output on a pipe, from launch to
 * reaping. Starting it reads the pipe until the ready line comes, the output closes or the time
 * runs out, and only the first yields an object. From then on a thread owns the pipe's read end
 * and copies lines to standard error, while the object keeps the process id. Ending signals the
 * child, reaps it and then joins the thread, in that order, because the thread stops only when the
 * pipe closes.
 */
#include "platform/launcher/TestServerProcess.h"

#include "platform/foundation/FileDescriptor.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vyra::launcher {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kReadyLine = "ready";
// The last lines a program wrote before it failed, for the message.
constexpr size_t kQuotedLines = 5;

Error failure(std::string text)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorIO, std::move(text));
}

// Rounds down, so less than a millisecond left counts as none. The cap keeps a far deadline such
// as time_point::max() within poll's int; 1 << 30 ms is about 12 days, and callers loop, so
// reaching it only means another turn.
int millisecondsUntil(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 1 << 30));
}

// Waits for the child to end, at most until `deadline`; true when it has, with its status.
bool waitForExit(pid_t pid, Clock::time_point deadline, int& status)
{
    // A process descriptor becomes readable when the process ends, so poll can wait for that with
    // a time limit, which waitpid lacks. The child must not have been reaped yet: until then its
    // id cannot pass to another process.
    FileDescriptor exited(int(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        // Asked before the deadline is looked at, so a child that has already ended is reaped even
        // when no time is left.
        pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid)
            return true;
        if (reaped < 0 && errno != EINTR)
            return true;
        int left = millisecondsUntil(deadline);
        if (left == 0)
            return false;
        if (exited.get() < 0) {
            // No process descriptor (an old kernel): wait without a bound.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
            return true;
        }
        pollfd poll { exited.get(), POLLIN, 0 };
        ::poll(&poll, 1, left);
    }
}

// Answers -1 for an end by signal, the same value the object holds before the end.
int exitStatusOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string describe(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

std::string quoted(const std::vector<std::string>& lines)
{
    if (lines.empty())
        return {};
    std::string text = "; it wrote:";
    // With 7 lines and a limit of 5, first is 2 and the last five are quoted.
    size_t first = lines.size() > kQuotedLines ? lines.size() - kQuotedLines : 0;
    for (size_t i = first; i < lines.size(); ++i)
        text += "\n  " + lines[i];
    return text;
}

// SIGTERM, so the program takes back what it published; SIGKILL when it is still there kEndSeconds later.
int endProgram(const std::string& name, pid_t pid)
{
    int status = 0;
    ::kill(pid, SIGTERM);
    auto deadline = Clock::now()
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(TestServerProcess::kEndSeconds));
    // Reaps the child as well, so its id must not be signalled after this.
    if (waitForExit(pid, deadline, status))
        return status;
    std::cerr << "test-server " << name << ": still running " << TestServerProcess::kEndSeconds
              << " s after SIGTERM; killed\n";
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait needs no deadline; it also keeps the child
    // from staying a zombie.
    waitForExit(pid, Clock::time_point::max(), status);
    return status;
}

// Copies what the program writes after "ready" to standard error until it closes its output.
void forward(const std::string& name, FileDescriptor output, std::string pending)
{
    // Prints whole lines and keeps an unfinished one for the next read; with all set it prints
    // that rest too. From "a\nb" it prints a and keeps b, and the last flush prints b.
    auto flush = [&](bool all) {
        for (size_t end; (end = pending.find('\n')) != std::string::npos || (all && !pending.empty());) {
            if (end == std::string::npos)
                end = pending.size();
            std::cerr << "test-server " << name << ": " << pending.substr(0, end) << "\n";
            pending.erase(0, std::min(end + 1, pending.size()));
        }
    };
    // Text that arrived in the same read as "ready" is already in pending and must not wait for
    // more output.
    flush(false);
    char buffer[4096];
    for (;;) {
        ssize_t read = ::read(output.get(), buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        pending.append(buffer, size_t(read));
        flush(false);
    }
    flush(true);
}

}

// Loops over the pipe, cutting it into lines, until one is exactly "ready". Each failure after the
// spawn reaps the child before answering, so no process is left behind.
Result<std::shared_ptr<TestServerProcess>> TestServerProcess::start(const std::string& name, const fs::path& executable,
    const fs::path& root, const fs::path& fixture, double readySeconds)
{
    // Tested up front for a clear message: some failures to execute would otherwise show only as a
    // child that ended early.
    if (::access(executable.c_str(), X_OK) != 0)
        return failure("test server " + name + ": cannot run " + executable.string() + ": " + std::strerror(errno));
    int pipe[2];
    // Close-on-exec keeps both ends out of other programs; the copy dup2 makes as the child's
    // standard output does not carry that flag.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return failure(std::string("test server ") + name + ": no pipe: " + std::strerror(errno));
    FileDescriptor output(pipe[0]);
    FileDescriptor childOutput(pipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childOutput.get(), STDOUT_FILENO);
    // The program answers SIGTERM however this process treats it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, termination;
    sigemptyset(&none);
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    // A blocked or ignored signal stays so across exec, hence the empty mask and the default
    // action for SIGTERM.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &termination);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The argument pointers lead into these strings, so words must stay unchanged until the spawn.
    std::vector<std::string> words { executable.string(), "--root", root.string(), "--fixture", fixture.string() };
    std::vector<char*> arguments;
    for (auto& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, executable.c_str(), &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's write end has to go, or the read below would never see the end of the output
    // after the child ends.
    childOutput = FileDescriptor();
    // posix_spawn returns its error number, so the message uses that and not errno.
    if (spawned != 0)
        return failure("test server " + name + ": cannot start " + executable.string() + ": " + std::strerror(spawned));

    auto deadline
        = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(readySeconds));
    std::vector<std::string> lines;
    std::string pending;
    auto giveUp = [&](const std::string& why) {
        endProgram(name, pid);
        return failure("test server " + name + " " + why + quoted(lines));
    };
    for (;;) {
        // One read may bring several lines or part of one. From "loading\nready\nmore", loading is
        // kept for error messages and more goes to the forwarding thread.
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            auto line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == kReadyLine)
                return std::shared_ptr<TestServerProcess>(
                    new TestServerProcess(name, pid, output.release(), std::move(pending)));
            lines.push_back(std::move(line));
        }
        int left = millisecondsUntil(deadline);
        pollfd poll { output.get(), POLLIN, 0 };
        int ready = left == 0 ? 0 : ::poll(&poll, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", readySeconds);
            return giveUp(std::string("did not write \"ready\" within ") + seconds + " s");
        }
        char buffer[4096];
        ssize_t read = ::read(output.get(), buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        if (read > 0) {
            pending.append(buffer, size_t(read));
            continue;
        }
        // Its output closed: the program ended (or is ending) before it was ready.
        if (!pending.empty())
            lines.push_back(pending);
        int status = 0;
        waitForExit(pid, Clock::time_point::max(), status);
        return failure("test server " + name + " ended before it was ready (" + describe(status) + ")" + quoted(lines));
    }
}

// The thread gets its own name, descriptor and pending text, so it shares nothing with the object.
TestServerProcess::TestServerProcess(std::string name, pid_t pid, int output, std::string pending)
    : m_name(std::move(name))
    , m_pid(pid)
{
    m_forwarder = std::thread(forward, m_name, FileDescriptor(output), std::move(pending));
}

// Destroying a std::thread that is still joinable terminates the process, so the join in end() has
// to come first.
TestServerProcess::~TestServerProcess()
{
    end();
}

void TestServerProcess::end()
{
    if (m_ended)
        return;
    // Makes later calls, the destructor's included, do nothing: the id is free for reuse once the
    // child is reaped.
    m_ended = true;
    int status = endProgram(m_name, m_pid);
    m_exitStatus = exitStatusOf(status);
    if (m_exitStatus != 0)
        std::cerr << "test-server " << m_name << ": ended with " << describe(status) << "\n";
    // Its output closes with it (unless a process it started holds it open: then that one's end closes it).
    if (m_forwarder.joinable())
        m_forwarder.join();
}

}
