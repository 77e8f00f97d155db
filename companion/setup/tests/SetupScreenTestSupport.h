#pragma once

// A window with a root controller on the manual clock, the app's resources as the main bundle, an empty
// simulated world and the watch attributes the capture page would have learnt: the ground the screen tests of
// the setup flow stand on.

#include "SetupFlowTestSupport.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/WatchAttributeController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vyra::testing {

class SetupScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousBundle = ResourceBundle::mainBundle();
        ResourceBundle::setMainBundle(ResourceBundle::bundleWithHostPath(BRIDGE_RESOURCE_DIR));
        SimulatedWatchCenter::shared().reset();
        WatchAttributeController::shared().setMaterial(1);
        WatchAttributeController::shared().setSize(2);
        env.runUntilIdle();
        window = std::make_shared<Window>(Screen::mainScreen().bounds());
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        ui = std::make_unique<UIDriver>(window, &env);
    }

    void TearDown() override
    {
        window.reset();
        env.runUntilIdle();
        SimulatedWatchCenter::shared().reset();
        env.runUntilIdle();
        ResourceBundle::setMainBundle(m_previousBundle);
    }

    // Where the screens rendered by the tests are left, for a person to look at.
    static std::filesystem::path screensFolder()
    {
        auto folder = std::filesystem::temp_directory_path() / "bridge-screens";
        std::filesystem::create_directories(folder);
        return folder;
    }
    void render(const std::string& name) { ASSERT_TRUE(ui->renderPNG(screensFolder() / name).ok()); }

    ScopedRoot rootFolder;
    TaskEnvironment env;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::unique_ptr<UIDriver> ui;

private:
    std::shared_ptr<ResourceBundle> m_previousBundle;
};

}
