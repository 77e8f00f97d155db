/*
 * Checks the script command that puts a picture into the image picker's library. Each test writes
 * a small file under a scoped root, runs the command on it, and looks for a file of the same name
 * in the library folder. The bytes need not be a real image, since the tests look at names and not
 * at contents.
 */
#include "LauncherFixture.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/media/ImagePickerController.h"

#include <gtest/gtest.h>

using namespace vyra;
using namespace vyra::launcher;

// "picker-file PATH" copies a file into the picker library, under its own name.
TEST(PickerCommand, CopiesOneFileIntoThePickerLibrary)
{
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
    vyra::testing::UIDriver driver(&environment);
    vyra::launcher::testing::CommandRunner runner(driver, environment);
    auto file = root.path() / "outside" / "Screenshot.png";
    ASSERT_TRUE(FileUtilities::writeFileAtomically(file, std::string_view("png")).ok());
    // Quoted, so that a blank in the root's path would not split it into two arguments.
    ASSERT_TRUE(runner.run("picker-file \"" + file.string() + "\"").ok());
    EXPECT_TRUE(std::filesystem::exists(ImagePickerController::libraryDirectory() / "Screenshot.png"));
    EXPECT_EQ(runner.printed, "picker file Screenshot.png\n");
    // No path, one path too many, and a path where there is no file.
    for (const char* refused : { "picker-file", "picker-file a b", "picker-file /no/such/file.png" }) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(runner.run(refused).ok());
    }
}

// A relative path is found beside the script, wherever the run starts.
TEST(PickerCommand, ARelativePathStartsFromTheScriptsFolder)
{
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
    vyra::testing::UIDriver driver(&environment);
    vyra::launcher::testing::CommandRunner runner(driver, environment);
    runner.context.scriptFolder = root.path() / "scripts";
    // The path climbs out of this folder with "..", and the file system can follow that only
    // through a folder that exists. It leads from "scripts" to "images" under the same root.
    std::filesystem::create_directories(runner.context.scriptFolder);
    ASSERT_TRUE(
        FileUtilities::writeFileAtomically(root.path() / "images" / "Picked.png", std::string_view("png")).ok());
    ASSERT_TRUE(runner.run("picker-file ../images/Picked.png").ok());
    EXPECT_TRUE(std::filesystem::exists(ImagePickerController::libraryDirectory() / "Picked.png"));
}
