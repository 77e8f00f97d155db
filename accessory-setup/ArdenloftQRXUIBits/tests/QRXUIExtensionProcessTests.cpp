// The manager against the stand-in configuration extension running as its own process, through the platform's
// extension runtime: the remote view's interfaces as calls over the request's connection, a crash as the end of
// the process.
#include "accessory-setup/ArdenloftQRXUIBits/QRXUIRemoteViewController.h"
#include "accessory-setup/ArdenloftQRXUIBits/QRXWiFiUnconfiguredAccessoryBrowserManager.h"
#include "accessory-setup/QRXConstants.h"
#include "accessory-setup/testing/QRXNoticeRecorder.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/ExtensionRuntime.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace qrx;
using qrx::testing::finishedNotice;
using qrx::testing::Notice;
using qrx::testing::stateNotice;
using vyra::Value;
namespace fs = std::filesystem;

namespace {

// Each test gets its own container root, window and notice recorder. Members are destroyed in
// reverse order of declaration, so the root is declared first to outlive everything that may still
// use files in it.
class ExtensionProcessTest : public ::testing::Test {
protected:
    // The extension is copied into the folder the extension runtime reads before a test creates a
    // manager, because create returns null if the lookup fails. The root view controller in the
    // window is what configurations are presented on.
    void SetUp() override
    {
        fs::path folder = vyra::ContainerPaths::ensureDirectory(
            vyra::ContainerPaths::resolve(vyra::ExtensionRuntime::kExtensionsFolder));
        fs::copy(VYRA_QRXUI_TEST_EXTENSION_DIR, folder / "QRXUITestExtension.extension", fs::copy_options::recursive);
        window = std::make_shared<vyra::Window>(vyra::Rect { { 0, 0 }, { 375, 667 } });
        window->setRootViewController(std::make_shared<vyra::ViewController>());
        window->makeKeyAndVisible();
    }

    void script(const vyra::Dictionary& script)
    {
        fs::path path = vyra::ContainerPaths::resolve("/var/tmp/QRXUITestExtension.plist");
        vyra::ContainerPaths::ensureDirectory(path.parent_path());
        ASSERT_TRUE(vyra::PropertyListCodec::writeFile(Value(script), path, vyra::PropertyListCodec::Format::Xml).ok());
    }

    // Advances the task environment between checks, since the notices depend on queued tasks and
    // another process and would not arrive if the test merely blocked.
    bool waitFor(const Notice& notice)
    {
        return notices.waitFor(notice, [this] { environment.advance(1); });
    }

    // A manager that searched and found the stand-in's two accessories.
    std::shared_ptr<QRXWiFiUnconfiguredAccessoryBrowserManager> searchingManager()
    {
        // Uses create, not sharedInstance, so no session or accessory set carries over from one
        // test to the next.
        auto manager = QRXWiFiUnconfiguredAccessoryBrowserManager::create();
        EXPECT_TRUE(manager);
        if (!manager)
            return nullptr;
        manager->startSearchingForUnconfiguredAccessories();
        EXPECT_TRUE(waitFor({ QRXWiFiUnconfiguredAccessoriesAdded, "Lamp,Plug" }));
        // Discards the notices from the search, so what a test takes later begins with its own
        // actions.
        notices.take();
        return manager;
    }

    QRXAccessoryPtr lamp(QRXWiFiUnconfiguredAccessoryBrowserManager& manager)
    {
        return manager.unconfiguredAccessories()->sortedObjects().front();
    }

    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
    qrx::testing::QRXNoticeRecorder notices;
    std::shared_ptr<vyra::Window> window;
};

TEST_F(ExtensionProcessTest, ASearchFindsTheExtensionsAccessories)
{
    auto manager = searchingManager();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->currentBrowserState(), kBrowserStateSearching);
    EXPECT_EQ(manager->unconfiguredAccessories()->count(), 2u);
    EXPECT_EQ(lamp(*manager)->properties(), 1u);
}

