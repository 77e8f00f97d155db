/*
 * Checks the line that sums up a run: how much simulated time has passed and how many frames the
 * camera filmed. The test films for a while with a simulated watch as the source, ends the
 * session, lets more time pass, and compares the printed sentence with its own count.
 */
#include "platform/launcher/LauncherCommands.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureDeviceInput.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/SimulatedWatchFrameSource.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

#include <string>

using namespace vyra;
using vyra::launcher::LauncherCommands;
using vyra::launcher::ScriptContext;
using vyra::launcher::ScriptLine;

namespace {

class SummaryCommandTest : public ::testing::Test {
protected:
    Status run(const std::string& text)
    {
        std::string error;
        auto line = ScriptLine::parse(text, 1, error);
        EXPECT_TRUE(line) << error;
        const auto* handler = LauncherCommands::find("summary");
        EXPECT_NE(handler, nullptr);
        if (!line || !handler)
            return Error::withDescription(kPlatformErrorDomain, kErrorNotFound, "no command");
        // Output replaces what was there, so the member holds the last text printed.
        ScriptContext context { driver, environment, [this](const std::string& text) { printed = text; },
            [] { return Status::success(); }, {} };
        return (*handler)(context, *line);
    }

    vyra::testing::TaskEnvironment environment;
    vyra::testing::UIDriver driver { &environment };
    std::string printed;
};

TEST_F(SummaryCommandTest, PrintsTheSimulatedTimeAndTheFramesFilmedBySessionsThatHaveEnded)
{
    // The total belongs to the process and may include earlier tests, so the expected figure is
    // built on its value from before.
    const uint64_t before = CaptureSession::totalFilmedFrameCount();
    auto device = CaptureDevice::create(CaptureDevice::Position::Back, std::make_shared<SimulatedWatchFrameSource>());
    int filmed = 0;
    {
        auto session = CaptureSession::create();
        session->addInput(*CaptureDeviceInput::deviceInputWithDevice(device));
        session->startRunning();
        environment.advance(1.25);
        session->stopRunning();
        // Lets work left over from stopping finish before the count is read. The session then goes
        // out of scope, so it has ended when the summary runs.
        environment.runUntilIdle();
        filmed = session->filmedFrameCount();
    }
    // With no frames filmed, the sum below would match even if the session were never counted.
    ASSERT_GT(filmed, 0);
    // Time without a camera: it raises the total to 1.25 + 1.25 = 2.5 s but adds no frames.
    environment.advance(1.25);

    ASSERT_TRUE(run("summary").ok());
    EXPECT_EQ(
        printed, "took 2.5 s of simulated time; the camera filmed " + std::to_string(before + filmed) + " frames");
    EXPECT_FALSE(run("summary now").ok());
}

}
