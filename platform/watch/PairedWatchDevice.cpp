/*
 * Holds the properties of one paired device and tells observers when a key they registered for
 * changes. One mutex guards both the properties and the registrations. A change is stored and its
 * observers are collected under that lock, then they are called on the setter's thread after its
 * release.
 */
#include "platform/watch/PairedWatchDevice.h"

#include <algorithm>

namespace vyra {

PairedWatchDevice::PairedWatchDevice(Dictionary properties)
    : m_properties(std::move(properties))
{
}

// A missing key reads as a null value, which matches the setter, where storing null removes the
// key.
Value PairedWatchDevice::valueForProperty(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_properties.find(key);
    if (it == m_properties.end())
        return {};
    return it->second;
}

// Returns a copy, so the caller can walk it while other threads change the record.
Dictionary PairedWatchDevice::properties() const
{
    std::lock_guard lock(m_mutex);
    return m_properties;
}

// The device must be owned by a shared pointer, because observers receive one made from
// shared_from_this.
void PairedWatchDevice::setValueForProperty(std::string_view key, Value value)
{
    // Stays null if the key had no value before, which tells observers that the property is new.
    Value oldValue;
    std::vector<std::shared_ptr<PairedWatchDevicePropertyObserver>> toTell;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_properties.find(key);
        if (it != m_properties.end()) {
            // Writing an equal value changes nothing and notifies nobody.
            if (it->second == value)
                return;
            oldValue = it->second;
        }
        if (value.isNull())
            m_properties.erase(std::string(key));
        else
            m_properties[std::string(key)] = std::move(value);
        // Registrations of destroyed observers are dropped here, so forgetting to remove one does
        // no lasting harm.
        std::erase_if(m_observations, [](const Observation& o) { return o.observer.expired(); });
        for (auto& observation : m_observations) {
            if (!observation.keys.contains(key))
                continue;
            // The strong pointer keeps the observer alive until it has been told, even if its
            // owner lets go meanwhile.
            if (auto observer = observation.observer.lock())
                toTell.push_back(std::move(observer));
        }
    }
    // Observers run outside the lock: they read the record back.
    auto self = std::static_pointer_cast<PairedWatchDevice>(shared_from_this());
    std::string keyText(key);
    for (auto& observer : toTell)
        observer->devicePropertyDidChangeFromValue(self, keyText, oldValue);
}

void PairedWatchDevice::addPropertyObserver(
    const std::shared_ptr<PairedWatchDevicePropertyObserver>& observer, const std::vector<std::string>& keys)
{
    if (!observer)
        return;
    std::lock_guard lock(m_mutex);
    for (auto& observation : m_observations) {
        // Registering again merges the keys into the existing entry, so an observer hears of each
        // change once.
        if (observation.identity == observer.get()) {
            observation.keys.insert(keys.begin(), keys.end());
            return;
        }
    }
    Observation observation { observer, observer.get(), {} };
    observation.keys.insert(keys.begin(), keys.end());
    m_observations.push_back(std::move(observation));
}

void PairedWatchDevice::removePropertyObserver(const PairedWatchDevicePropertyObserver* observer)
{
    std::lock_guard lock(m_mutex);
    // Comparing the stored address also works from an observer's destructor, when its weak pointer
    // has already expired. A notification already collected can still arrive after removal.
    std::erase_if(m_observations, [observer](const Observation& o) { return o.identity == observer; });
}

}
