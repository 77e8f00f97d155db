#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <string>

namespace qrx {

// The two sides of the connection to the configuration interface extension, as its remote view controller
// offers them.

// Commands to the extension (QRXUIServiceProtocol).
class QRXUIServiceProtocol {
public:
    virtual ~QRXUIServiceProtocol() = default;
    virtual void backendStartSearch() = 0;
    virtual void backendStopSearch() = 0;
    virtual void cancelActiveConfiguration() = 0;
    virtual void backendConfigureBrellingAssistantWithTargetMACAddress(const std::string& macAddress) = 0;
};

// Reports from the extension (QRXUIHostProtocol). Removed items are device dictionaries.
class QRXUIHostProtocol {
public:
    virtual ~QRXUIHostProtocol() = default;
    virtual void dismissWithStatus(long status) = 0;
    virtual void updateState(long state) = 0;
    virtual void backendDidStartSearchWithError(const vyra::Error& error) = 0;
    virtual void backendDidStopSearchWithError(const vyra::Error& error) = 0;
    virtual void backendFoundNewQRXDevicesAndRemovedQRXDevices(const vyra::Array& found, const vyra::Array& removed)
        = 0;
    virtual void _signalPresentationComplete() = 0;
    virtual void wifiDidShutdown() = 0;
};

}
