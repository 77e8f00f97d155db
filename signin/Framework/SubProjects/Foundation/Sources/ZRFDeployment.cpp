#include "signin/Framework/SubProjects/Foundation/Sources/ZRFDeployment.h"

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"

#include <filesystem>
#include <mutex>

namespace {

std::mutex& deploymentMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<vyra::Dictionary>& installedValues()
{
    static std::optional<vyra::Dictionary> values;
    return values;
}

vyra::Dictionary readInstalledValues()
{
    std::optional<std::filesystem::path> path;
    if (auto bundle = vyra::ResourceBundle::mainBundle())
        path = bundle->pathForResource(ZRFDeployment::kResourceName, "plist");
    if (!path)
        path = std::filesystem::path(SIGNIN_RESOURCE_DIR) / (std::string(ZRFDeployment::kResourceName) + ".plist");
    auto data = vyra::FileUtilities::readFile(*path);
    if (!data)
        return {};
    auto plist = vyra::PropertyListCodec::parse(*data);
    if (!plist || !plist->isDictionary())
        return {};
    return plist->dictionary();
}

}

vyra::Value ZRFDeployment::valueForKey(const char* key)
{
    if (auto overrides = vyra::PrefsDomainStore::forDomain(kOverrideDomain)) {
        auto value = overrides->objectForKey(key);
        if (!value.isNull())
            return value;
    }
    std::lock_guard lock(deploymentMutex());
    if (!installedValues())
        installedValues() = readInstalledValues();
    auto found = installedValues()->find(key);
    return found == installedValues()->end() ? vyra::Value() : found->second;
}

std::string ZRFDeployment::stringForKey(const char* key)
{
    auto value = valueForKey(key);
    return value.isString() ? value.string() : std::string();
}

void ZRFDeployment::reset()
{
    std::lock_guard lock(deploymentMutex());
    installedValues().reset();
}
