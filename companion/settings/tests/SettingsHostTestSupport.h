#pragma once

#include "SettingsBundleTestSupport.h"

#include "companion/settings/BRVSettingsListController.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/testing/PageStage.h"
#include "platform/watch/SimulatedWatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vyra::testing {

// A fresh phone with the app's resources, a reachable simulated watch, and the root list shown on its own
// navigation stack (no split view: selected pages are pushed).
class SettingsHostTest : public ::testing::Test, public PageStage {
protected:
    void SetUp() override;
    void TearDown() override;

    void showRootList();
    // Shows a page as the root of a navigation stack of its own in a fresh key window.
    void showOnOwnStack(const std::shared_ptr<vyra::ViewController>& page);
    // Pairs the watch through the registry, as an earlier run of the app did.
    void pairWatch();
    // Shows a page alone on a navigation stack in the window (no root list).
    void showPage(const std::shared_ptr<vyra::ViewController>& page);
    // Titles of the rows after the list file's rows and the first empty group that follows them.
    std::vector<std::string> rowTitles() const;
    std::vector<std::string> pluginRowIdentifiers() const;
    std::shared_ptr<vyra::ViewController> topPage() const;
    void setSuppressSensitiveUI(bool suppress);
    // Installs `count` add-on apps named "App 01".. (app keys "com.example.app01.watchkitapp"..).
    void installAddOnApps(int count);
    // Installs one add-on app per name, keyed in the given order ("com.example.app01.watchkitapp" for the first).
    void installAddOnApps(const std::vector<std::string>& names);

    TaskEnvironment environment;
    ScopedRoot root;
    vyra::SimulatedWatchPtr watch;
    std::shared_ptr<BRVSettingsListController> list;
    std::shared_ptr<vyra::ResourceBundle> previousMainBundle;
};

// The host with its watch paired; the pane under test goes before the host does.
template <typename Pane> class PairedPaneTest : public SettingsHostTest {
protected:
    void SetUp() override
    {
        SettingsHostTest::SetUp();
        pairWatch();
    }
    void TearDown() override
    {
        pane.reset();
        SettingsHostTest::TearDown();
    }
    // Shows the pane alone on a navigation stack with no time passing (the watch has not answered yet).
    void showAtOnce() { PageStage::showOnOwnStack(pane, environment, 0); }

    std::shared_ptr<Pane> pane;
};

}
