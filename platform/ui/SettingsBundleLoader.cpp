/*
 * Turns a settings row into the page its bundle provides. The row's properties give a device path,
 * the path is resolved to an existing folder, and the code loaded from there supplies the page
 * object. Each step hands its result to the next, and the first one that fails ends the chain with
 * a null bundle or an error. The bundle's classes go into the shared class registry on the way, so
 * the registry is changed even if making the page fails afterwards.
 */
#include "platform/ui/SettingsBundleLoader.h"

#include "platform/foundation/BundleLoader.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ListController.h"

#include <filesystem>

namespace vyra {

namespace fs = std::filesystem;

namespace {

bool isSafeBundleName(const std::string& name)
{
    // A row names a bundle inside one folder, never a path.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

}

bool SettingsBundleLoader::isBundleSpecifier(const Specifier& specifier)
{
    // Both properties are needed: a bundle name without the controller flag does not count.
    return !specifier.stringProperty(SpecifierKey::kBundle).empty()
        && specifier.property(SpecifierKey::kIsController).toBool();
}

std::string SettingsBundleLoader::bundlePathForSpecifier(const Specifier& specifier)
{
    std::string name = specifier.stringProperty(SpecifierKey::kBundle);
    if (!isSafeBundleName(name))
        return {};
    std::string folder = kBundlesPath;
    // The applications folder wins when a row sets both search flags.
    if (specifier.property(SpecifierKey::kSearchApplicationsBundlePath).toBool())
        folder = kWatchApplicationsBundlePath;
    else if (specifier.property(kSearchInternalBundlePathKey).toBool())
        folder = kWatchInternalBundlePath;
    // No separator is inserted, so the folder constants must end in a slash: name "Foo" gives the
    // folder, then "Foo.bundle".
    return folder + name + kBundleExtension;
}

ResourceBundlePtr SettingsBundleLoader::bundleForSpecifier(const Specifier& specifier)
{
    std::string devicePath = bundlePathForSpecifier(specifier);
    if (devicePath.empty())
        return nullptr;
    std::error_code ec;
    // canonical() needs an existing path; with an error code it reports a missing folder there
    // instead of throwing.
    fs::path path = fs::canonical(ContainerPaths::resolve(devicePath), ec);
    if (ec)
        return nullptr;
    return ResourceBundle::bundleWithHostPath(path);
}

Result<std::shared_ptr<ViewController>> SettingsBundleLoader::principalControllerForBundle(const ResourceBundle& bundle)
{
    auto factory = BundleLoader::load(bundle);
    if (!factory.ok())
        return factory.error();
    const BundleClassFactory* classes = factory.value();
    // Registered before the principal object is made, so its construction can already look the
    // names up. The lambda copies the name but holds a plain pointer to the factory, which must
    // outlive the registry entry.
    for (const auto& name : classes->classNames())
        ClassRegistry::shared().registerClass(name, [classes, name] { return classes->create(name); });

    auto object = BundleLoader::createPrincipalObject(bundle);
    if (!object.ok())
        return object.error();
    auto controller = std::dynamic_pointer_cast<ViewController>(object.value());
    if (!controller) {
        Error error = Error::withDescription(kErrorDomain, kErrorNotAPage,
            "The principal class \"" + bundle.principalClassName() + "\" is no page: " + bundle.bundlePath().string());
        error.details[Error::kPathKey] = Value(bundle.bundlePath().string());
        return error;
    }
    // An empty path means the page chose no folder; one set by its constructor is kept.
    if (auto list = std::dynamic_pointer_cast<ListController>(controller); list && list->bundleResourcePath().empty())
        list->setBundleResourcePath(bundle.bundlePath());
    return controller;
}

Result<std::shared_ptr<ViewController>> SettingsBundleLoader::principalControllerForSpecifier(
    const Specifier& specifier)
{
    auto bundle = bundleForSpecifier(specifier);
    if (!bundle) {
        // Worked out again for the error details; empty if the row's name was missing or rejected.
        std::string path = bundlePathForSpecifier(specifier);
        Error error = Error::withDescription(kErrorDomain, kErrorNoBundle,
            "No bundle \"" + specifier.stringProperty(SpecifierKey::kBundle) + "\" for row \"" + specifier.identifier()
                + "\"");
        error.details[Error::kPathKey] = Value(path);
        return error;
    }
    return principalControllerForBundle(*bundle);
}

}
