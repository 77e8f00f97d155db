#include "platform/foundation/BundleLoader.h"

#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <mutex>

namespace vyra {

namespace fs = std::filesystem;

namespace {

struct LoadedLibraries {
    std::mutex mutex;
    // Canonical library path -> the factory its entry point answered.
    std::map<fs::path, const BundleClassFactory*> factories;
};

LoadedLibraries& loaded()
{
    static auto* libraries = new LoadedLibraries;
    return *libraries;
}

Error bundleError(int64_t code, std::string description, const ResourceBundle& bundle)
{
    Error error = Error::withDescription(BundleLoader::kErrorDomain, code, std::move(description));
    error.details[Error::kPathKey] = Value(bundle.bundlePath().string());
    return error;
}

std::optional<fs::path> libraryPath(const ResourceBundle& bundle)
{
    auto path = bundle.executablePath();
    if (!path)
        return std::nullopt;
    std::error_code ec;
    fs::path canonical = fs::canonical(*path, ec);
    return ec ? *path : canonical;
}

}

Result<const BundleClassFactory*> BundleLoader::load(const ResourceBundle& bundle)
{
    auto path = libraryPath(bundle);
    if (!path)
        return bundleError(kErrorNoExecutable, "The bundle has no library: " + bundle.bundlePath().string(), bundle);

    auto& libraries = loaded();
    // Held across dlopen so two threads opening one bundle run its initialisers once.
    std::lock_guard lock(libraries.mutex);
    if (auto it = libraries.factories.find(*path); it != libraries.factories.end())
        return it->second;

    // RTLD_NOW reports missing symbols here rather than at a later call; RTLD_LOCAL keeps every bundle's entry
    // point (the same name in each) to itself.
    void* handle = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        return bundleError(kErrorLoadFailed, reason ? reason : "dlopen failed", bundle);
    }
    dlerror();
    auto entry = reinterpret_cast<BundleEntryPoint>(dlsym(handle, kBundleEntryPointSymbol));
    const BundleClassFactory* factory = entry ? entry() : nullptr;
    if (!factory) {
        // The library stays open: its initialisers have run and may have left state behind.
        return bundleError(kErrorNoEntryPoint,
            std::string("The bundle's library exports no ") + kBundleEntryPointSymbol + ": " + path->string(), bundle);
    }
    libraries.factories.emplace(*path, factory);
    return factory;
}

bool BundleLoader::isLoaded(const ResourceBundle& bundle)
{
    auto path = libraryPath(bundle);
    if (!path)
        return false;
    auto& libraries = loaded();
    std::lock_guard lock(libraries.mutex);
    return libraries.factories.contains(*path);
}

Result<std::shared_ptr<Object>> BundleLoader::createPrincipalObject(const ResourceBundle& bundle)
{
    auto factory = load(bundle);
    if (!factory.ok())
        return factory.error();
    std::string principal = bundle.principalClassName();
    auto object = principal.empty() ? nullptr : factory.value()->create(principal);
    if (!object) {
        return bundleError(kErrorNoPrincipalClass,
            "The bundle has no principal class \"" + principal + "\": " + bundle.bundlePath().string(), bundle);
    }
    return object;
}

}
