/*
 * Forwards deployment lookups by key to one process-wide values object, built from the installed
 * property list and the override domain.
 */
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFDeployment.h"

#include "platform/prefs/DeploymentValues.h"

#include <filesystem>

namespace {

vyra::DeploymentValues& deploymentValues()
{
    // A function-local static is built on the first call, and C++ makes that construction
    // thread-safe.
    static vyra::DeploymentValues values(ZRFDeployment::kResourceName, ZRFDeployment::kOverrideDomain,
        std::filesystem::path(SIGNIN_RESOURCE_DIR) / (std::string(ZRFDeployment::kResourceName) + ".plist"));
    return values;
}

}

vyra::Value ZRFDeployment::valueForKey(const char* key)
{
    return deploymentValues().valueForKey(key);
}

std::string ZRFDeployment::stringForKey(const char* key)
{
    return deploymentValues().stringForKey(key);
}

void ZRFDeployment::reset()
{
    deploymentValues().reset();
}
