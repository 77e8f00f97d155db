/*
 * Tests the accessory browser from its public calls down to the extension, which is replaced by
 * the fake. The fixture copies the accessory framework into a scoped root, since the browser loads
 * its bundle from there, and installs a fake extension source. A typical test starts a search,
 * lets the queues run, connects the fake and then reports devices through the host that the
 * manager passed in. What comes out is checked in three places: the delegate's recorded calls, the
 * browser's own set and the commands that reached the fake.
 */
#include "accessory-setup/QRXConstants.h"
#include "accessory-setup/QRXLogging.h"
#include "accessory-setup/QRXWiFiUnconfiguredAccessoryBrowser.h"
#include "accessory-setup/testing/FakeQRXUIExtension.h"
#include "accessory-setup/testing/QRXNoticeRecorder.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/system/AccessoryHostFramework.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

// Each test runs in a process of its own (CTest), as the bundle, its manager and the toolkit handle are the
// process's.
using namespace qrx;
using qrx::testing::FakeQRXUIExtension;
using qrx::testing::FakeQRXUIExtensionSource;
using qrx::testing::namesOf;
using vyra::Array;
using vyra::Value;
namespace fs = std::filesystem;

namespace {

// Writes down every callback, and on which queue it came.
class RecordingDelegate : public QRXWiFiUnconfiguredAccessoryBrowserDelegate {
public:
    void accessoryBrowserDidUpdateState(const QRXBrowserPtr& browser, long state) override
    {
        note(browser, "state " + std::to_string(state));
    }
    void accessoryBrowserDidFindUnconfiguredAccessories(
        const QRXBrowserPtr& browser, const QRXAccessorySetPtr& set) override
    {
        note(browser, "found " + namesOf(*set));
    }
    void accessoryBrowserDidRemoveUnconfiguredAccessories(
        const QRXBrowserPtr& browser, const QRXAccessorySetPtr& set) override
    {
        note(browser, "removed " + namesOf(*set));
    }
    void accessoryBrowserDidFinishConfiguringAccessoryWithStatus(
        const QRXBrowserPtr& browser, const QRXAccessoryPtr& record, long status) override
    {
        note(browser,
            "finished " + (record ? record->name().value_or("?") : std::string("none")) + " " + std::to_string(status));
    }

    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_calls, {});
    }
    // Set before the browser is created; when null, callbacks are expected on the main thread.
    vyra::TaskQueuePtr expectedQueue;
    // Stays true once a single callback came on the wrong queue or without a browser, so one check
    // at the end covers the whole test.
    bool offQueue = false;

private:
    void note(const QRXBrowserPtr& browser, std::string call)
    {
        std::lock_guard lock(m_mutex);
        if (!browser || (expectedQueue ? !expectedQueue->isCurrent() : !vyra::TaskQueues::isMainThread()))
            offQueue = true;
        m_calls.push_back(std::move(call));
    }
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

using Calls = std::vector<std::string>;

// Members are built from top to bottom and destroyed in reverse, so the shared source is cleared
// while the task environment and the root still exist.
class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::path framework = vyra::ContainerPaths::resolve(vyra::AccessoryHostFramework::kFrameworkPath);
        // A recursive copy creates the target directory itself but not its parents.
        fs::create_directories(framework.parent_path());
        fs::copy(VYRA_ACCESSORY_FRAMEWORK_DIR, framework, fs::copy_options::recursive);
    }

    std::shared_ptr<FakeQRXUIExtension> fake() { return install.source->extension; }

    // A browser whose manager's session is up.
    QRXBrowserPtr connectedBrowser(const std::shared_ptr<RecordingDelegate>& delegate, vyra::TaskQueuePtr queue = {})
    {
        auto browser = QRXWiFiUnconfiguredAccessoryBrowser::create(delegate, std::move(queue));
        // The search is what makes the manager begin a request; before that the fake has no
        // handler to connect. It also leaves one "start" in the fake's commands.
        browser->startSearchingForUnconfiguredAccessoriesMatchingPredicate(nullptr);
        environment.runUntilIdle();
        fake()->connect();
        environment.runUntilIdle();
        return browser;
    }

    // Needs a request that has begun, as the host comes from it. The queues are run afterwards, so
    // the delegate calls can be checked as soon as this returns.
    void report(const Array& found, const Array& removed = {})
    {
        fake()->host()->backendFoundNewQRXDevicesAndRemovedQRXDevices(found, removed);
        environment.runUntilIdle();
    }

    static std::shared_ptr<const vyra::PredicateFilter> ssidIs(const std::string& ssid)
    {
        // A format that fails gives null, which the browser takes as no filter; the expected lists
        // would then show both accessories.
        return vyra::PredicateFilter::withFormat("ssid = %@", { Value(ssid) }).valueOr(nullptr);
    }

    static Array twoAccessories()
    {
        return { Value(FakeQRXUIExtension::device("Lamp", "QRX-Lamp", "00:11")),
            Value(FakeQRXUIExtension::device("Plug", "QRX-Plug", "00:22")) };
    }

    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
    FakeQRXUIExtensionSource::Install install;
};

