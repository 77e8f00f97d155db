#include "platform/launcher/LauncherCommands.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;
using namespace vyra::launcher;

// What another process draws arrives in real time: the line passes once the text shows, and fails when it never
// does within its real time, the script's clock moving meanwhile.
TEST(WaitForCommand, PassesOnceTheTextShowsAndFailsAfterItsTime)
{
    vyra::testing::TaskEnvironment environment;
    auto window = std::make_shared<Window>(Rect(0, 0, 375, 667));
    window->setRootViewController(std::make_shared<ViewController>());
    window->makeKeyAndVisible();
    auto label = std::make_shared<Label>(Rect(20, 100, 300, 40));
    window->rootViewController()->view()->addSubview(label);
    vyra::testing::UIDriver driver(window, &environment);
    ScriptContext context { driver, environment, [](const std::string&) {}, [] { return Status::success(); }, {} };
    const auto* waitFor = LauncherCommands::find("wait-for");
    ASSERT_NE(waitFor, nullptr);
    auto run = [&](const char* text) {
        std::string error;
        auto line = ScriptLine::parse(text, 1, error);
        EXPECT_TRUE(line) << error;
        return (*waitFor)(context, *line);
    };
    // Shown once the clock has moved (as a frame that arrives later would be).
    TaskQueues::main()->asyncAfter(0.2, [label] { label->setText("Set up 00:11"); });
    double before = environment.now();
    EXPECT_TRUE(run("wait-for \"Set up 00:11\"").ok());
    EXPECT_GT(environment.now(), before);
    EXPECT_FALSE(run("wait-for \"Nowhere\" 50ms").ok());
}
