#pragma once

// A fresh phone for the setup pages' tests: the manual clock, a new root, the app's own resources, the
// simulated watch world, the flow driver with a recording host, and the local HTTPS server as the account
// and terms services.

#include "SetupFlowTestSupport.h"

#include "platform/net/testing/HttpsTestServer.h"
#include "platform/ui/testing/UIDriver.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vyra {
class ResourceBundle;
class Window;
}

namespace vyra::testing {

// The XML property-list text of a dictionary (server answers in tests).
std::string plistText(const Dictionary& values);

class SetupPagesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Registers a stand-in page for a class the test does not exercise.
    void standIn(const std::string& name, std::string superclass = {});
    // Pairs a new simulated watch and makes it the host's paired watch.
    SimulatedWatchPtr pairWatch(SimulatedWatchIdentity identity = {});
    // Runs the driver and finishes the capture page with a watch paired.
    void startFlowPastCapture();
    // The setup messages the watch received since the last call (the page pushes and pops left out).
    std::vector<std::string> newMessages(bool includePages = false);
    std::vector<std::string> pageNames() const;
    std::string topClassName() const;
    // Saves the key window to <build>/screens/<name>.png and answers the path.
    std::filesystem::path render(const std::string& name);
    bool logged(const std::string& text) const;

    TaskEnvironment env;
    ScopedRoot rootFolder;
    HttpsTestServer server;
    std::shared_ptr<TestSetupFlowHost> host;
    std::vector<std::unique_ptr<ScopedPageClass>> classes;
    std::shared_ptr<TestCapturePage> capture;
    std::map<std::string, std::shared_ptr<TestSetupPage>> standIns;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<BRVSetupController> driver;
    std::unique_ptr<UIDriver> ui;
    SimulatedWatchPtr watch;

private:
    std::shared_ptr<ResourceBundle> m_previousBundle;
    size_t m_seen = 0;
};

}
