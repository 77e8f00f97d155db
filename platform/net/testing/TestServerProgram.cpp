/*
 * Runs a test server as a program of its own: it checks the arguments, blocks the ending signals,
 * sets the container root and hands control to the caller's function, whose result decides the
 * exit status.
 */
#include "platform/net/testing/TestServerProgram.h"

#include "platform/foundation/ContainerPaths.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <pthread.h>

namespace vyra::testing {

int runTestServerProgram(int argc, char** argv, const std::string& name, const TestServerServe& serve)
{
    std::string root, fixture;
    // Five means the program name and two pairs, in either order. A repeated option passes this
    // count but leaves the other value empty, which is refused below.
    bool understood = argc == 5;
    for (int i = 1; understood && i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--root") == 0)
            root = argv[i + 1];
        else if (std::strcmp(argv[i], "--fixture") == 0)
            fixture = argv[i + 1];
        else
            understood = false;
    }
    if (!understood || root.empty() || fixture.empty()) {
        std::cerr << "usage: " << name << " --root ROOT --fixture FIXTURE" << std::endl;
        return 2;
    }
    // Held before any server thread starts, so the signals reach only the wait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ContainerPaths::setRoot(root);
    auto ready = [&signals] {
        // endl flushes, so a parent reading a pipe sees the word before the wait begins.
        std::cout << "ready" << std::endl;
        int received = 0;
        sigwait(&signals, &received);
    };
    if (auto error = serve(root, fixture, ready)) {
        std::cerr << name << ": " << *error << std::endl;
        return 1;
    }
    return 0;
}

}
