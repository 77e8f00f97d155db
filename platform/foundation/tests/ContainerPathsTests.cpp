/*
 * Checks the mapping between device paths such as /var/user and real files below a root folder, in
 * both directions. ScopedRoot swaps in a temporary root for its lifetime, so expected paths are
 * built from root.path().
 */
#include "platform/foundation/ContainerPaths.h"

#include <gtest/gtest.h>

using namespace vyra;

TEST(ContainerPaths, DevicePathsResolveUnderTheRoot)
{
    vyra::testing::ScopedRoot root;
    EXPECT_EQ(ContainerPaths::resolve("/var/user/Library"), root.path() / "var/user/Library");
    EXPECT_EQ(ContainerPaths::resolve("/"), root.path());
    EXPECT_EQ(ContainerPaths::preferencesDirectory(), root.path() / "var/user/Library/Preferences");
    EXPECT_EQ(ContainerPaths::homeDirectory(), root.path() / "var/user");
    EXPECT_EQ(ContainerPaths::libraryPath("Caches/WatchIconFetcher"), "/var/user/Library/Caches/WatchIconFetcher");
    EXPECT_EQ(ContainerPaths::devicePath(root.path() / "System/Library"), "/System/Library");
    // A path outside the root has no device path, which is reported as an empty string.
    EXPECT_EQ(ContainerPaths::devicePath("/somewhere/else"), "");
}

TEST(ContainerPaths, DotDotNeverLeavesTheRoot)
{
    vyra::testing::ScopedRoot root;
    EXPECT_EQ(ContainerPaths::resolve("/../../etc/passwd"), root.path() / "etc/passwd");
    // The first .. cancels var and the other two have nothing left to climb, so x lands directly
    // under the root.
    EXPECT_EQ(ContainerPaths::resolve("/var/../../../x"), root.path() / "x");
    EXPECT_EQ(ContainerPaths::appGroupContainer("../../evil").filename(), "evil");
}

TEST(ContainerPaths, ScopedRootRestoresThePrevious)
{
    auto before = ContainerPaths::root();
    // Declared outside the block so that the folder can still be checked after ScopedRoot has
    // ended.
    std::filesystem::path inner;
    {
        vyra::testing::ScopedRoot root;
        inner = root.path();
        EXPECT_EQ(ContainerPaths::root(), inner);
        EXPECT_TRUE(std::filesystem::exists(inner));
    }
    EXPECT_EQ(ContainerPaths::root(), before);
    EXPECT_FALSE(std::filesystem::exists(inner));
}
