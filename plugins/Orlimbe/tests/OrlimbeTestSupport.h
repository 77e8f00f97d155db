#pragma once

#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ListController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/PluginBundleHarness.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orlimbe::testing {

// A fresh phone with a paired simulated watch and the accessibility bundle installed where the host finds it;
// the bundle's classes are known by name, as after the host loaded it.
class OrlimbeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes a page of the bundle by class name, shows it on its own navigation stack and lays it out.
    template <typename T> std::shared_ptr<T> open(const std::string& className)
    {
        auto page = std::dynamic_pointer_cast<T>(makePage(className));
        EXPECT_TRUE(page) << className;
        if (page)
            show(page);
        return page;
    }
    std::shared_ptr<vyra::ListController> makePage(const std::string& className);
    void show(const std::shared_ptr<vyra::ListController>& page);

    // The watch domains as the phone holds them (synchronized first).
    vyra::Value stored(const std::string& domain, const std::string& key);
    void store(const std::string& domain, const std::string& key, const vyra::Value& value);
    // The key sets of the recorded pushes of one domain, in order.
    std::vector<std::set<std::string>> pushedKeys(const std::string& domain);

    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    std::unique_ptr<vyra::testing::PluginBundleHarness> harness;
    std::shared_ptr<vyra::NavigationController> navigation;
    vyra::testing::UIDriver* driver = nullptr;
};

}
