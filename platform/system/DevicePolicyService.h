#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vyra {

// Told when the device management policy changes. All optional; called on the thread that changed it.
class DevicePolicyObserver {
public:
    virtual ~DevicePolicyObserver() = default;
    virtual void devicePolicyEffectiveSettingsDidChange() { }
    virtual void devicePolicyPasscodePolicyDidChange() { }
};

// The device management policy service: its restriction values and the observers of their changes.
class DevicePolicyService {
public:
    static DevicePolicyService& sharedConnection();

    // Observers are held weakly; adding one twice keeps one observation.
    void addObserver(const std::shared_ptr<DevicePolicyObserver>& observer);
    void removeObserver(const DevicePolicyObserver* observer);
    size_t observerCount() const;

    // A restriction value by key (none when the policy does not set it).
    Value effectiveValueForSetting(const std::string& key) const;
    // Changes the policy (the management side, tests) and tells the observers.
    void setEffectiveValueForSetting(const std::string& key, Value value);
    void setPasscodePolicyChanged();
    void resetForTesting();

private:
    std::vector<std::shared_ptr<DevicePolicyObserver>> liveObservers() const;

    mutable std::mutex m_mutex;
    std::vector<std::weak_ptr<DevicePolicyObserver>> m_observers;
    Dictionary m_settings;
};

}
