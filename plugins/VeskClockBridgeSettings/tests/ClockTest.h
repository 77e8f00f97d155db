#pragma once

// The clock bundle's fixture: the built bundle installed at its device path (its classes known by name, as
// after the host loaded it) and a paired simulated watch.
#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/testing/PluginBundleHarness.h"

#include <gtest/gtest.h>

#include <memory>

extern "C" const vyra::BundleClassFactory* VyraBundleClassFactory();

class ClockTest : public ::testing::Test {
protected:
    static constexpr const char* kInstalledPath
        = "/System/Library/VeskPreferenceBundles/Applications/VeskClockBridgeSettings.bundle";

    void SetUp() override
    {
        harness = std::make_unique<vyra::testing::PluginBundleHarness>(environment);
        ASSERT_TRUE(harness->installBundle(VYRA_BUNDLE_UNDER_TEST_DIR, kInstalledPath, VyraBundleClassFactory()).ok());
        ASSERT_TRUE(harness->pairWatch().ok());
    }
    void TearDown() override
    {
        environment.runUntilIdle();
        harness.reset();
    }

    template <typename Page> std::shared_ptr<Page> makePage(const char* className)
    {
        auto page = std::dynamic_pointer_cast<Page>(harness->makePage(className));
        EXPECT_TRUE(page) << className;
        return page;
    }

    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    std::unique_ptr<vyra::testing::PluginBundleHarness> harness;
};
