#pragma once

#include "platform/ui/ListController.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orlimbe::testing {

// A fresh phone with a paired simulated watch and the accessibility bundle installed where the host finds it;
// the bundle's classes are known by name, as after the host loaded it.
class OrlimbeTest : public vyra::testing::PlugInPaneTest {
protected:
    void SetUp() override;

    // The watch domains as the phone holds them (synchronized first).
    vyra::Value stored(const std::string& domain, const std::string& key);
    void store(const std::string& domain, const std::string& key, const vyra::Value& value);
    // The key sets of the recorded pushes of one domain, in order.
    std::vector<std::set<std::string>> pushedKeys(const std::string& domain);
};

}
