// The sign-in service for scripts: `signin-test-server --root ROOT --fixture FIXTURE` serves the fixture's realms,
// points the root's deployment values at itself, publishes its hosts and trust under the root for other
// processes, prints "ready" and serves until SIGTERM; then its server ends (its publications go) and it exits 0.
#include "SigninTestServer.h"

#include "platform/foundation/ContainerPaths.h"

#include <csignal>
#include <cstring>
#include <iostream>

namespace {

// Other processes on the root reach the server through the resolve file and the anchors folder.
void publish(SigninTestServer& server, const std::string& root)
{
#if SIGNIN_TEST_SERVER_PUBLISH
    server.https().publish(root);
#else
    (void)server;
    (void)root;
#endif
}

int usage()
{
    std::cerr << "usage: signin-test-server --root ROOT --fixture FIXTURE" << std::endl;
    return 2;
}

}

int main(int argc, char** argv)
{
    std::string root, fixturePath;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--root") == 0)
            root = argv[i + 1];
        else if (std::strcmp(argv[i], "--fixture") == 0)
            fixturePath = argv[i + 1];
        else
            return usage();
    }
    if (root.empty() || fixturePath.empty() || argc != 5)
        return usage();

    // SIGTERM is taken by sigwait below, never by the default action.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    vyra::ContainerPaths::setRoot(root);
    std::string error;
    auto fixture = SigninTestServer::Fixture::readFile(fixturePath, &error);
    if (!fixture) {
        std::cerr << "signin-test-server: " << error << std::endl;
        return 1;
    }
    {
        SigninTestServer server(*fixture);
        server.applyDeploymentOverrides();
        publish(server, root);
        std::cout << "ready" << std::endl;
        int received = 0;
        sigwait(&signals, &received);
    }
    return 0;
}
