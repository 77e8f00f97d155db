#include "OrlimbeTestSupport.h"

#include "platform/foundation/BundleClassFactory.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchScript.h"

#include <filesystem>

extern "C" const vyra::BundleClassFactory* VyraBundleClassFactory();

namespace orlimbe::testing {

namespace fs = std::filesystem;
using namespace vyra;

namespace {

constexpr const char* kBundleDevicePath = "/System/Library/VeskPreferenceBundles/Orlimbe.bundle";

}

void OrlimbeTest::SetUp()
{
    fs::path installed = ContainerPaths::resolve(kBundleDevicePath);
    fs::create_directories(installed.parent_path());
    fs::copy(VYRA_ORLIMBE_BUNDLE_DIR, installed, fs::copy_options::recursive);
    ASSERT_TRUE(ResourceBundle::bundleWithHostPath(installed));
    const BundleClassFactory* classes = VyraBundleClassFactory();
    for (const auto& name : classes->classNames())
        ClassRegistry::shared().registerClass(name, [classes, name] { return classes->create(name); });

    SimulatedWatchCenter::shared().reset();
    auto added = SimulatedWatchCenter::shared().addWatch(SimulatedWatchIdentity {});
    ASSERT_TRUE(added.ok());
    watch = added.value();
    ASSERT_TRUE(SimulatedWatchScript::execute("watch pair").ok());
    environment.advance(10);
    ASSERT_FALSE(PairedWatchRegistry::sharedInstance()->pairedDevices().empty());
    WatchPrefsSync::clearPushLog();
}

void OrlimbeTest::TearDown()
{
    driver.reset();
    window.reset();
    navigation.reset();
    environment.runUntilIdle();
    SimulatedWatchCenter::shared().reset();
    environment.runUntilIdle();
}

std::shared_ptr<ListController> OrlimbeTest::makePage(const std::string& className)
{
    auto page = std::dynamic_pointer_cast<ListController>(ClassRegistry::shared().create(className));
    if (page)
        page->setBundleResourcePath(ContainerPaths::resolve(kBundleDevicePath));
    return page;
}

void OrlimbeTest::show(const std::shared_ptr<ListController>& page)
{
    navigation = NavigationController::createWithRootViewController(page);
    window = std::make_shared<Window>(Rect { { 0, 0 }, { 375, 667 } });
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    driver = std::make_unique<vyra::testing::UIDriver>(window, &environment);
    driver->settle();
}

Value OrlimbeTest::stored(const std::string& domain, const std::string& key)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(domain);
    (void)accessor->synchronize();
    return accessor->objectForKey(key);
}

void OrlimbeTest::store(const std::string& domain, const std::string& key, const Value& value)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(domain);
    ASSERT_TRUE(accessor->setObjectForKey(value, key).ok());
    ASSERT_TRUE(accessor->synchronize().ok());
}

std::vector<std::set<std::string>> OrlimbeTest::pushedKeys(const std::string& domain)
{
    std::vector<std::set<std::string>> keys;
    for (const auto& push : WatchPrefsSync::pushLog())
        if (push.domain == domain)
            keys.push_back(push.keys);
    return keys;
}

}