// The "start" command has to wait for the session: the request exists after the first run of the
// queues, but the command list stays empty until the fake connects.
TEST_F(BrowserTest, LoadsTheBundleAndReachesTheManagerOnceItsSessionIsUp)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto browser = QRXWiFiUnconfiguredAccessoryBrowser::create(delegate, nullptr);
    browser->startSearchingForUnconfiguredAccessoriesMatchingPredicate(nullptr);
    environment.runUntilIdle();
    EXPECT_EQ(fake()->requestCount(), 1);
    EXPECT_TRUE(fake()->commands().empty());
    fake()->connect();
    environment.runUntilIdle();
    EXPECT_EQ(fake()->commands(), (std::vector<std::string> { "start" }));
    fake()->host()->updateState(kBrowserStateSearching);
    report(twoAccessories());
    EXPECT_EQ(delegate->take(), (Calls { "state 2", "found Lamp,Plug" }));
    EXPECT_EQ(namesOf(*browser->unconfiguredAccessories()), "Lamp,Plug");
    EXPECT_FALSE(delegate->offQueue);
}

// Both browsers share one manager session, so only the first has to connect. The report of Lamp
// and Plug reaches each delegate cut down to its own SSID, and the removal of Plug causes no call
// at all for the browser that filters on Lamp.
TEST_F(BrowserTest, TwoBrowsersFilterWithTheirOwnPredicates)
{
    auto lampDelegate = std::make_shared<RecordingDelegate>();
    auto plugDelegate = std::make_shared<RecordingDelegate>();
    auto lamps = connectedBrowser(lampDelegate);
    auto plugs = QRXWiFiUnconfiguredAccessoryBrowser::create(plugDelegate, nullptr);
    // Replaces the search without a filter that connectedBrowser started.
    lamps->startSearchingForUnconfiguredAccessoriesMatchingPredicate(ssidIs("QRX-Lamp"));
    plugs->startSearchingForUnconfiguredAccessoriesMatchingPredicate(ssidIs("QRX-Plug"));
    report(twoAccessories());
    report({}, { Value(FakeQRXUIExtension::device("Plug", "QRX-Plug", "00:22")) });
    EXPECT_EQ(lampDelegate->take(), (Calls { "found Lamp" }));
    EXPECT_EQ(plugDelegate->take(), (Calls { "found Plug", "removed Plug" }));
    EXPECT_EQ(namesOf(*lamps->unconfiguredAccessories()), "Lamp");
    EXPECT_EQ(namesOf(*plugs->unconfiguredAccessories()), "");
}

// An interruption makes the browser drop everything it had found and report state 1. Unlike a
// filtered removal that matches nothing, a purge is reported even with nothing to remove, hence
// the second expected text "removed " with no names after it.
TEST_F(BrowserTest, APurgeRemovesTheWholeSetAlsoWhenEmpty)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto browser = connectedBrowser(delegate);
    report(twoAccessories());
    // Throws away the "found" call, so the next check sees only what the purge caused.
    delegate->take();
    fake()->interrupt();
    environment.advance(1);
    EXPECT_EQ(delegate->take(), (Calls { "removed Lamp,Plug", "state 1" }));
    EXPECT_TRUE(browser->unconfiguredAccessories()->empty());
    fake()->interrupt();
    environment.advance(1);
    EXPECT_EQ(delegate->take(), (Calls { "removed ", "state 1" }));
}

