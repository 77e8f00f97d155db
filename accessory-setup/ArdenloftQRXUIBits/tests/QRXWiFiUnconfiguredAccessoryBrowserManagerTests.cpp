/*
 * Drives the accessory browser manager against a fake extension and checks two things: the
 * commands that reach the extension and the notices the manager posts. The fixture puts the fake
 * in the place of the shared extension source, so a manager made by a test finds it during its own
 * set-up. A test calls the manager or makes the fake report as the extension would, runs the task
 * environment so that queued work happens, and then compares commands and notices. Swapping the
 * installed fake decides which extension the manager's next set-up meets.
 */
#include "accessory-setup/ArdenloftQRXUIBits/QRXUIRemoteViewController.h"
#include "accessory-setup/ArdenloftQRXUIBits/QRXWiFiUnconfiguredAccessoryBrowserManager.h"
#include "accessory-setup/QRXConstants.h"
#include "accessory-setup/testing/FakeQRXUIExtension.h"
#include "accessory-setup/testing/QRXNoticeRecorder.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace qrx;
using qrx::testing::FakeQRXUIExtension;
using qrx::testing::FakeQRXUIExtensionSource;
using qrx::testing::finishedNotice;
using qrx::testing::namesOf;
using qrx::testing::Notice;
using qrx::testing::stateNotice;
using vyra::Array;
using vyra::Dictionary;
using vyra::Value;

namespace {

// The members of the fixture are built in the order they are declared and destroyed in reverse.
// The notice recorder, the window and the screen therefore go while the task environment and the
// installed fake still exist.
class ManagerTest : public ::testing::Test {
protected:
    // Reads the installed extension anew at each call. After a test swaps
    // install.source->extension this means the replacement, so a test that still needs the old
    // fake has to keep its pointer first.
    std::shared_ptr<FakeQRXUIExtension> fake() { return install.source->extension; }

    // A manager whose session is up.
    std::shared_ptr<QRXWiFiUnconfiguredAccessoryBrowserManager> connectedManager()
    {
        auto manager = QRXWiFiUnconfiguredAccessoryBrowserManager::create();
        // The fatal ASSERT forms work only in functions that return void, so a null manager is
        // recorded as a failure here and the caller still gets the pointer.
        EXPECT_TRUE(manager);
        fake()->connect();
        environment.runUntilIdle();
        return manager;
    }

    // A start reaches the extension only once the remote view of its request is up.
    void expectStartWaitsForTheConnection(QRXWiFiUnconfiguredAccessoryBrowserManager& manager)
    {
        manager.startSearchingForUnconfiguredAccessories();
        environment.runUntilIdle();
        // An empty list here together with exactly one start below shows that the command was
        // held, not sent early, lost or sent twice. The caller must pass a manager whose current
        // request is not connected, on a fake that has had no commands.
        EXPECT_TRUE(fake()->commands().empty());
        fake()->connect();
        environment.runUntilIdle();
        EXPECT_EQ(fake()->commands(), (std::vector<std::string> { "start" }));
    }

    // The extension reports devices (found) and device dictionaries (removed).
    void report(const Array& found, const Array& removed = {})
    {
        fake()->host()->backendFoundNewQRXDevicesAndRemovedQRXDevices(found, removed);
        environment.runUntilIdle();
    }

    // Runs the queued work first, so that notices posted by pending tasks are included. Some tests
    // call it and ignore the result, to drop the notices of their preparation before the step they
    // check.
    std::vector<Notice> takeNotices()
    {
        environment.runUntilIdle();
        return m_notices.take();
    }

    // A screen inside a navigation controller in a window, to present the configuration interface from.
    std::shared_ptr<vyra::ViewController> presenter()
    {
        // The window is built at the first call and kept for the whole test, so later calls give
        // the same screen and a sheet left open by one case would still be there in the next.
        if (!m_window) {
            m_window = std::make_shared<vyra::Window>(vyra::Rect { { 0, 0 }, { 375, 667 } });
            m_screen = std::make_shared<vyra::ViewController>();
            m_window->setRootViewController(vyra::NavigationController::createWithRootViewController(m_screen));
            m_window->makeKeyAndVisible();
        }
        return m_screen;
    }
    // What the window shows over the screen (presented through the navigation controller).
    std::shared_ptr<vyra::ViewController> presentedSheet()
    {
        // Makes sure the window exists, so the check also works when nothing has been presented
        // yet.
        presenter();
        return m_window->rootViewController()->presentedViewController();
    }

