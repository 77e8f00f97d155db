#pragma once

// A fresh phone for each test of the application object: a new root, the manual clock, the app's own
// resources, an empty simulated world, and a recording stand-in for the setup flow driver.

#include "companion/app/BRVPreferencesAppController.h"
#include "companion/setup/flow/BRVSetupFlow.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/NavigationController.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vyra::testing {

// Records what the application object asks of the setup flow.
class RecordingSetupFlow : public BRVSetupFlow {
public:
    RecordingSetupFlow();
    std::shared_ptr<vyra::NavigationController> navigationController() override { return m_navigation; }
    void run() override { ++runs; }
    bool hasStartedPairing() override { return startedPairing; }
    void resetAnimated(bool animated) override { resets.push_back(animated); }
    void gandleControllerCancelAnyHold() override { ++holdsCancelled; }
    void displayPairingFailureAlertForReasonWithCompletion(uint64_t reason, std::function<void()> completion) override
    {
        alertReasons.push_back(static_cast<int>(reason));
        alertCompletion = std::move(completion);
    }
    void displayGenericPairingFailureAlertWithCompletion(std::function<void()> completion) override
    {
        alertReasons.push_back(-1);
        alertCompletion = std::move(completion);
    }

    bool startedPairing = true;
    int runs = 0;
    int holdsCancelled = 0;
    std::vector<bool> resets;
    // -1: the generic alert.
    std::vector<int> alertReasons;
    std::function<void()> alertCompletion;

private:
    std::shared_ptr<vyra::NavigationController> m_navigation;
};

class BridgeAppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Launches the app and lets the launch settle.
    std::shared_ptr<BRVPreferencesAppController> launch(const Dictionary& options = {});

    SimulatedWatchPtr addWatch(std::string advertisedName = "Watch 0001", uint32_t version = 0);
    // Pairs a watch through the registry alone (as the capture page would); answers its record.
    PairedWatchDevicePtr pairWatch(const SimulatedWatchPtr& watch);
    // A watch set up earlier: paired and through its first sync (none when pairing failed).
    SimulatedWatchPtr addSetUpWatch();
    // Posts a registry-style event from a platform queue, as the registry does, and lets it arrive.
    void postFromPlatformQueue(const std::string& name, ObjectPtr object, Dictionary details);

    bool logged(const std::string& text) const;

    TaskEnvironment env;
    ScopedRoot root;
    std::shared_ptr<PairedWatchRegistry> registry = PairedWatchRegistry::sharedInstance();
    std::shared_ptr<BRVPreferencesAppController> app;
    // The flows the app made, in order.
    std::vector<std::shared_ptr<RecordingSetupFlow>> flows;

private:
    std::shared_ptr<ResourceBundle> m_previousMainBundle;
};

}