// The base delegate can be used as it is, so it has a default for each callback. With nothing
// recorded, the check is that the browser's own set still follows the report and the purge.
TEST_F(BrowserTest, ADelegateWithoutCallbacksReceivesNothingAlsoOnAPurge)
{
    auto delegate = std::make_shared<QRXWiFiUnconfiguredAccessoryBrowserDelegate>();
    auto browser = QRXWiFiUnconfiguredAccessoryBrowser::create(delegate, nullptr);
    browser->startSearchingForUnconfiguredAccessoriesMatchingPredicate(nullptr);
    fake()->connect();
    report(twoAccessories());
    fake()->interrupt();
    environment.advance(1);
    EXPECT_TRUE(browser->unconfiguredAccessories()->empty());
}

// Uses a serial queue instead of the main thread, then shows that the browser holds its delegate
// weakly while its own set goes on changing.
TEST_F(BrowserTest, CallbacksRunOnTheGivenQueueAndAreDroppedOnceTheDelegateIsGone)
{
    auto queue = vyra::TaskQueues::createSerial("qrx.tests.delegate");
    auto delegate = std::make_shared<RecordingDelegate>();
    // Must precede connectedBrowser, since the recorder compares the queue at each call.
    delegate->expectedQueue = queue;
    auto browser = connectedBrowser(delegate, queue);
    EXPECT_EQ(browser->delegateQueue(), queue);
    report(twoAccessories());
    EXPECT_EQ(delegate->take(), (Calls { "found Lamp,Plug" }));
    EXPECT_FALSE(delegate->offQueue);
    std::weak_ptr<RecordingDelegate> gone = delegate;
    // Drops the test's only strong reference. If the browser or a callback still pending kept
    // another, `gone` would not have expired below.
    delegate.reset();
    report({ Value(FakeQRXUIExtension::device("Kettle", "QRX-Kettle", "00:33")) });
    EXPECT_TRUE(gone.expired());
    // Kettle was added although nobody was left to be told.
    EXPECT_EQ(namesOf(*browser->unconfiguredAccessories()), "Kettle,Lamp,Plug");
}

// The test itself sends no stop: the second command comes from the application notification alone.
TEST_F(BrowserTest, GoingToTheBackgroundStopsSearching)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto browser = connectedBrowser(delegate);
    fake()->host()->updateState(kBrowserStateSearching);
    vyra::EventCenter::defaultCenter().post(vyra::kApplicationDidEnterBackgroundNotification);
    environment.runUntilIdle();
    EXPECT_EQ(fake()->commands(), (std::vector<std::string> { "start", "stop" }));
}

// Runs two configurations in one browser, the first successful and the second cancelled, and
// compares the callbacks with those of a second browser that took no part.
TEST_F(BrowserTest, AConfigurationEndsInOneFinishedCallbackOfItsBrowser)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto other = std::make_shared<RecordingDelegate>();
    auto browser = connectedBrowser(delegate);
    // This browser never starts a search, yet it is told of found and removed accessories; only
    // the finished callback is kept from it.
    auto bystander = QRXWiFiUnconfiguredAccessoryBrowser::create(other, nullptr);
    report(twoAccessories());
    auto window = std::make_shared<vyra::Window>(vyra::Rect { { 0, 0 }, { 375, 667 } });
    // The configuration UI is given a view controller that already sits in a visible window.
    window->setRootViewController(std::make_shared<vyra::ViewController>());
    window->makeKeyAndVisible();
    // The first in sorted order is Lamp, which the address 00:11 in the command below confirms.
    auto lamp = browser->unconfiguredAccessories()->sortedObjects().front();
    browser->configureAccessoryWithConfigurationUIOnViewController(lamp, window->rootViewController());
    environment.runUntilIdle();
    EXPECT_EQ(fake()->commands().back(), "configure 00:11");
    fake()->host()->_signalPresentationComplete();
    // Success takes the accessory out of the set, so each browser hears "removed Lamp", and the
    // one that configured also hears "finished Lamp 0".
    fake()->host()->dismissWithStatus(kErrorNone);
    environment.advance(1);
    EXPECT_EQ(delegate->take(), (Calls { "found Lamp,Plug", "removed Lamp", "finished Lamp 0" }));
    EXPECT_EQ(other->take(), (Calls { "found Lamp,Plug", "removed Lamp" }));
    // The browser no longer observes the finished notice.
    browser->configureAccessoryWithConfigurationUIOnViewController(
        browser->unconfiguredAccessories()->sortedObjects().front(), window->rootViewController());
    environment.runUntilIdle();
    fake()->host()->dismissWithStatus(kErrorUserCanceled);
    environment.advance(1);
    // One entry, not two: an observer left over from the first run would have added another. A
    // cancelled configuration also removes nothing, so Plug stays in the set.
    EXPECT_EQ(delegate->take(), (Calls { "finished Plug 1" }));
}

