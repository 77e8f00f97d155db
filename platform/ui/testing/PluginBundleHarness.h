#pragma once

#include "platform/foundation/BundleClassFactory.h"
#include "platform/foundation/Result.h"
#include "platform/ui/ListController.h"
#include "platform/ui/testing/PageStage.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vyra::testing {

class TaskEnvironment;

// What the tests of a settings plug-in need on a fresh root: the built bundle installed at its device path
// with its classes known by name (as after the host loaded it), a paired simulated watch, and pages shown on
// a navigation stack of their own.
//
//   PluginBundleHarness harness(environment);
//   harness.installBundle(BUILT_DIR, "/System/Library/VeskPreferenceBundles/Orlimbe.bundle", VyraBundleClassFactory());
//   harness.pairWatch();
//   auto page = harness.makePage("AccessibilityBridgeSettingsController");
//   harness.show(page);
class PluginBundleHarness {
public:
    explicit PluginBundleHarness(TaskEnvironment& environment);
    ~PluginBundleHarness();

    Status installBundle(
        const std::filesystem::path& builtBundle, const std::string& devicePath, const BundleClassFactory* classes);
    // Adds a simulated watch and pairs it through the registry, as an earlier run of the app did.
    Status pairWatch();
    // A page of the bundle by class name, reading its resources from the installed bundle.
    std::shared_ptr<ListController> makePage(const std::string& className) const;
    void show(const std::shared_ptr<ViewController>& page);

    const std::shared_ptr<NavigationController>& navigation() const { return m_stage.navigation; }
    UIDriver& driver() { return *m_stage.driver; }

private:
    TaskEnvironment& m_environment;
    std::filesystem::path m_bundlePath;
    PageStage m_stage;
};

}
