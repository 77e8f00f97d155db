#include "LauncherFixture.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/media/ImagePickerController.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;
using namespace vyra::launcher;

// "picker-file PATH" copies a file into the picker library, under its own name.
TEST(PickerCommand, CopiesOneFileIntoThePickerLibrary)
{
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
    vyra::testing::UIDriver driver(&environment);
    std::vector<std::string> printed;
    ScriptContext context { driver, environment, [&](const std::string& text) { printed.push_back(text); },
        [] { return Status::success(); }, {} };
    auto run = [&](const std::string& text) { return vyra::launcher::testing::runScriptLine(context, text); };
    auto file = root.path() / "outside" / "Screenshot.png";
    ASSERT_TRUE(FileUtilities::writeFileAtomically(file, std::string_view("png")).ok());
    ASSERT_TRUE(run("picker-file \"" + file.string() + "\"").ok());
    EXPECT_TRUE(std::filesystem::exists(ImagePickerController::libraryDirectory() / "Screenshot.png"));
    EXPECT_EQ(printed, (std::vector<std::string> { "picker file Screenshot.png" }));
    for (const char* refused : { "picker-file", "picker-file a b", "picker-file /no/such/file.png" }) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(run(refused).ok());
    }
}
