#pragma once

#include "platform/foundation/Object.h"

#include <string>
#include <vector>

namespace vyra {

// One device a messaging service can reach.
struct MessagingDevice {
    std::string identifier;
    std::string name;
    bool isDefaultPairedDevice = false;
    bool isConnected = false;
};

// The device messaging service for a named service: which watches it reaches and whether they are connected.
class DeviceMessagingService : public Object {
public:
    explicit DeviceMessagingService(std::string serviceName);
    std::string className() const override { return "DeviceMessagingService"; }

    const std::string& serviceName() const { return m_serviceName; }
    std::vector<MessagingDevice> devices() const;

    // The identifier of the default paired device (its pairing ID); empty without a paired watch.
    static std::string defaultPairedDeviceIdentifier();

private:
    std::string m_serviceName;
};

}
