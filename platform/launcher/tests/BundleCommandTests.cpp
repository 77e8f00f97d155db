/*
 * Runs the "install-bundle" script command against a made-up build folder and checks what lands
 * under a temporary container root. The fixture lays out a bundle, an app extension and a record
 * file for each, then run() parses one script line and hands it to the command together with the
 * records' folder. The tests look only at the outcome: the files below the resolved device paths,
 * the printed message and the error codes. Each test gets a fresh fixture, so nothing installed by
 * one is there for the next.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/runtime/ExtensionRuntime.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/SettingsBundleLoader.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vyra;
using vyra::launcher::LauncherCommands;
using vyra::launcher::ScriptContext;
using vyra::launcher::ScriptLine;

namespace {

namespace fs = std::filesystem;

// A build folder with one built bundle ("Sample.bundle" holding one file) described as the build describes it.
class InstallBundleCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The build folder is a sibling of the root, not a child: a root /tmp/abc gives
        // /tmp/abc-build. Inside the root it would break the refusal test, which expects the root
        // to stay empty.
        m_build = root.path().parent_path() / (root.path().filename().string() + "-build");
        fs::create_directories(m_build / "bundles/Sample.bundle");
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // command reads it.
        std::ofstream(m_build / "bundles/Sample.bundle/Info.plist") << "new";
        fs::create_directories(m_build / "built-bundles");
        // The record's name is the name given to the command plus ".bundle-build": "Sample" has
        // Sample.bundle-build, and "Sample.extension" below has Sample.extension.bundle-build. Its
        // one line holds the full path of the built folder.
        std::ofstream(m_build / "built-bundles/Sample.bundle-build")
            << "bundle=" << (m_build / "bundles/Sample.bundle").string() << "\n";
        fs::create_directories(m_build / "extensions/Sample.extension");
        std::ofstream(m_build / "extensions/Sample.extension/Info.plist") << "extension";
        std::ofstream(m_build / "built-bundles/Sample.extension.bundle-build")
            << "bundle=" << (m_build / "extensions/Sample.extension").string() << "\n";
    }
    void TearDown() override { fs::remove_all(m_build); }

    Status run(const std::string& text)
    {
        std::string error;
        auto line = ScriptLine::parse(text, 1, error);
        EXPECT_TRUE(line) << error;
        const auto* handler = LauncherCommands::find("install-bundle");
        EXPECT_NE(handler, nullptr);
        // The EXPECT lines above record a failure but do not stop the function, so this check
        // keeps a null line or handler from being dereferenced.
        if (!line || !handler)
            return Error::withDescription(kPlatformErrorDomain, kErrorNotFound, "no command");
        // The lambda's parameter hides the member of the same name, hence "this->printed". It
        // assigns, so only the last message of a run is kept.
        ScriptContext context { driver, environment, [this](const std::string& printed) { this->printed = printed; },
            [] { return Status::success(); }, m_build / "built-bundles" };
        return (*handler)(context, *line);
    }

    // The driver's initializer takes the address of the environment, so the environment has to be
    // declared before it.
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    vyra::testing::UIDriver driver { &environment };
    std::string printed;

private:
    fs::path m_build;
};

TEST_F(InstallBundleCommandTest, InstallsIntoThePlugInFolderOrTheGivenPathReplacingAnOlderCopy)
{
    auto plugins = ContainerPaths::resolve(SettingsBundleLoader::kWatchApplicationsBundlePath);
    // The older copy holds a file that the new bundle lacks. Its absence after the install shows
    // that the folder was replaced, not merged into.
    fs::create_directories(plugins / "Sample.bundle");
    std::ofstream(plugins / "Sample.bundle/Stale.plist") << "old";

    ASSERT_TRUE(run("install-bundle Sample").ok());
    EXPECT_TRUE(fs::exists(plugins / "Sample.bundle/Info.plist"));
    EXPECT_FALSE(fs::exists(plugins / "Sample.bundle/Stale.plist"));
    EXPECT_NE(printed.find("installed Sample"), std::string::npos);

    struct Case {
        const char* devicePath;
        const char* installed;
    };
    // A path ending in ".bundle" names the installed bundle itself, so Sample's files land in
    // MerrowLayoutSettings.bundle. Other paths are folders that receive Sample.bundle, with or
    // without a slash at the end.
    const Case cases[] = {
        { "/System/Library/VeskPreferenceBundles/Customization/MerrowLayoutSettings.bundle",
            "/System/Library/VeskPreferenceBundles/Customization/MerrowLayoutSettings.bundle" },
        { "/System/Library/VeskPreferenceBundles", "/System/Library/VeskPreferenceBundles/Sample.bundle" },
        { "/Library/Other/", "/Library/Other/Sample.bundle" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.devicePath);
        ASSERT_TRUE(run(std::string("install-bundle Sample \"") + c.devicePath + "\"").ok());
        EXPECT_TRUE(fs::exists(ContainerPaths::resolve(c.installed) / "Info.plist"));
    }
}

TEST_F(InstallBundleCommandTest, InstallsAnAppExtensionInTheExtensionsFolderOrTheGivenPath)
{
    ASSERT_TRUE(run("install-bundle Sample.extension").ok());
    EXPECT_TRUE(
        fs::exists(ContainerPaths::resolve(ExtensionRuntime::kExtensionsFolder) / "Sample.extension" / "Info.plist"));
    ASSERT_TRUE(run("install-bundle Sample.extension /Library/Extensions").ok());
    EXPECT_TRUE(fs::exists(ContainerPaths::resolve("/Library/Extensions/Sample.extension/Info.plist")));
    // A path that itself ends in ".extension" becomes the extension's new name, while the plain
    // folder above received Sample.extension inside it.
    ASSERT_TRUE(run("install-bundle Sample.extension /Library/Renamed.extension").ok());
    EXPECT_TRUE(fs::exists(ContainerPaths::resolve("/Library/Renamed.extension/Info.plist")));
}

TEST_F(InstallBundleCommandTest, RefusesWhatItCannotOrMustNotInstall)
{
    struct Case {
        const char* line;
        int64_t code;
    };
    // A well-formed name without a record is "not found"; a name with path parts, a relative or
    // empty device path, and a missing or surplus argument are "invalid". In the last row "/" is
    // the device path and "extra" is one argument too many.
    const Case cases[] = {
        { "install-bundle", kErrorInvalidArgument },
        { "install-bundle NoSuchBundle", kErrorNotFound },
        { "install-bundle ../Sample", kErrorInvalidArgument },
        { "install-bundle ..", kErrorInvalidArgument },
        { "install-bundle Sample relative/folder", kErrorInvalidArgument },
        { "install-bundle Sample \"\"", kErrorInvalidArgument },
        { "install-bundle Sample / extra", kErrorInvalidArgument },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto status = run(c.line);
        // This has to be an ASSERT, as the next line reads the error, which a successful status
        // does not have.
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, c.code) << status.error();
    }
    // Nothing reached the root.
    EXPECT_TRUE(fs::is_empty(root.path()));
}

}
