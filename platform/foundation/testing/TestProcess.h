#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vyra::testing {

// A real process of this machine for tests (a daemon, the launcher), its standard input, output and error on pipes; it
// is ended (input closed, then SIGKILL if asked) and reaped with the object. Reads wait on the pipes, each
// bounded.
class TestProcess {
public:
    static constexpr int kWaitMilliseconds = 20000;

    TestProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment)
    {
        int input[2];
        int output[2];
        int error[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_adddup2(&actions, error[1], 2);
        std::vector<std::string> strings;
        for (char** e = environ; *e; ++e)
            strings.emplace_back(*e);
        for (const auto& extra : extraEnvironment)
            strings.push_back(extra);
        std::vector<char*> envp;
        for (auto& s : strings)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> copies = arguments;
        std::vector<char*> argv;
        for (auto& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        ::close(error[1]);
        m_input = input[1];
        m_output = output[0];
        m_error = error[0];
    }
    ~TestProcess()
    {
        end();
        if (m_output >= 0)
            ::close(m_output);
        if (m_error >= 0)
            ::close(m_error);
    }
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool write(char byte) { return m_input >= 0 && ::write(m_input, &byte, 1) == 1; }
    // Reads standard output (or error) until what was read holds `text`.
    bool waitForOutput(const std::string& text) { return waitFor(m_output, m_outputText, text); }
    bool waitForError(const std::string& text) { return waitFor(m_error, m_errorText, text); }
    const std::string& outputText() const { return m_outputText; }
    const std::string& errorText() const { return m_errorText; }

    void signal(int number)
    {
        if (m_pid > 0)
            ::kill(m_pid, number);
    }
    // Closes its input and reaps it; its exit status, or -1.
    int end()
    {
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
        if (m_pid <= 0)
            return m_status;
        int status = 0;
        if (::waitpid(m_pid, &status, 0) == m_pid)
            m_status = status;
        m_pid = -1;
        return m_status;
    }

private:
    // Bounded as a whole too: a process that keeps talking without ever saying `text` fails the wait.
    static bool waitFor(int fd, std::string& seen, const std::string& text)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMilliseconds);
        while (seen.find(text) == std::string::npos) {
            auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd poller { fd, POLLIN, 0 };
            if (left.count() <= 0 || ::poll(&poller, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[4096];
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            seen.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_error = -1;
    int m_status = -1;
    std::string m_outputText;
    std::string m_errorText;
};

// The first number a shell command prints (0 when it prints none), as tests compare a figure with what a
// system tool says (`find ... | wc -l`, `du -s`).
inline unsigned long long commandNumber(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    unsigned long long value = 0;
    if (std::fscanf(pipe, "%llu", &value) != 1)
        value = 0;
    ::pclose(pipe);
    return value;
}

}
