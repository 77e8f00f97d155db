/*
 * Checks which data container an installed app gets, and how a process learns its own through its
 * main bundle. Both tests write Info.plist files under a scoped root. The second also swaps the
 * main bundle, which the whole process shares, so it keeps the earlier one and puts it back at the
 * end.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/system/SandboxContainer.h"

#include <gtest/gtest.h>

using namespace vyra;
namespace fs = std::filesystem;

namespace {

void writeInfo(const fs::path& folder, const std::string& entries)
{
    ASSERT_TRUE(FileUtilities::writeFileAtomically(
        folder / "Info.plist", "<plist version=\"1.0\"><dict>" + entries + "</dict></plist>")
                    .ok());
}

}

TEST(DataContainer, OnlyForAnInstalledAppOfASafeName)
{
    vyra::testing::ScopedRoot root;
    // The lookup goes by the identifier in Info.plist; the folder's name, Brivel.app, differs from
    // it.
    writeInfo(ContainerPaths::resolve("/var/apps/Brivel.app"),
        "<key>BundleIdentifier</key><string>com.quelm.teshbrivel</string>");
    EXPECT_EQ(InstalledAppDirectory::dataContainerPath("com.quelm.teshbrivel"),
        "/var/containers/Data/Application/com.quelm.teshbrivel");
    EXPECT_FALSE(InstalledAppDirectory::dataContainerPath("com.quelm.absent"));
    EXPECT_FALSE(InstalledAppDirectory::dataContainerPath(".."));
}

TEST(DataContainer, TheSandboxIsTheContainerTheProcessesInfoNames)
{
    vyra::testing::ScopedRoot root;
    writeInfo(ContainerPaths::resolve("/var/apps/Brivel.app"),
        "<key>BundleIdentifier</key><string>com.quelm.teshbrivel</string>");
    fs::path extension = ContainerPaths::resolve("/System/Library/VyraExtensions/X.extension");
    // The extension's own identifier is x, so the expected path can come from
    // DataContainerIdentifier alone.
    writeInfo(extension,
        "<key>BundleIdentifier</key><string>x</string>"
        "<key>DataContainerIdentifier</key><string>com.quelm.teshbrivel</string>");
    fs::path plain = ContainerPaths::resolve("/System/Library/VyraExtensions/Y.extension");
    writeInfo(plain, "<key>BundleIdentifier</key><string>y</string>");
    auto previous = ResourceBundle::mainBundle();

    char buffer[1024] = "untouched";
    ResourceBundle::setMainBundle(ResourceBundle::bundleWithHostPath(extension));
    ASSERT_TRUE(SandboxContainer::containerPathForCurrentProcess(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/var/containers/Data/Application/com.quelm.teshbrivel");
    // Eight bytes cannot hold the path. The call has to fail and leave the buffer as it was, not
    // hand out a shortened path.
    char small[8] = "small";
    EXPECT_FALSE(SandboxContainer::containerPathForCurrentProcess(small, sizeof small));
    EXPECT_STREQ(small, "small");

    // Without DataContainerIdentifier there is no container; the bundle's own identifier y does
    // not stand in for it.
    ResourceBundle::setMainBundle(ResourceBundle::bundleWithHostPath(plain));
    EXPECT_FALSE(SandboxContainer::containerPathForCurrentProcess(buffer, sizeof buffer));
    ResourceBundle::setMainBundle(previous);
}