TEST_F(ExtensionProcessTest, EachEndOfAConfiguration)
{
    struct Case {
        const char* outcome;
        std::vector<Notice> notices;
    };
    // The notices are listed in the order they must arrive. For success the removal precedes the
    // finished notice, because dismissWithStatus takes the accessory out of the set first.
    // Shutdown expects the same as cancel: wifiDidShutdown finds the configuring state and calls
    // cancelActiveConfiguration.
    const Case cases[] = {
        { "success", { stateNotice(3), { QRXWiFiUnconfiguredAccessoriesRemoved, "Lamp" }, finishedNotice(0, "Lamp") } },
        { "cancel", { stateNotice(3), finishedNotice(1, "Lamp") } },
        { "fail", { stateNotice(3), finishedNotice(2, "Lamp") } },
        // Wi-Fi going off while configuring cancels the configuration.
        { "shutdown", { stateNotice(3), finishedNotice(1, "Lamp") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        script({ { "Configure", Value(c.outcome) } });
        auto manager = searchingManager();
        ASSERT_TRUE(manager);
        manager->configureAccessoryWithConfigurationUIOnViewController(lamp(*manager), window->rootViewController());
        // State 1 marks the end of each case, and waiting for it collects whatever the extension
        // sends around the finish. Those notices are then erased, so neither their number nor
        // their position affects the comparison.
        ASSERT_TRUE(waitFor(stateNotice(1)));
        auto seen = notices.take();
        std::erase_if(seen, [](const Notice& notice) { return notice == stateNotice(1); });
        EXPECT_EQ(seen, c.notices);
        EXPECT_FALSE(manager->isConfiguring());
        EXPECT_FALSE(window->rootViewController()->presentedViewController());
    }
}

// The process ends without reporting a status, so the finish with result 2 comes from
// sessionEnded, which also purges the browsers' sets and sets up again. The second search succeeds
// only if the stored state went back to stopped and the new session opened the gate.
TEST_F(ExtensionProcessTest, ACrashMidConfigurationEndsItAndTheNextProcessTakesLaterCommands)
{
    script({ { "Configure", Value("crash") } });
    auto manager = searchingManager();
    ASSERT_TRUE(manager);
    manager->configureAccessoryWithConfigurationUIOnViewController(lamp(*manager), window->rootViewController());
    ASSERT_TRUE(waitFor(finishedNotice(2, "Lamp")));
    auto seen = notices.take();
    EXPECT_NE(
        std::find(seen.begin(), seen.end(), Notice { QRXWiFiUnconfiguredAccessoryBrowserPurgeAccessoriesSet, "" }),
        seen.end());
    EXPECT_EQ(manager->currentBrowserState(), kBrowserStateStopped);
    EXPECT_FALSE(manager->isConfiguring());
    // The manager kept its records, so the new process's report hands out the same ones again.
    manager->startSearchingForUnconfiguredAccessories();
    EXPECT_TRUE(waitFor({ QRXWiFiUnconfiguredAccessoriesAdded, "Lamp,Plug" }));
    // Still two, not four: the new process's reports match the records already held and add no
    // others.
    EXPECT_EQ(manager->unconfiguredAccessories()->count(), 2u);
}

// The extension is scripted to wait, so only the host's cancel can end this configuration, and it
// must come back as result 1 with the accessory's record.
TEST_F(ExtensionProcessTest, AHostCancelEndsAWaitingConfiguration)
{
    script({ { "Configure", Value("wait") } });
    auto manager = searchingManager();
    ASSERT_TRUE(manager);
    manager->configureAccessoryWithConfigurationUIOnViewController(lamp(*manager), window->rootViewController());
    ASSERT_TRUE(waitFor(stateNotice(3)));
    manager->cancelActiveConfiguration();
    EXPECT_TRUE(waitFor(finishedNotice(1, "Lamp")));
}

}

namespace {

TEST_F(ExtensionProcessTest, TheConfigurationScreenIsReadAndTappedThroughTheRemoteView)
{
    script({ { "Configure", Value("wait") } });
    auto manager = searchingManager();
    ASSERT_TRUE(manager);
    manager->configureAccessoryWithConfigurationUIOnViewController(lamp(*manager), window->rootViewController());
    ASSERT_TRUE(waitFor(stateNotice(3)));
    vyra::testing::UIDriver driver(window, &environment);
    // The state notice can arrive before the remote view has drawn anything, so the test waits for
    // the text itself and prints what is on screen if it never shows.
    ASSERT_TRUE(notices.waitUntil([&] { return driver.isShowing("Set up 00:11"); }, [&] { environment.advance(1); }))
        << driver.screenText();
    EXPECT_EQ(manager->remoteViewController()->modalPresentationStyle(), vyra::ModalPresentationStyle::FormSheet);
    // Kept in the build folder, to be looked at.
    fs::create_directories(VYRA_QRX_SCREENS_DIR);
    auto picture = fs::path(VYRA_QRX_SCREENS_DIR) / "configuration.png";
    EXPECT_TRUE(driver.renderPNG(picture).ok());
    EXPECT_TRUE(fs::file_size(picture) > 0);
    EXPECT_TRUE(driver.tap("Fail").ok());
    EXPECT_TRUE(waitFor(finishedNotice(2, "Lamp")));
    // Can be checked at once, because dismissWithStatus asks for the dismissal before it posts the
    // finished notice.
    EXPECT_FALSE(window->rootViewController()->presentedViewController());
}

}
