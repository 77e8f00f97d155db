#pragma once

// The shared fixture of the plug-in bundles' tests: a fresh root with a paired simulated watch, and a page of
// the bundle shown in a key window under the UI driver. The page comes either from the built bundle loaded the
// way the list kit loads it (one copy of its code per process), or by class name from the bundle's core library
// linked into the tests, once the built bundle is installed at its device path.
#include "platform/foundation/BundleClassFactory.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ListController.h"
#include "platform/ui/SettingsBundleLoader.h"
#include "platform/ui/testing/PageStage.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchScript.h"

#include <gtest/gtest.h>

#include <filesystem>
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

    // Copies the built bundle to its device path and makes the linked classes known by name, as after the
    // host loaded it.
    Status installBundle(
        const std::filesystem::path& builtBundle, const std::string& devicePath, const BundleClassFactory* classes)
    {
        namespace fs = std::filesystem;
        bundlePath = ContainerPaths::resolve(devicePath);
        std::error_code ec;
        fs::create_directories(bundlePath.parent_path(), ec);
        fs::copy(builtBundle, bundlePath, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec || !ResourceBundle::bundleWithHostPath(bundlePath))
            return Error::withDescription("PlugInPaneTest", 1, "cannot install " + builtBundle.string());
        for (const auto& name : classes->classNames())
            ClassRegistry::shared().registerClass(name, [classes, name] { return classes->create(name); });
        return {};
    }

    // A page of the installed bundle by class name, reading its resources from there.
    template <typename Page = ListController> std::shared_ptr<Page> makePage(const std::string& className) const
    {
        auto page = std::dynamic_pointer_cast<ListController>(ClassRegistry::shared().create(className));
        if (page)
            page->setBundleResourcePath(bundlePath);
        return std::dynamic_pointer_cast<Page>(page);
    }

    // Makes a page of the installed bundle by class name and shows it.
    template <typename Page> std::shared_ptr<Page> openPage(const std::string& className)
    {
        auto page = makePage<Page>(className);
        EXPECT_TRUE(page) << className;
        if (page)
            show(page);
        return page;
    }

    void show(const std::shared_ptr<ViewController>& page) { showOnOwnStack(page, environment); }

    TaskEnvironment environment;
    ScopedRoot root;
    SimulatedWatchPtr watch;
    std::filesystem::path bundlePath;
};

}
