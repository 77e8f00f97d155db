#pragma once

// The clock bundle's fixture: the built bundle installed at its device path (its classes known by name, as
// after the host loaded it) and a paired simulated watch.
#include "platform/prefs/WatchPrefsSync.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <gtest/gtest.h>

#include <memory>

extern "C" const vyra::BundleClassFactory* VyraBundleClassFactory();

class ClockTest : public vyra::testing::PlugInPaneTest {
protected:
    static constexpr const char* kInstalledPath
        = "/System/Library/VeskPreferenceBundles/Applications/VeskClockBridgeSettings.bundle";

    void SetUp() override
    {
        ASSERT_TRUE(installBundle(VYRA_BUNDLE_UNDER_TEST_DIR, kInstalledPath, VyraBundleClassFactory()).ok());
        PlugInPaneTest::SetUp();
    }
    void TearDown() override
    {
        environment.runUntilIdle();
        PlugInPaneTest::TearDown();
    }
};
