/*
 * Looks up the framework's resource bundle by its fixed identifier.
 */
#include "platform/system/AccessoryHostFramework.h"

namespace vyra {

std::shared_ptr<ResourceBundle> AccessoryHostFramework::bundle()
{
    return ResourceBundle::bundleWithIdentifier(kBundleIdentifier);
}

}
