// The bundle's classes. Its principal class answers the process's one manager rather than a new object each
// time, so every browser that asks reaches the same session (null while there is no extension).
#include "accessory-setup/ArdenloftQRXUIBits/QRXWiFiUnconfiguredAccessoryBrowserManager.h"

#include "platform/foundation/BundleClassFactory.h"

namespace {

std::shared_ptr<vyra::Object> sharedManager()
{
    return qrx::QRXWiFiUnconfiguredAccessoryBrowserManager::sharedInstance();
}

}

VYRA_BUNDLE_CLASSES(::vyra::BundleClassFactory::Entry { "QRXWiFiUnconfiguredAccessoryBrowserManager", &sharedManager });
