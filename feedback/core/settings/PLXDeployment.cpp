#include "feedback/core/settings/PLXDeployment.h"

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"

#include <mutex>

namespace {

std::mutex& deploymentMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<vyra::Dictionary>& bundleValues()
{
    static std::optional<vyra::Dictionary> values;
    return values;
}

vyra::Dictionary readBundleValues()
{
    auto bundle = vyra::ResourceBundle::mainBundle();
    auto path = bundle ? bundle->pathForResource(PLXDeployment::kResourceName, "plist") : std::nullopt;
    if (!path)
        return {};
    auto data = vyra::FileUtilities::readFile(*path);
    if (!data)
        return {};
    auto plist = vyra::PropertyListCodec::parse(*data);
    if (!plist || !plist->isDictionary())
        return {};
    return plist->dictionary();
}

}

std::string PLXDeployment::stringForKey(const char* key)
{
    auto overrides = vyra::PrefsDomainStore::forDomain(kOverrideDomain);
    if (overrides) {
        if (auto value = overrides->stringForKey(key))
            return *value;
    }
    std::lock_guard lock(deploymentMutex());
    if (!bundleValues())
        bundleValues() = readBundleValues();
    auto found = bundleValues()->find(key);
    if (found == bundleValues()->end() || !found->second.isString())
        return {};
    return found->second.string();
}

void PLXDeployment::reset()
{
    std::lock_guard lock(deploymentMutex());
    bundleValues().reset();
}
