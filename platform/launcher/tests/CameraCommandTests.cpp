/*
 * Drives the "camera" script command and checks its effect on the default video device and on the
 * files it records. Each test builds its own root, environment, driver and script context, and a
 * local run() parses a line and calls the command with that context. The order of lines matters
 * within a test, because one line chooses the camera that later lines pose, film or replace. The
 * default device is reached through static calls, so each test ends by resetting it for those that
 * follow.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/media/CaptureDevice.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vyra;
using namespace vyra::launcher;

TEST(CameraCommand, NumbersMustBeFinite)
{
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
    vyra::testing::UIDriver driver(&environment);
    ScriptContext context { driver, environment, [](const std::string&) {}, [] { return Status::success(); }, {} };
    const auto* camera = LauncherCommands::find("camera");
    ASSERT_NE(camera, nullptr);
    auto run = [&](const char* text) {
        std::string error;
        auto line = ScriptLine::parse(text, 1, error);
        EXPECT_TRUE(line) << error;
        return (*camera)(context, *line);
    };
    // Valid lines go first, so the refusals below come down to the numbers and not to a missing
    // camera or an unknown pose key.
    ASSERT_TRUE(run("camera watch").ok());
    ASSERT_TRUE(run("camera pose scale=1.5 tilt=10").ok());
    // Once taken for poses and frame rates, these fed the camera model infinities and NaNs.
    for (const char* text : { "camera pose scale=nan", "camera pose tilt=inf", "camera pose noise=-inf",
             "camera pose x=1e999", "camera file frames.yuv 64x48 nan", "camera file frames.yuv 64x48 inf" }) {
        // "1e999" has no letters to give it away, but it is beyond the largest double, about
        // 1.8e308, and so must be refused like a written infinity.
        SCOPED_TRACE(text);
        Status status = run(text);
        ASSERT_FALSE(status.ok());
        // The message is checked as well as the failure: no frames.yuv is made here, so the
        // "camera file" lines could also fail for want of the file.
        EXPECT_TRUE(status.error().description().find("is not a") != std::string::npos) << status.error();
    }
    CaptureDevice::resetDefaultVideoDevice();
}

// "camera record" films what the camera sees into a file that "camera file" plays back in its place.
TEST(CameraCommand, ARecordingOfTheCameraPlaysBackAsTheCamera)
{
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
    vyra::testing::UIDriver driver(&environment);
    std::vector<std::string> printed;
    ScriptContext context { driver, environment, [&](const std::string& text) { printed.push_back(text); },
        [] { return Status::success(); }, {} };
    const auto* camera = LauncherCommands::find("camera");
    ASSERT_NE(camera, nullptr);
    auto run = [&](const std::string& text) {
        std::string error;
        auto line = ScriptLine::parse(text, 1, error);
        EXPECT_TRUE(line) << error;
        return (*camera)(context, *line);
    };
    // The path is absolute, so the context needs no screens folder.
    auto path = (root.path() / "takes" / "road.y4m").string();
    // No folder is made on the way.
    Status missing = run("camera record " + path + " 100ms 64x48");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().description().find("does not exist"), std::string::npos) << missing.error();
    EXPECT_FALSE(std::filesystem::exists(root.path() / "takes"));
    // The same line that was just refused now passes, so the missing folder was the only thing
    // wrong with it.
    std::filesystem::create_directories(root.path() / "takes");
    ASSERT_TRUE(run("camera record " + path + " 100ms 64x48").ok());
    // Three frames in 100 ms match a rate of 30 a second: 0.1 * 30 = 3.
    EXPECT_EQ(printed.back(), "recorded 3 frames into " + path);
    ASSERT_TRUE(run("camera file " + path).ok());
    auto device = CaptureDevice::defaultDeviceWithMediaType(CaptureDevice::kMediaTypeVideo);
    ASSERT_TRUE(device);
    // A size of 1920x1080 is asked for and 64x48 comes back, the size of the recording. That shows
    // the device now plays the file.
    EXPECT_EQ(device->frameSource()->frameSizeForRequestedSize(1920, 1080), std::make_pair(64, 48));

    struct Case {
        const char* name;
        std::string text;
    };
    // The rows each spoil one part of a line like the one accepted above: the duration is missing
    // or zero, the width 63 is odd, or the size is not a number pair.
    const Case refused[] = {
        { "no duration", "camera record " + path },
        { "a duration of nothing", "camera record " + path + " 0s" },
        { "an odd size", "camera record " + path + " 1s 63x48" },
        { "a size that is no size", "camera record " + path + " 1s big" },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(run(c.text).ok());
    }
    ASSERT_TRUE(run("camera none").ok());
    EXPECT_FALSE(run("camera record " + path + " 1s").ok());
    CaptureDevice::resetDefaultVideoDevice();
}

// A relative recording goes into the screens folder, whatever the current folder is, and plays back from there.
TEST(CameraCommand, ARelativeRecordingGoesIntoTheScreensFolder)
{
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
    vyra::testing::UIDriver driver(&environment);
    auto screens = root.path() / "screens";
    std::filesystem::create_directories(screens);
    std::vector<std::string> printed;
    auto print = [&](const std::string& text) { printed.push_back(text); };
    // The two contexts differ only in the last member, the screens folder. The second leaves it
    // out, which makes it an empty path.
    ScriptContext withScreens { driver, environment, print, [] { return Status::success(); }, {}, screens };
    ScriptContext withoutScreens { driver, environment, print, [] { return Status::success(); }, {} };
    const auto* camera = LauncherCommands::find("camera");
    ASSERT_NE(camera, nullptr);
    auto run = [&](ScriptContext& context, const std::string& text) {
        std::string error;
        auto line = ScriptLine::parse(text, 1, error);
        EXPECT_TRUE(line) << error;
        return (*camera)(context, *line);
    };
    ASSERT_TRUE(run(withScreens, "camera watch").ok());
    ASSERT_TRUE(run(withScreens, "camera record road.y4m 100ms 64x48").ok());
    EXPECT_TRUE(std::filesystem::exists(screens / "road.y4m"));
    // The name must not be resolved against the process's current folder, where a plain file open
    // would have put it.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "road.y4m"));
    EXPECT_FALSE(run(withScreens, "camera record takes/road.y4m 100ms 64x48").ok()) << "no folder made on the way";
    // The same line passed with a screens folder; without one a relative name has nowhere to go
    // and is refused.
    EXPECT_FALSE(run(withoutScreens, "camera record road.y4m 100ms 64x48").ok());
    ASSERT_TRUE(run(withScreens, "camera file road.y4m").ok());
    // The message repeats the name as it was typed, not the full path below the screens folder.
    EXPECT_EQ(printed.back(), "the camera plays road.y4m");
    CaptureDevice::resetDefaultVideoDevice();
}
