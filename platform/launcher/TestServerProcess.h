#pragma once

#include "platform/foundation/Result.h"

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>

namespace vyra::launcher {

// A test-only server program run beside a script's program, for the script command "test-server". It is
// started without a shell as "EXECUTABLE --root ROOT --fixture FIXTURE"; it publishes its servers under the root
// (their authority in the anchors folder, their host names in the resolve file), then writes the line "ready" to
// its standard output. start() answers once that line has come, or an error when the program ends or the time
// runs out first (real time: the server runs on its own clock; a program too late is ended as below). The
// object's end sends SIGTERM to the program and waits for it, so that it takes back what it published.
//
//   auto server = TestServerProcess::start("signin", executable, ContainerPaths::root(), fixture);
//   if (!server) return server.error();
class TestServerProcess {
public:
    static constexpr double kDefaultReadySeconds = 30;
    // How long the end waits for the program after SIGTERM before it kills it.
    static constexpr double kEndSeconds = 10;

    static Result<std::shared_ptr<TestServerProcess>> start(const std::string& name,
        const std::filesystem::path& executable, const std::filesystem::path& root,
        const std::filesystem::path& fixture, double readySeconds = kDefaultReadySeconds);
    ~TestServerProcess();
    TestServerProcess(const TestServerProcess&) = delete;
    TestServerProcess& operator=(const TestServerProcess&) = delete;

    const std::string& name() const { return m_name; }
    pid_t pid() const { return m_pid; }
    // The program's exit status once it ended (-1 before, or when a signal ended it).
    int exitStatus() const { return m_exitStatus; }
    // Sends SIGTERM and waits for the program (kills it after kEndSeconds); the destructor does it too.
    void end();

private:
    TestServerProcess(std::string name, pid_t pid, int output, std::string pending);

    std::string m_name;
    pid_t m_pid = -1;
    int m_exitStatus = -1;
    bool m_ended = false;
    // What the program writes after "ready" goes on to the launcher's standard error.
    std::thread m_forwarder;
};

}
