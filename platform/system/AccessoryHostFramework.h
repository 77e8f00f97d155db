#pragma once

#include "platform/foundation/ResourceBundle.h"

#include <memory>

namespace vyra {

// The accessory framework "com.quelm.Ardenloft": a framework bundle of the device whose built-in plug-ins folder
// holds the accessory bundles apps load at run time, and the names such code looks up in the interface toolkit's
// library instead of linking it.
//
//   auto framework = AccessoryHostFramework::bundle();
//   auto plugIn = ResourceBundle::bundleWithHostPath(framework->builtInPlugInsPath() / "Some.bundle");
//   void* toolkit = dlopen(AccessoryHostFramework::kViewToolkitLibrary, RTLD_NOW);
//   auto* name = static_cast<const char* const*>(dlsym(toolkit, AccessoryHostFramework::kDidEnterBackgroundSymbol));
class AccessoryHostFramework {
public:
    static constexpr const char* kBundleIdentifier = "com.quelm.Ardenloft";
    static constexpr const char* kFrameworkPath = "/System/Library/PrivateFrameworks/Ardenloft.framework";
    // The interface toolkit's library: the platform's own, already loaded in every process of the system.
    static constexpr const char* kViewToolkitLibrary = "libvyra.so";
    // Its C symbol (a `const char* const`) that holds the name of the application's did-enter-background notice.
    static constexpr const char* kDidEnterBackgroundSymbol = "VyraApplicationDidEnterBackgroundNotification";

    // The framework's bundle, by its identifier; null when it is not installed under the root.
    static std::shared_ptr<ResourceBundle> bundle();
};

}
