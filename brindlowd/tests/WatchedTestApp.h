#pragma once

// The hang monitor's roads start the same two processes: the daemon as `./run brindlowd` starts it and the
// test app beside it, and wait until the daemon watches the app's run loop. VYRA_PHONE names the launcher.
#include "platform/foundation/testing/TestProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

struct WatchedTestApp {
    std::unique_ptr<vyra::testing::TestProcess> daemon;
    std::unique_ptr<vyra::testing::TestProcess> app;
    std::string pid;
};

inline ::testing::AssertionResult startWatchedTestApp(const std::string& root, WatchedTestApp& started)
{
    using vyra::testing::TestProcess;
    started.daemon = std::make_unique<TestProcess>(
        std::vector<std::string> { VYRA_PHONE, "run", "brindlowd", "--root", root }, std::vector<std::string> {});
    if (!started.daemon->waitForError("Waiting for new clients"))
        return ::testing::AssertionFailure() << started.daemon->errorText();
    started.app = std::make_unique<TestProcess>(
        std::vector<std::string> { VYRA_PHONE, "run", "BrindlowTestApp", "--root", root }, std::vector<std::string> {});
    if (!started.app->waitForOutput("BrindlowTestApp: checked in"))
        return ::testing::AssertionFailure() << "the test app did not check in";
    started.pid = std::to_string(started.app->pid());
    if (!started.daemon->waitForError(
            "Launch complete now watching runloop in slot 0 | " + started.pid + " / BrindlowTestApp"))
        return ::testing::AssertionFailure() << started.daemon->errorText();
    return ::testing::AssertionSuccess();
}