    // Finds a record by its name and gives null when none matches. It needs an earlier device
    // report, because the manager has no set of accessories before the first one.
    QRXAccessoryPtr heldRecord(QRXWiFiUnconfiguredAccessoryBrowserManager& manager, const std::string& name)
    {
        for (const auto& record : manager.unconfiguredAccessories()->allObjects()) {
            if (record->name() == name)
                return record;
        }
        return nullptr;
    }

    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
    FakeQRXUIExtensionSource::Install install;

private:
    qrx::testing::QRXNoticeRecorder m_notices;
    std::shared_ptr<vyra::Window> m_window;
    std::shared_ptr<vyra::ViewController> m_screen;
};

// Expected first whenever a session is lost, ahead of the notice that the state is now 1.
const Notice kPurge { QRXWiFiUnconfiguredAccessoryBrowserPurgeAccessoriesSet, "" };

TEST_F(ManagerTest, SetupOpensOneRequestWithOneEmptyItem)
{
    auto manager = connectedManager();
    EXPECT_EQ(fake()->requestCount(), 1);
    // The request carries an array of one item, and that item is a dictionary with no entries; an
    // empty array would not match.
    EXPECT_EQ(fake()->inputItems(), (Array { Value(Dictionary {}) }));
    EXPECT_EQ(manager->currentRequestIdentifier(), "request#1");
    ASSERT_TRUE(manager->remoteViewController());
    EXPECT_EQ(manager->remoteViewController()->parent(), manager);
    // State 0 stands until the extension reports one: connecting alone does not change it.
    EXPECT_EQ(manager->currentBrowserState(), 0);
    EXPECT_FALSE(manager->isConfiguring());
}

TEST_F(ManagerTest, StartBeforeTheConnectionReachesTheExtensionOnlyOnceItIsUp)
{
    auto manager = QRXWiFiUnconfiguredAccessoryBrowserManager::create();
    ASSERT_TRUE(manager);
    expectStartWaitsForTheConnection(*manager);
}

// The skip goes by the state the extension reported. In state 2 the start is dropped and the stop
// is sent; in state 1 the stop is dropped and the start is sent. Four calls thus leave two
// commands, stop and then start.
TEST_F(ManagerTest, StartAndStopAreSkippedInTheStateTheyWouldReach)
{
    auto manager = connectedManager();
    fake()->host()->updateState(kBrowserStateSearching);
    manager->startSearchingForUnconfiguredAccessories();
    manager->stopSearchingForUnconfiguredAccessories();
    fake()->host()->updateState(kBrowserStateStopped);
    manager->stopSearchingForUnconfiguredAccessories();
    manager->startSearchingForUnconfiguredAccessories();
    environment.runUntilIdle();
    EXPECT_EQ(fake()->commands(), (std::vector<std::string> { "stop", "start" }));
    EXPECT_EQ(takeNotices(), (std::vector<Notice> { stateNotice(2), stateNotice(1) }));
}

TEST_F(ManagerTest, DeviceReportsBecomeRecordsAndNotices)
{
    auto manager = connectedManager();
    // Before the first report the set is null, not empty.
    EXPECT_FALSE(manager->unconfiguredAccessories());
    report({ Value(FakeQRXUIExtension::device("Lamp", "QRX-Lamp", "00:11")),
        Value(FakeQRXUIExtension::device("Plug", "QRX-Plug", "00:22")) });
    ASSERT_TRUE(manager->unconfiguredAccessories());
    EXPECT_EQ(namesOf(*manager->unconfiguredAccessories()), "Lamp,Plug");
    // Several records of one hardware address all go with one removed dictionary.
    report({ Value(FakeQRXUIExtension::device("Lamp 2", "QRX-Lamp2", "00:11")) });
    report({ Value(FakeQRXUIExtension::device("Kettle", "QRX-Kettle", "00:33")) },
        { Value(Dictionary { { kBrellingAssistantQRXDeviceMACAddressKey, Value("00:11") } }) });
    // The names are not in order of arrival: Plug was held before Kettle came.
    EXPECT_EQ(namesOf(*manager->unconfiguredAccessories()), "Kettle,Plug");
    // The last report held both a find and a removal, and the removal is announced first. Its one
    // address, 00:11, takes out Lamp and Lamp 2 in a single notice, and the notice for Kettle
    // follows.
    EXPECT_EQ(takeNotices(),
        (std::vector<Notice> { { QRXWiFiUnconfiguredAccessoriesAdded, "Lamp,Plug" },
            { QRXWiFiUnconfiguredAccessoriesAdded, "Lamp 2" }, { QRXWiFiUnconfiguredAccessoriesRemoved, "Lamp,Lamp 2" },
            { QRXWiFiUnconfiguredAccessoriesAdded, "Kettle" } }));
}

TEST_F(ManagerTest, AReportOfAHeldAccessoryKeepsTheHeldRecord)
{
    auto manager = connectedManager();
    auto lamp = FakeQRXUIExtension::device("Lamp", "QRX-Lamp", "00:11");
    report({ Value(lamp) });
    auto held = heldRecord(*manager, "Lamp");
    report({ Value(lamp) });
    EXPECT_EQ(manager->unconfiguredAccessories()->count(), 1u);
    // Compares the pointers, not the contents: a second report of the same device must not replace
    // the object, or callers that hold the record would no longer hold the one in the set.
    EXPECT_EQ(heldRecord(*manager, "Lamp"), held);
}

TEST_F(ManagerTest, TwoConfiguresInARowRunOnlyTheFirst)
{
    auto manager = connectedManager();
    report({ Value(FakeQRXUIExtension::device("Lamp", "QRX-Lamp", "00:11")),
        Value(FakeQRXUIExtension::device("Plug", "QRX-Plug", "00:22")) });
    manager->configureAccessoryWithConfigurationUIOnViewController(heldRecord(*manager, "Lamp"), presenter());
    // The presentation is complete before the second call. The missing second command therefore
    // shows that a configuration already running turns it away, and not that it waits for the
    // interface to come up.
    fake()->host()->_signalPresentationComplete();
    manager->configureAccessoryWithConfigurationUIOnViewController(heldRecord(*manager, "Plug"), presenter());
    environment.runUntilIdle();
    EXPECT_EQ(fake()->commands(), (std::vector<std::string> { "configure 00:11" }));
    EXPECT_TRUE(manager->isConfiguring());
    EXPECT_EQ(presentedSheet(), manager->remoteViewController());
    EXPECT_EQ(manager->remoteViewController()->modalPresentationStyle(), vyra::ModalPresentationStyle::FormSheet);
}

TEST_F(ManagerTest, CommandsWaitUntilTheInterfaceIsPresented)
{
    auto manager = connectedManager();
    report({ Value(FakeQRXUIExtension::device("Lamp", "QRX-Lamp", "00:11")) });
    manager->configureAccessoryWithConfigurationUIOnViewController(heldRecord(*manager, "Lamp"), presenter());
    manager->startSearchingForUnconfiguredAccessories();
    environment.runUntilIdle();
    // The configure command itself goes out without waiting for the presentation; the start made
    // after it is held back until the signal.
    EXPECT_EQ(fake()->commands(), (std::vector<std::string> { "configure 00:11" }));
    fake()->host()->_signalPresentationComplete();
    environment.runUntilIdle();
    EXPECT_EQ(fake()->commands(), (std::vector<std::string> { "configure 00:11", "start" }));
}

TEST_F(ManagerTest, EachDismissalStatusEndsTheConfiguration)
{
    struct Case {
        const char* name;
        long extensionStatus;
        bool presentedFirst;
        std::vector<Notice> notices;
    };
    const Notice removal { QRXWiFiUnconfiguredAccessoriesRemoved, "Lamp" };
    auto finished = [](int status) { return finishedNotice(status, "Lamp"); };
    // The extension's statuses map onto the three that browsers see: 0 stays 0, -6723 becomes 1,
    // and both -6736 and -6709 become 2. The last case leaves out the presentation signal, and the
    // dismissal must still end the configuration.
    const Case cases[] = {
        { "success removes the record, then finishes with 0", kErrorNone, true, { removal, finished(0) } },
        { "the user's cancel finishes with 1", kErrorUserCanceled, true, { finished(1) } },
        { "an unexpected failure finishes with 2", kErrorUnexpected, true, { finished(2) } },
        { "a bad state finishes with 2", kErrorBadState, true, { finished(2) } },
        { "a dismissal before the presentation completed", kErrorUserCanceled, false, { finished(1) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = connectedManager();
        report({ Value(FakeQRXUIExtension::device("Lamp", "QRX-Lamp", "00:11")) });
        // Drops the notice that Lamp was added, so the comparison below sees only what the
        // dismissal causes.
        takeNotices();
        manager->configureAccessoryWithConfigurationUIOnViewController(heldRecord(*manager, "Lamp"), presenter());
        environment.runUntilIdle();
        if (c.presentedFirst)
            fake()->host()->_signalPresentationComplete();
        fake()->host()->dismissWithStatus(c.extensionStatus);
        // Steps the environment's time on, where other tests only run what is ready; the sheet
        // must be gone by the checks below.
        environment.advance(1);
        EXPECT_EQ(takeNotices(), c.notices);
        EXPECT_FALSE(manager->isConfiguring());
        EXPECT_FALSE(manager->accessoryBeingConfigured());
        EXPECT_FALSE(presentedSheet());
        // Success alone takes the record out of the set. After a cancel or a failure it stays and
        // can be configured again.
        EXPECT_EQ(manager->unconfiguredAccessories()->count(), c.extensionStatus == kErrorNone ? 0u : 1u);
        // Nothing holds the later commands.
        manager->startSearchingForUnconfiguredAccessories();
        environment.runUntilIdle();
        EXPECT_EQ(fake()->commands().back(), "start");
        fake()->interrupt();
        environment.runUntilIdle();
        takeNotices();
        // Swapped only after the interruption has run, so the old manager's renewed set-up goes to
        // the old fake. The next case then starts with an extension that has seen no requests or
        // commands.
        install.source->extension = std::make_shared<FakeQRXUIExtension>();
    }
}

// What a Wi-Fi shutdown sends depends on the reported state alone: no configuration was begun
// here, yet state 3 still leads to a cancel.
TEST_F(ManagerTest, WifiShutdownActsByState)
{
    struct Case {
        long state;
        std::vector<std::string> commands;
    };
    const Case cases[] = { { 1, {} }, { 2, { "stop" } }, { 3, { "cancel" } } };
    auto manager = connectedManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        fake()->host()->updateState(c.state);
        // One manager and one fake serve all cases, so commands pile up. Counting them first lets
        // each case compare only its own: the third starts at 1, behind the stop of the second.
        size_t before = fake()->commands().size();
        fake()->host()->wifiDidShutdown();
        environment.runUntilIdle();
        auto commands = fake()->commands();
        EXPECT_EQ(std::vector<std::string>(commands.begin() + before, commands.end()), c.commands);
    }
}

TEST_F(ManagerTest, ACrashMidConfigurationEndsItAndSetsUpAgain)
{
    struct Case {
        const char* name;
        bool configuringReported;
    };
    // Whether or not the extension had reported state 3 before it went.
    const Case cases[] = { { "after state 3", true }, { "before state 3", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        install.source->extension = std::make_shared<FakeQRXUIExtension>();
        auto manager = connectedManager();
        report({ Value(FakeQRXUIExtension::device("Lamp", "QRX-Lamp", "00:11")) });
        manager->configureAccessoryWithConfigurationUIOnViewController(heldRecord(*manager, "Lamp"), presenter());
        environment.runUntilIdle();
        if (c.configuringReported)
            fake()->host()->updateState(kBrowserStateConfiguring);
        takeNotices();
        // Kept because fake() means the replacement from the next line on. The replacement is
        // installed before the interruption so that the manager's new set-up finds it.
        auto crashed = fake();
        install.source->extension = std::make_shared<FakeQRXUIExtension>();
        crashed->interrupt();
        environment.advance(1);
        // The order matters to observers: first the purge, then state 1, and last the end of the
        // configuration with status 2 for the accessory that was being configured.
        EXPECT_EQ(takeNotices(), (std::vector<Notice> { kPurge, stateNotice(1), finishedNotice(2, "Lamp") }));
        EXPECT_FALSE(manager->isConfiguring());
        EXPECT_FALSE(presentedSheet());
        // The manager keeps its own records; a new session takes the later commands.
        EXPECT_EQ(manager->unconfiguredAccessories()->count(), 1u);
        // The new request is opened without any command from the caller, and before the fake has
        // connected.
        EXPECT_EQ(fake()->requestCount(), 1);
        manager->startSearchingForUnconfiguredAccessories();
        manager->configureAccessoryWithConfigurationUIOnViewController(heldRecord(*manager, "Lamp"), presenter());
        environment.runUntilIdle();
        // Both commands wait for the new connection, and below they arrive in the order they were
        // called.
        EXPECT_TRUE(fake()->commands().empty());
        fake()->connect();
        environment.runUntilIdle();
        EXPECT_EQ(fake()->commands(), (std::vector<std::string> { "start", "configure 00:11" }));
        // Ends this configuration so that the window, which all cases share, shows no sheet when
        // the next case presents one.
        fake()->host()->dismissWithStatus(kErrorUserCanceled);
        environment.advance(1);
    }
}

TEST_F(ManagerTest, ACompletedOrCancelledRequestSetsUpAgain)
{
    struct Case {
        const char* name;
        // A pointer to the fake's member function that ends the request, so both endings run
        // through the same checks.
        void (FakeQRXUIExtension::*end)();
    };
    const Case cases[]
        = { { "completed", &FakeQRXUIExtension::complete }, { "cancelled", &FakeQRXUIExtension::cancel } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        install.source->extension = std::make_shared<FakeQRXUIExtension>();
        auto manager = connectedManager();
        takeNotices();
        ((*fake()).*c.end)();
        environment.runUntilIdle();
        EXPECT_EQ(takeNotices(), (std::vector<Notice> { kPurge, stateNotice(1) }));
        EXPECT_FALSE(manager->remoteViewController());
        // The same fake stays installed, so it counts both the request from create() and the one
        // opened after the first ended. The remote view stays null until that second request
        // connects.
        EXPECT_EQ(fake()->requestCount(), 2);
        expectStartWaitsForTheConnection(*manager);
    }
}

TEST_F(ManagerTest, NoExtensionGivesNoManagerAndIsTriedAgain)
{
    install.source->extension = nullptr;
    // Cleared so that the last line read below comes from this create() call.
    vyra::SystemConsoleLog::clearRecentLines();
    EXPECT_FALSE(QRXWiFiUnconfiguredAccessoryBrowserManager::create());
    auto lines = vyra::SystemConsoleLog::recentLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(
        lines.back().find("Unable to load QRX UI extension: no extension com.quelm.Ardenloft.QRXUI"), std::string::npos)
        << lines.back();
    // A failed create() leaves nothing behind that blocks a later one: once an extension is there,
    // the next call succeeds.
    install.source->extension = std::make_shared<FakeQRXUIExtension>();
    EXPECT_TRUE(QRXWiFiUnconfiguredAccessoryBrowserManager::create());
}

TEST_F(ManagerTest, AnExtensionGoneAtTheSetUpAfterAnInterruptionIsFoundByTheNextCommand)
{
    auto manager = connectedManager();
    auto crashed = fake();
    // Taken away before the interruption, so the set-up that follows finds no extension and the
    // manager is left without a request.
    install.source->extension = nullptr;
    crashed->interrupt();
    environment.runUntilIdle();
    EXPECT_FALSE(manager->currentRequestIdentifier());
    install.source->extension = std::make_shared<FakeQRXUIExtension>();
    // The start has to open the missing request itself and then wait for its connection; the count
    // of 1 below shows that it opens just one.
    expectStartWaitsForTheConnection(*manager);
    EXPECT_EQ(fake()->requestCount(), 1);
}

}
