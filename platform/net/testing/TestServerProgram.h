#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vyra::testing {

// The frame of a test-only server program as the launcher's "test-server" starts it ("PROGRAM --root ROOT
// --fixture FIXTURE"): it reads the arguments (a usage error exits 2), holds SIGTERM and SIGINT for waiting,
// sets the root and runs `serve`. Serve makes its servers from the fixture and publishes them under the root,
// then calls `ready`, which prints "ready" and returns once SIGTERM (or SIGINT) comes; when serve returns, its
// servers end and take their publications back. An error text from serve is printed and exits 1; else 0.
//
//   return runTestServerProgram(argc, argv, "portal-test-server", [](auto& root, auto& fixture, auto& ready) {
//       MyServer server(fixture); server.publish(root); ready(); return std::nullopt; });
using TestServerServe = std::function<std::optional<std::string>(
    const std::string& root, const std::string& fixture, const std::function<void()>& ready)>;
int runTestServerProgram(int argc, char** argv, const std::string& name, const TestServerServe& serve);

}
