#include "platform/ui/testing/PluginBundleHarness.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchScript.h"

namespace vyra::testing {

namespace fs = std::filesystem;

PluginBundleHarness::PluginBundleHarness(TaskEnvironment& environment)
    : m_environment(environment)
{
    SimulatedWatchCenter::shared().reset();
}

PluginBundleHarness::~PluginBundleHarness()
{
    m_driver.reset();
    m_window.reset();
    m_navigation.reset();
    m_environment.runUntilIdle();
    SimulatedWatchCenter::shared().reset();
    m_environment.runUntilIdle();
}

Status PluginBundleHarness::installBundle(
    const fs::path& builtBundle, const std::string& devicePath, const BundleClassFactory* classes)
{
    m_bundlePath = ContainerPaths::resolve(devicePath);
    std::error_code ec;
    fs::create_directories(m_bundlePath.parent_path(), ec);
    fs::copy(builtBundle, m_bundlePath, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec || !ResourceBundle::bundleWithHostPath(m_bundlePath))
        return Error::withDescription("PluginBundleHarness", 1, "cannot install " + builtBundle.string());
    for (const auto& name : classes->classNames())
        ClassRegistry::shared().registerClass(name, [classes, name] { return classes->create(name); });
    return {};
}

Status PluginBundleHarness::pairWatch()
{
    auto added = SimulatedWatchCenter::shared().addWatch(SimulatedWatchIdentity {});
    if (!added.ok())
        return added.error();
    auto paired = SimulatedWatchScript::execute("watch pair");
    if (!paired.ok())
        return paired.error();
    m_environment.advance(10);
    if (PairedWatchRegistry::sharedInstance()->pairedDevices().empty())
        return Error::withDescription("PluginBundleHarness", 2, "the watch did not pair");
    WatchPrefsSync::clearPushLog();
    return {};
}

std::shared_ptr<ListController> PluginBundleHarness::makePage(const std::string& className) const
{
    auto page = std::dynamic_pointer_cast<ListController>(ClassRegistry::shared().create(className));
    if (page)
        page->setBundleResourcePath(m_bundlePath);
    return page;
}

void PluginBundleHarness::show(const std::shared_ptr<ViewController>& page)
{
    m_navigation = NavigationController::createWithRootViewController(page);
    m_window = std::make_shared<Window>(Rect { { 0, 0 }, { 375, 667 } });
    m_window->setRootViewController(m_navigation);
    m_window->makeKeyAndVisible();
    m_driver = std::make_unique<UIDriver>(m_window, &m_environment);
    m_driver->settle();
}

}
