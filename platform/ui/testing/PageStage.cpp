/*
 * Sets up and tears down what a settings page is tested with: a simulated watch in the shared
 * center, and a window with a navigation stack and a UI driver. Adding a watch comes before
 * pairing it, since pairing runs a script command and then looks in the registry. Showing a page
 * wraps it in a stack and goes through the same path as showing a ready-made stack.
 */
#include "platform/ui/testing/PageStage.h"

#include "platform/runtime/TaskEnvironment.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchScript.h"

namespace vyra::testing {

Result<SimulatedWatchPtr> addSimulatedWatch()
{
    return SimulatedWatchCenter::shared().addWatch(SimulatedWatchIdentity {});
}

Status pairSimulatedWatch(TaskEnvironment& environment)
{
    auto paired = SimulatedWatchScript::execute("watch pair");
    if (!paired.ok())
        return paired.error();
    // Pairing needs time on the manual clock, so the script's success alone proves nothing; the
    // registry is asked afterwards.
    environment.advance(10);
    if (PairedWatchRegistry::sharedInstance()->pairedDevices().empty())
        return Error::withDescription("PageStage", 1, "the watch did not pair");
    return {};
}

void removeSimulatedWatches(TaskEnvironment& environment)
{
    // Work already queued may still use the watches, so it runs before the reset. The second run
    // handles what the reset itself queued.
    environment.runUntilIdle();
    SimulatedWatchCenter::shared().reset();
    environment.runUntilIdle();
}

void PageStage::showOnOwnStack(
    const std::shared_ptr<ViewController>& page, TaskEnvironment& environment, double settleSeconds)
{
    showStack(NavigationController::createWithRootViewController(page), environment);
    driver->settle(settleSeconds);
}

void PageStage::showStack(const std::shared_ptr<NavigationController>& stack, TaskEnvironment& environment)
{
    navigation = stack;
    window = std::make_shared<Window>(Rect { { 0, 0 }, { 375, 667 } });
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    // The driver is bound to this window, so it keeps acting on it even if another window becomes
    // key.
    driver = std::make_unique<UIDriver>(window, &environment);
}

void PageStage::closeStack()
{
    driver.reset();
    window.reset();
    navigation.reset();
}

}
