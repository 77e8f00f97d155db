#include "platform/foundation/ContainerPaths.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/media/CaptureDevice.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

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
    ASSERT_TRUE(run("camera watch").ok());
    ASSERT_TRUE(run("camera pose scale=1.5 tilt=10").ok());
    // Once taken for poses and frame rates, these fed the camera model infinities and NaNs.
    for (const char* text : { "camera pose scale=nan", "camera pose tilt=inf", "camera pose noise=-inf",
             "camera pose x=1e999", "camera file frames.yuv 64x48 nan", "camera file frames.yuv 64x48 inf" }) {
        SCOPED_TRACE(text);
        Status status = run(text);
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.error().description().find("is not a") != std::string::npos) << status.error();
    }
    CaptureDevice::resetDefaultVideoDevice();
}
