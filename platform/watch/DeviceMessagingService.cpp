#include "platform/watch/DeviceMessagingService.h"

#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"

namespace vyra {

DeviceMessagingService::DeviceMessagingService(std::string serviceName)
    : m_serviceName(std::move(serviceName))
{
}

std::vector<MessagingDevice> DeviceMessagingService::devices() const
{
    auto registry = PairedWatchRegistry::sharedInstance();
    auto paired = registry->pairedDevices();
    std::vector<MessagingDevice> devices;
    for (size_t i = 0; i < paired.size(); ++i) {
        auto watch = registry->watchForDevice(paired[i]);
        devices.push_back(MessagingDevice {
            paired[i]->pairingID(),
            paired[i]->valueForProperty(PairedWatchDevice::kName).string(),
            i == 0,
            watch && watch->isReachable() && watch->isNearby(),
        });
    }
    return devices;
}

std::string DeviceMessagingService::defaultPairedDeviceIdentifier()
{
    auto paired = PairedWatchRegistry::sharedInstance()->pairedDevices();
    return paired.empty() ? std::string() : paired.front()->pairingID();
}

}
