#pragma once

// The shared fixture of the plug-in bundles' tests: a fresh root with a paired simulated watch, the bundle
// loaded from the build the way the list kit loads it (one copy of its code per process), and its page shown
// in a key window under the UI driver.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/SettingsBundleLoader.h"
#include "platform/ui/testing/PageStage.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vyra::testing {

class PlugInPaneTest : public ::testing::Test, public PageStage {
public:
    void SetUp() override
    {
        SimulatedWatchCenter::shared().reset();
        auto added = addSimulatedWatch();
        ASSERT_TRUE(added.ok());
        watch = added.value();
        pairWatch();
        WatchPrefsSync::clearPushLog();
    }

    void TearDown() override
    {
        // The case's watch goes away: what a plug-in keeps across panes is dropped, as at an unpair.
        EventCenter::defaultCenter().post(PairedWatchRegistry::kDeviceDidUnpairNotification);
        closeStack();
        removeSimulatedWatches(environment);
    }

    void pairWatch()
    {
        auto paired = pairSimulatedWatch(environment);
        ASSERT_TRUE(paired.ok()) << paired.error().description();
    }

    // A new instance of the bundle's principal class, as opening its row makes one.
    template <typename Page = ViewController> std::shared_ptr<Page> openBundle(const std::string& name)
    {
        auto bundle = ResourceBundle::bundleWithHostPath(std::string(VYRA_BUILT_BUNDLES_DIR) + "/" + name + ".bundle");
        EXPECT_TRUE(bundle);
        if (!bundle)
            return nullptr;
        auto page = SettingsBundleLoader::principalControllerForBundle(*bundle);
        EXPECT_TRUE(page.ok());
        if (!page.ok())
            return nullptr;
        return std::dynamic_pointer_cast<Page>(page.value());
    }

    void show(const std::shared_ptr<ViewController>& page) { showOnOwnStack(page, environment); }

    TaskEnvironment environment;
    ScopedRoot root;
    SimulatedWatchPtr watch;
};

}
