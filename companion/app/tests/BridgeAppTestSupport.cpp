/*
 * Builds and takes down the surroundings of one app test and offers steps to launch the app, add
 * and pair simulated watches, post events and search the log. Set-up empties the process-wide
 * state and installs a factory that records each setup flow the app makes; tear-down ends the app
 * before it removes that state. Pairing runs against the manual clock, so each step advances time
 * by the delay it waits for.
 */
#include "BridgeAppTestSupport.h"

#include "companion/app/BRVFlags.h"
#include "companion/app/BRVScreenSize.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <atomic>

namespace vyra::testing {

// The navigation controller gets an empty page as its root, so the app has a real controller to
// present.
RecordingSetupFlow::RecordingSetupFlow()
    : m_navigation(NavigationController::createWithRootViewController(std::make_shared<ViewController>()))
{
}

void BridgeAppTest::SetUp()
{
    m_previousMainBundle = ResourceBundle::mainBundle();
    ResourceBundle::setMainBundle(ResourceBundle::bundleWithHostPath(BRIDGE_RESOURCE_DIR));
    SimulatedWatchCenter::shared().reset();
    AggregateReporter::shared().reset();
    // Flags and screen sizes are cached for the whole process; values from an earlier test would
    // otherwise carry over.
    BRVResetFlagCachesForTesting();
    BRVResetScreenSizeCachesForTesting();
    SystemConsoleLog::clearRecentLines();
    // The factory captures the fixture, so it must be cleared in TearDown before the fixture is
    // destroyed.
    BRVPreferencesAppController::setSetupFlowFactoryForTesting([this] {
        auto flow = std::make_shared<RecordingSetupFlow>();
        flows.push_back(flow);
        return flow;
    });
}

void BridgeAppTest::TearDown()
{
    // Lets work that is already queued finish while the app still exists.
    env.runUntilIdle();
    if (app)
        app->terminate();
    app.reset();
    Application::resetShared();
    // The launch set the theme's appearance proxies; the next test starts without them.
    Appearance::resetAll();
    BRVPreferencesAppController::setSetupFlowFactoryForTesting({});
    BRVPreferencesAppController::setUpdateInSetupFlowCheckForTesting({});
    SimulatedWatchCenter::shared().reset();
    env.runUntilIdle();
    ResourceBundle::setMainBundle(m_previousMainBundle);
}

std::shared_ptr<BRVPreferencesAppController> BridgeAppTest::launch(const Dictionary& options)
{
    auto application = Application::launch("BRVPreferencesAppController", "BRVPreferencesAppController", options);
    // Null when the launched object is of another class; callers that need the app should check
    // the result.
    app = std::dynamic_pointer_cast<BRVPreferencesAppController>(application);
    env.runUntilIdle();
    return app;
}

SimulatedWatchPtr BridgeAppTest::addWatch(std::string advertisedName, uint32_t version)
{
    SimulatedWatchIdentity identity;
    identity.advertisedName = std::move(advertisedName);
    // A version of 0 keeps the default of the identity.
    if (version)
        identity.pairingCompatibilityVersion = version;
    auto watch = SimulatedWatchCenter::shared().addWatch(identity);
    EXPECT_TRUE(watch.ok());
    return watch.ok() ? *watch : nullptr;
}

PairedWatchDevicePtr BridgeAppTest::pairWatch(const SimulatedWatchPtr& watch)
{
    // The watch must not be null. The code splits into six fields, of which index 2 is the name
    // and index 3 the key in hex; the size checks turn a malformed code into a failed expectation
    // instead of a read past the end.
    auto code = watch->magicCode();
    auto fields = PairingSupportKit::magicCodeFields(code);
    EXPECT_EQ(fields.size(), 6u);
    auto key = PairingSupportKit::dataFromHexString(fields.size() > 3 ? fields[3] : std::string());
    std::atomic<bool> began { false };
    registry->discoverAndPairWithOutOfBandName(
        fields.size() > 2 ? fields[2] : std::string(), key.value_or(Data {}), [&](std::optional<Error> error) {
            EXPECT_FALSE(error.has_value());
            began = true;
        });
    env.advance(PairedWatchRegistry::kDiscoveryDelay);
    EXPECT_TRUE(began);
    // Pairing goes on only when told to, after discovery has called back. The next advance covers
    // both remaining delays in one step.
    registry->pairingShouldContinue();
    env.advance(PairedWatchRegistry::kHandshakeDelay + PairedWatchRegistry::kCompatibilityCheckDelay);
    return registry->deviceForPairingID(watch->pairingID());
}

SimulatedWatchPtr BridgeAppTest::addSetUpWatch()
{
    auto watch = addWatch();
    // The null check has to come first, because pairWatch uses the watch at once.
    if (!watch || !pairWatch(watch))
        return nullptr;
    watch->completeInitialSync();
    env.runUntilIdle();
    return watch;
}

void BridgeAppTest::postFromPlatformQueue(const std::string& name, ObjectPtr object, Dictionary details)
{
    // Everything is captured by value, since the block runs after this call has queued it.
    SimulatedWatchCenter::shared().queue()->async(
        [name, object, details] { EventCenter::defaultCenter().post(name, object, details); });
    env.runUntilIdle();
}

bool BridgeAppTest::logged(const std::string& text) const
{
    // Searches for a part of a line and only in the latest 2000, so very old lines may be missed.
    for (const auto& line : SystemConsoleLog::recentLines(2000)) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

}
