#pragma once

// The messages bundle's fixture: a paired watch, the messaging framework's strings installed in the root, the
// phone in English and a store of the case's own.
#include "platform/foundation/LocaleServices.h"
#include "platform/runtime/ChatLocalization.h"
#include "plugins/Tallisk/QYVeskCannedRepliesStore.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <filesystem>

class TalliskTest : public vyra::testing::PlugInPaneTest {
protected:
    void SetUp() override
    {
        PlugInPaneTest::SetUp();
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