// A failed lookup must neither be remembered nor leave its command waiting, so the browser works
// again as soon as the source has an extension.
TEST_F(BrowserTest, NoExtensionMeansCommandsDoNothingUntilItIsThere)
{
    // Kept here because the next line drops the source's reference, and fake() returns null until
    // it is put back.
    auto extension = fake();
    install.source->extension = nullptr;
    vyra::SystemConsoleLog::clearRecentLines();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto browser = QRXWiFiUnconfiguredAccessoryBrowser::create(delegate, nullptr);
    browser->startSearchingForUnconfiguredAccessoriesMatchingPredicate(nullptr);
    browser->stopSearchingForUnconfiguredAccessories();
    environment.runUntilIdle();
    auto lines = vyra::SystemConsoleLog::recentLines();
    // One line for the start and one for the stop, so each command tries the lookup anew.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](const std::string& line) {
                      return line.find("Unable to load QRX UI extension: ") != std::string::npos;
                  }),
        2);
    install.source->extension = extension;
    browser->startSearchingForUnconfiguredAccessoriesMatchingPredicate(nullptr);
    environment.runUntilIdle();
    fake()->connect();
    environment.runUntilIdle();
    // Only the start given after the extension came back arrives; the earlier start and stop were
    // dropped, not queued.
    EXPECT_EQ(fake()->commands(), (std::vector<std::string> { "start" }));
}

TEST_F(BrowserTest, WithoutTheBundleCommandsDoNothing)
{
    // Done before the browser is created, so the bundle is already gone when it tries to load it.
    // Only the copy under the test's root is changed.
    fs::remove_all(vyra::ContainerPaths::resolve(vyra::AccessoryHostFramework::kFrameworkPath) / "PlugIns");
    vyra::SystemConsoleLog::clearRecentLines();
    auto browser = QRXWiFiUnconfiguredAccessoryBrowser::create({}, nullptr);
    browser->startSearchingForUnconfiguredAccessoriesMatchingPredicate(nullptr);
    environment.runUntilIdle();
    EXPECT_EQ(fake()->requestCount(), 0);
    auto lines = vyra::SystemConsoleLog::recentLines();
    // An assertion that ends the test, as back() on an empty list is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("QRX: Browser: ERROR: Unable to load EA QRX UI bundle."), std::string::npos);
}

TEST_F(BrowserTest, DebugLinesFollowTheLoggingDomain)
{
    EXPECT_FALSE(QRXLogging::isEnabled());
    // Ends the test on failure, since the checks below mean nothing while logging is off.
    ASSERT_TRUE(vyra::PrefsDomainStore::forDomain(QRXLogging::kDomain)->setBoolForKey(true, QRXLogging::kKey).ok());
    EXPECT_TRUE(QRXLogging::isEnabled());
    vyra::SystemConsoleLog::clearRecentLines();
    auto browser = QRXWiFiUnconfiguredAccessoryBrowser::create({}, nullptr);
    browser->stopSearchingForUnconfiguredAccessories();
    // Read without running the queues, so these lines have to be written during the create and
    // stop calls themselves.
    auto lines = vyra::SystemConsoleLog::recentLines();
    auto logged = [&](const std::string& text) {
        return std::any_of(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("### ApplicationDidEnterBackgroundNotification"));
    EXPECT_TRUE(logged("### principle:  QRXWiFiUnconfiguredAccessoryBrowserManager"));
    EXPECT_TRUE(logged("QRX: Browser: stopSearchingForAccessories"));
}

}
