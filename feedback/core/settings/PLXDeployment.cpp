/*
 * Serves deployment texts from one process-wide DeploymentValues, created on first use, so lookups
 * and reset() act on the same object.
 */
#include "feedback/core/settings/PLXDeployment.h"

#include "platform/prefs/DeploymentValues.h"

namespace {

vyra::DeploymentValues& deploymentValues()
{
    static vyra::DeploymentValues values(PLXDeployment::kResourceName, PLXDeployment::kOverrideDomain);
    return values;
}

}

std::string PLXDeployment::stringForKey(const char* key)
{
    return deploymentValues().stringForKey(key);
}

void PLXDeployment::reset()
{
    deploymentValues().reset();
}
