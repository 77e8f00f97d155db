/*
 * Prepares a settings plug-in's bundle and its pages for tests. Installing copies the bundle to
 * its device path and registers its classes, which making a page by name relies on. The
 * constructor and destructor both clear the shared watch center, so watches do not pass from one
 * test to the next.
 */
#include "platform/ui/testing/PluginBundleHarness.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/watch/SimulatedWatchCenter.h"

namespace vyra::testing {

namespace fs = std::filesystem;

PluginBundleHarness::PluginBundleHarness(TaskEnvironment& environment)
    : m_environment(environment)
{
    SimulatedWatchCenter::shared().reset();
}

PluginBundleHarness::~PluginBundleHarness()
{
    // The stack goes first, so the page is released by the stage before the watches are removed
    // and the remaining work runs.
    m_stage.closeStack();
    removeSimulatedWatches(m_environment);
}

Status PluginBundleHarness::installBundle(
    const fs::path& builtBundle, const std::string& devicePath, const BundleClassFactory* classes)
{
    m_bundlePath = ContainerPaths::resolve(devicePath);
    std::error_code ec;
    fs::create_directories(m_bundlePath.parent_path(), ec);
    fs::copy(builtBundle, m_bundlePath, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    // A copy without an error is not enough: the result must also open as a resource bundle before
    // any class is registered.
    if (ec || !ResourceBundle::bundleWithHostPath(m_bundlePath))
        return Error::withDescription("PluginBundleHarness", 1, "cannot install " + builtBundle.string());
    // Each creator keeps the raw factory pointer, so the factory must be non-null and outlive
    // these registrations.
    for (const auto& name : classes->classNames())
        ClassRegistry::shared().registerClass(name, [classes, name] { return classes->create(name); });
    return {};
}

Status PluginBundleHarness::pairWatch()
{
    auto added = addSimulatedWatch();
    if (!added.ok())
        return added.error();
    auto paired = pairSimulatedWatch(m_environment);
    if (!paired.ok())
        return paired;
    // Pairing may push preferences itself; emptying the log leaves a test with only the pushes it
    // causes.
    WatchPrefsSync::clearPushLog();
    return {};
}

std::shared_ptr<ListController> PluginBundleHarness::makePage(const std::string& className) const
{
    // Null when the name gives no object or one that is not a list controller, so callers check
    // before use.
    auto page = std::dynamic_pointer_cast<ListController>(ClassRegistry::shared().create(className));
    if (page)
        page->setBundleResourcePath(m_bundlePath);
    return page;
}

void PluginBundleHarness::show(const std::shared_ptr<ViewController>& page)
{
    m_stage.showOnOwnStack(page, m_environment);
}

}
