// Tests: the launcher's own test server program, run by "test-server launcher-probe FIXTURE" as any test server
// is (EXECUTABLE --root ROOT --fixture FIXTURE). Its fixture has one line per instruction:
//   host NAME          a host name it serves (its certificate holds it, the resolve file sends it here)
//   reply PATH TEXT    GET PATH answers 200 with TEXT
//   say TEXT           a line written before "ready"
//   hang               never says "ready"
//   exit STATUS        ends with STATUS instead of saying "ready"
// It publishes under ROOT, writes "ready" and serves until SIGTERM, then takes its publication back and ends
// with status 0.
#include "platform/net/testing/HttpsTestServer.h"

#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using vyra::testing::HttpsTestServer;

int main(int argc, char** argv)
{
    std::string root, fixture;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--root")
            root = argv[i + 1];
        else if (option == "--fixture")
            fixture = argv[i + 1];
    }
    std::ifstream file(fixture);
    if (root.empty() || !file) {
        std::cerr << "usage: LauncherProbeServer --root ROOT --fixture FIXTURE\n";
        return 2;
    }
    // Held for sigwait, in every thread the server starts.
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, nullptr);

    std::vector<std::string> hosts;
    std::vector<std::pair<std::string, std::string>> replies;
    bool hang = false;
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string instruction, argument;
        words >> instruction >> argument;
        std::string rest;
        std::getline(words >> std::ws, rest);
        if (instruction == "host")
            hosts.push_back(argument);
        else if (instruction == "reply")
            replies.emplace_back(argument, rest);
        else if (instruction == "say")
            std::cout << argument << (rest.empty() ? "" : " " + rest) << std::endl;
        else if (instruction == "hang")
            hang = true;
        else if (instruction == "exit")
            return std::stoi(argument);
    }
    HttpsTestServer server(hosts);
    for (auto& reply : replies) {
        server.on("GET", reply.first, [text = reply.second](const HttpsTestServer::Request&) {
            return HttpsTestServer::Reply(200, "text/plain", text);
        });
    }
    server.publish(root);
    if (!hang)
        std::cout << "ready" << std::endl;
    int signal = 0;
    sigwait(&terminate, &signal);
    return 0;
}
