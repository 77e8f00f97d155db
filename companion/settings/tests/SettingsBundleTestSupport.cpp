/*
 * Puts bundles for the settings tests into the device root and asks the dynamic linker about their
 * libraries. Device folders are resolved to host paths and created when absent, so a test can
 * install into a fresh root without preparing it.
 */
#include "SettingsBundleTestSupport.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"

#include <dlfcn.h>
#include <fstream>

namespace vyra::testing {

namespace fs = std::filesystem;

fs::path builtTestBundle(const std::string& name)
{
    return fs::path(VYRA_TEST_BUNDLES_DIR) / (name + ".bundle");
}

fs::path installTestBundle(const std::string& name, const std::string& deviceFolder)
{
    fs::path folder = ContainerPaths::ensureDirectory(ContainerPaths::resolve(deviceFolder));
    fs::path target = folder / (name + ".bundle");
    // Installing a name twice replaces files of the same name but keeps others already in the
    // folder.
    fs::copy(builtTestBundle(name), target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return target;
}

fs::path installBrokenBundle(const std::string& name, const std::string& deviceFolder, const std::string& identifier,
    const std::string& displayName)
{
    fs::path folder = ContainerPaths::ensureDirectory(ContainerPaths::resolve(deviceFolder));
    fs::path target = folder / (name + ".bundle");
    fs::create_directories(target);
    Dictionary info;
    // Identifier and display name are written as given, even when empty.
    info[ResourceBundle::kIdentifierKey] = Value(identifier);
    info[ResourceBundle::kDisplayNameKey] = Value(displayName);
    info[ResourceBundle::kPrincipalClassKey] = Value("BrokenController");
    info[ResourceBundle::kExecutableKey] = Value(name + ".so");
    (void)PropertyListCodec::writeFile(
        Value(info), target / ResourceBundle::kInfoFileName, PropertyListCodec::Format::Xml);
    std::ofstream(target / (name + ".so")) << "not a shared library";
    return target;
}

bool isLibraryMapped(const fs::path& library)
{
    // RTLD_NOLOAD answers a handle only for a library already mapped, so asking never causes the
    // load that the tests want to rule out.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle); // balances this lookup's own reference only
    return true;
}

}
