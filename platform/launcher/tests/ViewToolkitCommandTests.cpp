/*
 * Checks the script commands that act on the view toolkit: undo, redo, tilt, rotate and screen.
 * Lines are first parsed and checked without being run, then run through the fixture's runner
 * against a window on a stage. The outcome is read back from the focused text field or from the
 * device, motion and screen state. That state belongs to the process rather than to the fixture,
 * so it is put back after each test.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/launcher/tests/LauncherFixture.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/MotionEffect.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

using namespace vyra;
using namespace vyra::launcher;
using vyra::launcher::testing::CommandRunner;

namespace {

class ViewToolkitCommandTest : public ::testing::Test {
protected:
    // Orientation, tilt and screen model are set through static or shared objects that outlive the
    // fixture, so without this reset a test run later in the same process would start with the
    // values left here.
    void TearDown() override
    {
        Device::currentDevice()->setOrientation(DeviceOrientation::Portrait);
        MotionEffect::setDeviceTilt({ 0, 0 });
        Screen::setMainScreenModel(Screen::Model::Medium);
    }

    // The root and the environment are built before the stage and the driver that work within
    // them, and are destroyed after them.
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
    vyra::launcher::testing::CoverStage stage;
    vyra::testing::UIDriver driver { stage.window, &environment };
    CommandRunner runner { driver, environment };
};

}

TEST_F(ViewToolkitCommandTest, LinesAreCheckedBeforeTheScriptRuns)
{
    // Tilt takes two numbers: 0.5 and -1 pass, 1.5 is out of range, nan is refused although it
    // parses as a number in C++, and a lone 0 lacks the second value.
    struct Case {
        const char* line;
        bool ok;
    } cases[] = {
        { "undo", true },
        { "redo", true },
        { "undo now", false },
        { "tilt 0.5 -1", true },
        { "tilt 1.5 0", false },
        { "tilt nan 0", false },
        { "tilt 0", false },
        { "rotate left", true },
        { "rotate portrait", true },
        { "rotate upside-down", false },
        { "screen tablet", true },
        { "screen untold", true },
        { "screen huge", false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        auto line = ScriptLine::parse(c.line, 1, error);
        ASSERT_TRUE(line) << error;
        EXPECT_EQ(LauncherCommands::check(*line).ok(), c.ok);
    }
    auto usages = LauncherCommands::usages();
    for (const char* name : { "undo", "redo", "tilt", "rotate", "screen" })
        EXPECT_TRUE(usages.count(name)) << name;
}

TEST_F(ViewToolkitCommandTest, UndoAndRedoActOnTheFocusedField)
{
    // Nothing has focus yet, so undo has no field to act on and fails. Once the field is first
    // responder but still untouched, the failure is a different one, told apart by its text.
    EXPECT_FALSE(runner.run("undo").ok());
    auto field = std::make_shared<TextField>(Rect { 20, 500, 200, 31 });
    stage.window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    Status nothing = runner.run("undo");
    ASSERT_FALSE(nothing.ok());
    EXPECT_NE(nothing.error().description().find("nothing to undo"), std::string::npos);
    ASSERT_TRUE(runner.run("type \"secret\"").ok());
    ASSERT_TRUE(runner.run("undo").ok());
    EXPECT_EQ(field->text(), "");
    ASSERT_TRUE(runner.run("redo").ok());
    EXPECT_EQ(field->text(), "secret");
    // The one undone step has already been put back, so a second redo has nothing left.
    EXPECT_FALSE(runner.run("redo").ok());
}

TEST_F(ViewToolkitCommandTest, TiltRotateAndScreenSetTheDevice)
{
    ASSERT_TRUE(runner.run("tilt 0.25 -1").ok());
    // Both values are exact in binary floating point, so comparing for equality is sound here.
    EXPECT_EQ(MotionEffect::deviceTilt(), (Point { 0.25, -1 }));
    ASSERT_TRUE(runner.run("rotate right").ok());
    EXPECT_EQ(Device::currentDevice()->orientation(), DeviceOrientation::LandscapeRight);
    EXPECT_NE(runner.printed.find("the phone is held on its right side"), std::string::npos);
    ASSERT_TRUE(runner.run("screen tablet").ok());
    EXPECT_EQ(Screen::mainScreen().model(), Screen::Model::Tablet);
    EXPECT_EQ(Device::currentDevice()->kind(), DeviceKind::Tablet);
    // Run after the tablet on purpose of the order: the kind becomes unspecified, and the model
    // goes back from Tablet to Medium instead of staying.
    ASSERT_TRUE(runner.run("screen untold").ok());
    EXPECT_EQ(Device::currentDevice()->kind(), DeviceKind::Unspecified);
    EXPECT_EQ(Screen::mainScreen().model(), Screen::Model::Medium);
}
