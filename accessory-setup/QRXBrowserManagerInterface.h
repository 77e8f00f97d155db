#pragma once

#include "accessory-setup/QRXWiFiUnconfiguredAccessory.h"

#include "platform/foundation/Object.h"

#include <memory>

namespace vyra {
class ViewController;
}

namespace qrx {

// What a browser asks of the bundle's principal class. The browser reaches the class only through the loaded
// bundle, and knows it by its class name (no type query crosses into the bundle).
class QRXBrowserManagerInterface : public vyra::Object {
public:
    virtual void startSearchingForUnconfiguredAccessories() = 0;
    virtual void stopSearchingForUnconfiguredAccessories() = 0;
    virtual void configureAccessoryWithConfigurationUIOnViewController(
        const QRXAccessoryPtr& accessory, const std::shared_ptr<vyra::ViewController>& viewController)
        = 0;
};

}
