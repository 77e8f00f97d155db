#pragma once

// The messages bundle's fixture: a paired watch, the built bundle installed at its device path (its classes
// known by name, as after the host loaded it), the messaging framework's strings installed in the root, the
// phone in English and a store of the case's own.
#include "platform/foundation/LocaleServices.h"
#include "platform/runtime/ChatLocalization.h"
#include "plugins/Tallisk/QYVeskCannedRepliesStore.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <filesystem>

extern "C" const vyra::BundleClassFactory* VyraBundleClassFactory();

class TalliskTest : public vyra::testing::PlugInPaneTest {
protected:
    static constexpr const char* kInstalledPath = "/System/Library/VeskPreferenceBundles/Applications/Tallisk.bundle";

    void SetUp() override
    {
        PlugInPaneTest::SetUp();
        ASSERT_TRUE(installBundle(VYRA_BUNDLE_UNDER_TEST_DIR, kInstalledPath, VyraBundleClassFactory()).ok());
        auto installed = vyra::ContainerPaths::resolve(vyra::ChatLocalization::kFrameworkPath);
        std::filesystem::create_directories(installed.parent_path());
        std::filesystem::copy(VYRA_CHAT_FRAMEWORK_DIR, installed, std::filesystem::copy_options::recursive);
        vyra::LocaleServices::setPreferredLanguages({ "en" });
        store = std::make_shared<QYVeskCannedRepliesStore>();
    }
    void TearDown() override
    {
        store.reset();
        vyra::LocaleServices::resetToDefaults();
        PlugInPaneTest::TearDown();
    }

    std::shared_ptr<QYVeskCannedRepliesStore> store;
};
