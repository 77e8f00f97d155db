/*
 * Sets the phone's carrier through the "carrier" script command and reads it back with
 * CarrierInfo. The lines run in order against one root, and their messages gather in one list that
 * is compared at the end.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/system/CarrierInfo.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;
using vyra::launcher::LauncherCommands;
using vyra::launcher::ScriptContext;
using vyra::launcher::ScriptLine;

TEST(CarrierCommand, SetsAndClearsTheCarrierOfTheRoot)
{
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
    vyra::testing::UIDriver driver { &environment };
    std::vector<std::string> printed;
    auto run = [&](const std::string& text) {
        std::string error;
        auto line = ScriptLine::parse(text, 1, error);
        EXPECT_TRUE(line) << error;
        ScriptContext context { driver, environment, [&](const std::string& out) { printed.push_back(out); },
            [] { return Status::success(); }, {} };
        // An unparsed line has already failed the test above, so the success returned here only
        // avoids dereferencing it.
        return line ? (*LauncherCommands::find("carrier"))(context, *line) : Status::success();
    };
    ASSERT_TRUE(run("carrier \"Kestrel Mobile\"").ok());
    EXPECT_EQ(CarrierInfo::carrierName(), std::optional<std::string>("Kestrel Mobile"));
    // An empty quoted name is still an argument and clears the carrier, whereas "carrier" alone is
    // refused.
    ASSERT_TRUE(run("carrier \"\"").ok());
    EXPECT_EQ(CarrierInfo::carrierName(), std::nullopt);
    EXPECT_FALSE(run("carrier").ok());
    // Comparing the whole list also shows that the refused line printed nothing.
    EXPECT_EQ(
        printed, (std::vector<std::string> { "the phone's carrier is Kestrel Mobile", "the phone has no carrier" }));
}
