#pragma once

#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/Result.h"
#include "platform/ui/Specifier.h"

#include <memory>
#include <string>

namespace vyra {

class ViewController;

// How the settings list kit opens a row that names a bundle ("bundle" with "isController"): it finds the
// bundle folder, loads the bundle's code and makes its principal class, which is the row's page.
class SettingsBundleLoader {
public:
    // Where rows find their bundle: the watch applications folder (the settings plug-ins) when the row has
    // "searchApplicationsBundlePath", the internal folder with "searchInternalBundlePath", else the folder of
    // the bundles that the host's own list files open.
    static constexpr const char* kWatchApplicationsBundlePath = ResourceBundle::kSettingsPlugInFolder;
    static constexpr const char* kWatchInternalBundlePath = "/System/Library/VeskPreferenceBundles/Internal/";
    static constexpr const char* kBundlesPath = "/System/Library/VeskPreferenceBundles/";
    static constexpr const char* kSearchInternalBundlePathKey = "searchInternalBundlePath";
    static constexpr const char* kBundleExtension = ".bundle";

    static constexpr const char* kErrorDomain = "vyra.SettingsBundleLoader";
    enum ErrorCode : int64_t {
        kErrorNoBundle = 1, // the row's bundle folder does not exist
        kErrorNotAPage = 2, // the principal class is no page
    };

    // True when the row is opened through its bundle.
    static bool isBundleSpecifier(const Specifier& specifier);
    // The device path of the row's bundle folder (symbolic links not yet resolved); empty without "bundle".
    static std::string bundlePathForSpecifier(const Specifier& specifier);
    // The row's bundle, symbolic links resolved; null when it does not exist.
    static ResourceBundlePtr bundleForSpecifier(const Specifier& specifier);

    // Loads the bundle's code (once per process), makes its classes known to the class registry (its list
    // files name them) and answers a new instance of its principal class. A list page gets the bundle's
    // folder as its resource folder unless it chose one itself.
    static Result<std::shared_ptr<ViewController>> principalControllerForBundle(const ResourceBundle& bundle);
    static Result<std::shared_ptr<ViewController>> principalControllerForSpecifier(const Specifier& specifier);
};

}
