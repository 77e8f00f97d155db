#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vyra {

class PairedWatchDevice;

// Observer of chosen properties of a device record. Called on the thread that changed the property (the
// registry's queue for changes coming from the watch).
class PairedWatchDevicePropertyObserver {
public:
    virtual ~PairedWatchDevicePropertyObserver() = default;
    virtual void devicePropertyDidChangeFromValue(
        const std::shared_ptr<PairedWatchDevice>& device, const std::string& property, const Value& oldValue)
        = 0;
};

// The registry's record of one watch: its properties by key, as published by the registry.
class PairedWatchDevice : public Object {
public:
    // Property keys.
    static constexpr const char* kPairingID = "pairingID";
    static constexpr const char* kLocalPairingDataStorePath = "localPairingDataStorePath";
    static constexpr const char* kIsPaired = "isPaired";
    static constexpr const char* kName = "name";
    static constexpr const char* kAdvertisedName = "advertisedName";
    static constexpr const char* kPairingCompatibilityVersion = "pairingCompatibilityVersion";
    static constexpr const char* kMarketingVersion = "marketingVersion";
    static constexpr const char* kSystemVersion = "systemVersion";
    static constexpr const char* kSystemBuildVersion = "systemBuildVersion";
    static constexpr const char* kProductType = "productType";
    static constexpr const char* kModelNumber = "modelNumber";
    static constexpr const char* kSerialNumber = "serialNumber";
    static constexpr const char* kRegionInfo = "regionInfo";
    static constexpr const char* kTotalCapacity = "totalCapacity";
    static constexpr const char* kWifiMacAddress = "wifiMacAddress";
    static constexpr const char* kBluetoothMacAddress = "bluetoothMacAddress";
    static constexpr const char* kSecureElementID = "secureElementID";
    // Dictionary of hardware attributes by number key: edition, material, size.
    static constexpr const char* kHardwareAttributes = "hardwareAttributes";
    static constexpr const char* kHardwareEditionKey = "1";
    static constexpr const char* kHardwareMaterialKey = "2";
    static constexpr const char* kHardwareSizeKey = "3";

    explicit PairedWatchDevice(Dictionary properties);
    std::string className() const override { return "PairedWatchDevice"; }

    Value valueForProperty(std::string_view key) const;
    // Sets a property of this local record and tells the observers of that key.
    void setValueForProperty(std::string_view key, Value value);
    Dictionary properties() const;

    std::string pairingID() const { return valueForProperty(kPairingID).string(); }
    bool isPaired() const { return valueForProperty(kIsPaired).toBool(); }

    // Observers are held weakly; an observer is told about the listed keys only.
    void addPropertyObserver(
        const std::shared_ptr<PairedWatchDevicePropertyObserver>& observer, const std::vector<std::string>& keys);
    void removePropertyObserver(const PairedWatchDevicePropertyObserver* observer);

private:
    struct Observation {
        std::weak_ptr<PairedWatchDevicePropertyObserver> observer;
        const PairedWatchDevicePropertyObserver* identity;
        std::set<std::string, std::less<>> keys;
    };
    mutable std::mutex m_mutex;
    Dictionary m_properties;
    std::vector<Observation> m_observations;
};

using PairedWatchDevicePtr = std::shared_ptr<PairedWatchDevice>;

}
