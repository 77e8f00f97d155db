#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"
#include "platform/watch/SimulatedWatch.h"

#include <memory>

namespace vyra::testing {

class TaskEnvironment;

// What the settings tests set up around a page: a simulated watch paired through the registry, and the page
// shown as the root of a navigation stack of its own in a fresh key window under the UI driver.

// Adds a simulated watch (not yet paired).
Result<SimulatedWatchPtr> addSimulatedWatch();
// Pairs the simulated watch through the registry, as an earlier run of the app did.
Status pairSimulatedWatch(TaskEnvironment& environment);
// The end of a case: the queued work runs out, every simulated watch goes, and what that queued runs too.
void removeSimulatedWatches(TaskEnvironment& environment);

class PageStage {
public:
    // Shows the page and lets `settleSeconds` of the clock pass (0: the page as it first lays out).
    void showOnOwnStack(
        const std::shared_ptr<ViewController>& page, TaskEnvironment& environment, double settleSeconds = 1.0);
    // Shows a stack made by the caller in a fresh key window under the driver, with no time passing.
    void showStack(const std::shared_ptr<NavigationController>& stack, TaskEnvironment& environment);
    // Drops the driver, the window and the stack, in that order.
    void closeStack();

    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<Window> window;
    std::unique_ptr<UIDriver> driver;
};

}
