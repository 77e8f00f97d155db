/*
 * Checks a store shell that fills a tab bar from a configuration and runs a script context next to
 * it. The client context turns configured identifiers into tab items, the shell gives each item a
 * root controller and reports to its delegate, and loading creates the script context away from
 * the main thread. Loading is asynchronous, so its test runs the task environment until idle
 * before reading results. Networking is announced through the process-wide event center, and
 * script objects run handlers registered by name.
 */
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/StoreApplicationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vyra;

namespace {

// Records what the shell reports. The flag is atomic because the script callback sets it on
// another thread than the one the test reads it from.
class RecordingShellDelegate : public StoreApplicationControllerDelegate {
public:
    void applicationDidChangeClientContext(StoreApplicationController&) override { ++contextChanges; }
    void applicationDidReselectTabBarItem(StoreApplicationController&, const StoreTabBarItemPtr& item) override
    {
        reselected.push_back(item->identifier());
    }
    void applicationEvaluateAppJavaScriptInContext(
        StoreApplicationController&, const std::shared_ptr<StoreAppContext>&, StoreScriptContext& context) override
    {
        // Leaves a mark in the context it was given, so the test can later find "Native" there and
        // know that the shell kept this same context.
        context.setGlobal("Native", std::make_shared<StoreScriptObject>());
        evaluatedOffMain = !TaskQueues::isMainThread();
    }
    int contextChanges = 0;
    std::vector<std::string> reselected;
    std::atomic<bool> evaluatedOffMain { false };
};

TEST(StoreClientContext, TabsComeFromTheConfigurationPerStyle)
{
    StoreClientContext context;
    Dictionary configuration;
    configuration[StoreClientContext::kTabsKey] = Value(Array { Value("featured"), Value("search") });
    // A key with "-1" added applies to style 1 alone. Its second entry is a number, which cannot
    // be an identifier and has to be dropped.
    configuration[std::string(StoreClientContext::kTabsKey) + "-1"]
        = Value(Array { Value("search"), Value(int64_t(3)) });
    context.initWithConfigurationDictionary(configuration);
    auto style1 = context.tabBarItemsForStyle(1);
    ASSERT_EQ(style1.size(), 1u);
    EXPECT_EQ(style1[0]->identifier(), "search");
    // There is no entry for style 2, so the general list with its two tabs is used.
    EXPECT_EQ(context.tabBarItemsForStyle(2).size(), 2u);
    // Each call makes fresh items.
    EXPECT_NE(context.tabBarItemsForStyle(2)[0], context.tabBarItemsForStyle(2)[0]);
}

TEST(StoreApplicationController, TabsShowTheirRootsAndTellReselection)
{
    vyra::testing::TaskEnvironment env;
    auto delegate = std::make_shared<RecordingShellDelegate>();
    // No class has this name, yet the shell still gets a client context, so a wrong name falls
    // back instead of leaving null.
    auto shell = StoreApplicationController::create("NoSuchContextClass", delegate);
    ASSERT_NE(shell->clientContext(), nullptr);

    auto own = std::make_shared<StoreTabBarItem>("mine");
    auto custom = std::make_shared<ViewController>();
    // An item with its own root keeps it; the "featured" item below has none, so the shell must
    // provide one.
    own->setCustomRootViewController(custom);
    own->setUnderlyingTabBarItem(std::make_shared<TabBarItem>("Mine", nullptr));
    auto store = std::make_shared<StoreTabBarItem>("featured");
    store->setUnderlyingTabBarItem(std::make_shared<TabBarItem>("Featured", nullptr));
    shell->setTabBarItems({ own, store }, false);

    auto tabs = shell->rootViewController();
    ASSERT_EQ(tabs->viewControllers().size(), 2u);
    EXPECT_EQ(tabs->viewControllers()[0], custom);
    // The item and the tab bar must refer to the same controller, or a page pushed through one
    // would not show in the other.
    EXPECT_EQ(shell->tabBarItemWithIdentifier("featured")->rootViewController(), tabs->viewControllers()[1]);

    // The first tab is already selected after setTabBarItems, so choosing it again counts as a
    // reselection. Moving to "featured" is an ordinary change, and the count stays at one.
    shell->userSelectTabWithIdentifier("mine");
    EXPECT_EQ(delegate->reselected, std::vector<std::string> { "mine" });
    shell->userSelectTabWithIdentifier("featured");
    EXPECT_EQ(delegate->reselected.size(), 1u);
    EXPECT_EQ(tabs->selectedViewController(), tabs->viewControllers()[1]);
}

TEST(StoreApplicationController, LoadingMakesTheScriptContextOnItsQueue)
{
    vyra::testing::TaskEnvironment env;
    auto delegate = std::make_shared<RecordingShellDelegate>();
    auto shell = StoreApplicationController::create({}, delegate);
    shell->loadApplicationWithOptions(StoreApplicationController::applicationOptionsWithLaunchOptions({}));
    // The script context is made on its own queue, so it can be read only after that work has
    // finished.
    env.runUntilIdle();
    ASSERT_NE(shell->appContext(), nullptr);
    EXPECT_NE(shell->appContext()->scriptContext()->global("Native"), nullptr);
    EXPECT_TRUE(delegate->evaluatedOffMain);

    shell->setClientContextConfiguration(StoreClientContext::defaultConfiguration());
    // A count of one also shows that loading did not report a context change of its own.
    EXPECT_EQ(delegate->contextChanges, 1);
}

TEST(StoreApplicationController, NetworkingIsAnnounced)
{
    auto shell = StoreApplicationController::create({}, {});
    int starts = 0;
    int stops = 0;
    auto startToken = EventCenter::defaultCenter().observe(
        StoreApplicationController::kNetworkingDidStartNotification, [&](const Notification&) { ++starts; });
    auto stopToken = EventCenter::defaultCenter().observe(
        StoreApplicationController::kNetworkingDidStopNotification, [&](const Notification&) { ++stops; });
    shell->beginNetworking();
    shell->endNetworking();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    // The handlers refer to local counters and the center outlives the test, so both observers are
    // removed before the counters go away.
    startToken->remove();
    stopToken->remove();
}

TEST(StoreScriptObject, RunsOnlyMethodsTheScriptDefined)
{
    StoreScriptObject object;
    // A name without a handler is refused, but the attempt is still counted, which is why the
    // final count is 2 while the handler ran once.
    EXPECT_FALSE(object.invokeScriptMethod("onUpdate"));
    int calls = 0;
    object.defineScriptMethod("onUpdate", [&](const Array&) { ++calls; });
    EXPECT_TRUE(object.invokeScriptMethod("onUpdate"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(object.invocationCount("onUpdate"), 2u);
}

}
