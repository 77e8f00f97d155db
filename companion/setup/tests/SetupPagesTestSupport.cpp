/*
 * Builds and takes down the surroundings in which setup pages are tested: a window, a flow driver,
 * a recording host, a local server and simulated watches. SetUp clears the shared services before
 * creating the driver but does not start the flow; a test does that itself or through
 * startFlowPastCapture(). The page factories store what they create in capture and standIns, so
 * the test can steer pages that the flow made. The remaining helpers read the results back as
 * watch messages, page names, screenshots and log lines.
 */
#include "SetupPagesTestSupport.h"

#include "companion/app/BRVBackupManager.h"
#include "companion/setup/flow/BRVSetupPagesHost.h"
#include "platform/account/UserAccountCenter.h"
#include "platform/account/UserAccountStore.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/net/HostReachability.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/SimulatedWatchCenter.h"

namespace vyra::testing {

// Pass only values a property list can hold, since the result is unwrapped without a check.
std::string plistText(const Dictionary& values)
{
    auto data = PropertyListCodec::serialize(Value(values), PropertyListCodec::Format::Xml).value();
    return std::string(data.begin(), data.end());
}

void SetupPagesTest::SetUp()
{
    // Kept so that TearDown can put the earlier bundle back.
    m_previousBundle = ResourceBundle::mainBundle();
    ResourceBundle::setMainBundle(ResourceBundle::bundleWithHostPath(BRIDGE_RESOURCE_DIR));
    // These services are shared by the whole process, so whatever an earlier test left in them has
    // to go before the driver is created.
    SimulatedWatchCenter::shared().reset();
    PairedWatchRegistry::sharedInstance()->resetForTesting();
    server.clearRequests();
    AggregateReporter::shared().reset();
    HostReachability::shared().resetForTesting();
    DevicePolicyService::sharedConnection().resetForTesting();
    UserAccountStore::shared()->removeAllAccounts();
    BRVBackupManager::sharedBackupManager()->setActiveBackup(std::nullopt);
    SystemConsoleLog::clearRecentLines();

    UserAccountCenter::resetForTesting();
    (void)PrefsDomainStore::forDomain(UserAccountCenter::kSettingsDomain)
        ->setObjectForKey(Value(server.baseUrl()), UserAccountCenter::kServiceUrlKey);
    Dictionary configuration { { "genericTermsURL", Value(server.url("/terms")) },
        { "passwordResetURL", Value("/password-reset") }, { "accountRepairURL", Value("/repair") } };
    auto body = PropertyListCodec::serialize(Value(configuration), PropertyListCodec::Format::Xml).value();
    // The handler runs after SetUp has returned, so it keeps its own copy of body.
    server.on("GET", "/configuration", [body](auto&) {
        return HttpsTestServer::Reply(200, "application/x-plist", std::string(body.begin(), body.end()));
    });

    // m_seen counts messages of the current watch, so the two are reset together.
    watch.reset();
    m_seen = 0;
    host = std::make_shared<TestSetupFlowHost>();
    host->channel = SetupChannelController::create();
    // The pages and the driver get the same host, so calls from both end up in one record.
    BRVSetSetupPagesHostForTesting(host);

    BRVGandleControllerClass captureClass;
    captureClass.name = "BRVPindleCaptureViewController";
    // Runs each time the flow creates the page, so capture is null until then and afterwards
    // points to the newest one.
    captureClass.create = [this] {
        capture = std::make_shared<TestCapturePage>();
        return std::static_pointer_cast<BRVGandleController>(capture);
    };
    classes.push_back(std::make_unique<ScopedPageClass>(captureClass));

    window = std::make_shared<Window>(Screen::mainScreen().bounds());
    root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    driver = BRVSetupController::create(host);
    root->presentViewController(driver->navigationController(), false);
    ui = std::make_unique<UIDriver>(window, &env);
    env.runUntilIdle();
}

void SetupPagesTest::TearDown()
{
    // The driver and UI go first, and pending work then runs while the test pages and host are
    // still registered.
    driver.reset();
    ui.reset();
    env.runUntilIdle();
    classes.clear();
    BRVSetSetupPagesHostForTesting(nullptr);
    BRVBackupManager::sharedBackupManager()->setActiveBackup(std::nullopt);
    UserAccountStore::shared()->removeAllAccounts();
    UserAccountCenter::resetForTesting();
    HostReachability::shared().resetForTesting();
    DevicePolicyService::sharedConnection().resetForTesting();
    SimulatedWatchCenter::shared().reset();
    env.runUntilIdle();
    // Restored last, so that work drained just above still finds the test resources.
    ResourceBundle::setMainBundle(m_previousBundle);
}

void SetupPagesTest::standIn(const std::string& name, std::string superclass)
{
    BRVGandleControllerClass pageClass;
    pageClass.name = name;
    pageClass.superclassName = std::move(superclass);
    // The name is captured by copy because the factory outlives this call. Each new page replaces
    // the earlier one under its name in standIns.
    pageClass.create = [this, name] {
        auto page = std::make_shared<TestSetupPage>(name);
        // A stand-in shows nothing of its own, not even its class name as a back title.
        page->setTitle("");
        standIns[name] = page;
        return std::static_pointer_cast<BRVGandleController>(page);
    };
    classes.push_back(std::make_unique<ScopedPageClass>(pageClass));
}

SimulatedWatchPtr SetupPagesTest::pairWatch(SimulatedWatchIdentity identity)
{
    auto added = SimulatedWatchCenter::shared().addWatch(std::move(identity));
    EXPECT_TRUE(added.ok());
    watch = *added;
    host->device = pairWatchByMagicCode(env, watch);
    EXPECT_TRUE(host->device);
    env.runUntilIdle();
    // Skips what was sent during pairing: after 3 such messages and 2 later ones, newMessages()
    // looks only at the last 2.
    m_seen = watch->setupMessages().size();
    return watch;
}

void SetupPagesTest::startFlowPastCapture()
{
    // Must come before done(), because capture is set only once the flow has created the page. To
    // use a particular watch, call pairWatch() before this method.
    driver->run();
    if (!watch)
        pairWatch();
    capture->done();
    // The watch answers setup queries after a short delay.
    env.advance(2);
}

std::vector<std::string> SetupPagesTest::newMessages(bool includePages)
{
    env.runUntilIdle();
    if (!watch)
        return {};
    auto all = watch->setupMessages();
    std::vector<std::string> fresh;
    for (size_t i = m_seen; i < all.size(); ++i) {
        if (!includePages && (all[i].starts_with("push-page") || all[i].starts_with("pop-to-page")))
            continue;
        fresh.push_back(all[i]);
    }
    // Page messages that were filtered out count as seen too, so a later call with includePages
    // set will not return them.
    m_seen = all.size();
    return fresh;
}

std::vector<std::string> SetupPagesTest::pageNames() const
{
    // Lists the driver's controllers, not the navigation stack. For a page that supplies its view
    // controller, topClassName() gives the supplied controller's name instead.
    std::vector<std::string> names;
    for (auto& page : driver->gandleControllers())
        names.push_back(page->className());
    return names;
}

std::string SetupPagesTest::topClassName() const
{
    auto top = driver->navigationController()->topViewController();
    return top ? top->className() : std::string();
}

std::filesystem::path SetupPagesTest::render(const std::string& name)
{
    auto folder = std::filesystem::current_path() / "screens";
    std::filesystem::create_directories(folder);
    auto path = folder / (name + ".png");
    // A failed render marks the test as failed but does not stop it, and the path is still
    // returned.
    EXPECT_TRUE(ui->renderPNG(path).ok());
    return path;
}

bool SetupPagesTest::logged(const std::string& text) const
{
    // Looks within one line at a time, so text that spans two lines is not found.
    for (auto& line : SystemConsoleLog::recentLines()) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

}
