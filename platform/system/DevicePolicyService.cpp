#include "platform/system/DevicePolicyService.h"

#include <algorithm>

namespace vyra {

DevicePolicyService& DevicePolicyService::sharedConnection()
{
    static auto* service = new DevicePolicyService;
    return *service;
}

void DevicePolicyService::addObserver(const std::shared_ptr<DevicePolicyObserver>& observer)
{
    if (!observer)
        return;
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [&](const auto& weak) {
        auto live = weak.lock();
        return !live || live == observer;
    });
    m_observers.push_back(observer);
}

void DevicePolicyService::removeObserver(const DevicePolicyObserver* observer)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [&](const auto& weak) {
        auto live = weak.lock();
        return !live || live.get() == observer;
    });
}

size_t DevicePolicyService::observerCount() const
{
    return liveObservers().size();
}

std::vector<std::shared_ptr<DevicePolicyObserver>> DevicePolicyService::liveObservers() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<DevicePolicyObserver>> result;
    for (const auto& weak : m_observers) {
        if (auto live = weak.lock())
            result.push_back(std::move(live));
    }
    return result;
}

Value DevicePolicyService::effectiveValueForSetting(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_settings.find(key);
    return it == m_settings.end() ? Value() : it->second;
}

void DevicePolicyService::setEffectiveValueForSetting(const std::string& key, Value value)
{
    {
        std::lock_guard lock(m_mutex);
        if (value.isNull())
            m_settings.erase(key);
        else
            m_settings[key] = std::move(value);
    }
    for (const auto& observer : liveObservers())
        observer->devicePolicyEffectiveSettingsDidChange();
}

void DevicePolicyService::setPasscodePolicyChanged()
{
    for (const auto& observer : liveObservers())
        observer->devicePolicyPasscodePolicyDidChange();
}

void DevicePolicyService::resetForTesting()
{
    std::lock_guard lock(m_mutex);
    m_observers.clear();
    m_settings.clear();
    m_boolRestrictions.clear();
    m_valueRestrictions.clear();
    m_lockedDown.clear();
    m_passcodeSet = false;
    m_restrictionsEnabled = false;
}

Dictionary DevicePolicyService::effectiveBoolRestrictions() const
{
    std::lock_guard lock(m_mutex);
    return m_boolRestrictions;
}

Dictionary DevicePolicyService::effectiveValueRestrictions() const
{
    std::lock_guard lock(m_mutex);
    return m_valueRestrictions;
}

int DevicePolicyService::boolRestrictionForFeature(const std::string& feature) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_boolRestrictions.find(feature);
    return it == m_boolRestrictions.end() ? kBoolUnset : static_cast<int>(it->second.toInteger());
}

Value DevicePolicyService::valueRestrictionForFeature(const std::string& feature) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_valueRestrictions.find(feature);
    return it == m_valueRestrictions.end() ? Value() : it->second;
}

void DevicePolicyService::setBoolRestrictionForFeature(const std::string& feature, int value)
{
    {
        std::lock_guard lock(m_mutex);
        if (value == kBoolUnset)
            m_boolRestrictions.erase(feature);
        else
            m_boolRestrictions[feature] = Value(static_cast<int64_t>(value));
    }
    setPasscodePolicyChanged();
}

void DevicePolicyService::setValueRestrictionForFeature(const std::string& feature, Value value)
{
    {
        std::lock_guard lock(m_mutex);
        if (value.isNull())
            m_valueRestrictions.erase(feature);
        else
            m_valueRestrictions[feature] = std::move(value);
    }
    setPasscodePolicyChanged();
}

int DevicePolicyService::effectiveBoolValueForSetting(const std::string& setting) const
{
    auto value = effectiveValueForSetting(setting);
    if (!value.isBool())
        return kBoolUnset;
    return value.toBool() ? kBoolYes : kBoolNo;
}

void DevicePolicyService::setBoolValueForSetting(bool value, const std::string& setting)
{
    // A setting the restrictions fix keeps its value.
    if (isSettingLockedDownByRestrictions(setting))
        return;
    setEffectiveValueForSetting(setting, Value(value));
}

bool DevicePolicyService::isSettingLockedDownByRestrictions(const std::string& setting) const
{
    std::lock_guard lock(m_mutex);
    return std::find(m_lockedDown.begin(), m_lockedDown.end(), setting) != m_lockedDown.end();
}

void DevicePolicyService::setSettingLockedDownByRestrictions(const std::string& setting, bool locked)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_lockedDown, setting);
    if (locked)
        m_lockedDown.push_back(setting);
}

bool DevicePolicyService::isPasscodeSet() const
{
    std::lock_guard lock(m_mutex);
    return m_passcodeSet;
}

void DevicePolicyService::setPasscodeSet(bool value)
{
    {
        std::lock_guard lock(m_mutex);
        m_passcodeSet = value;
    }
    setPasscodePolicyChanged();
}

bool DevicePolicyService::restrictionsEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_restrictionsEnabled;
}

void DevicePolicyService::setRestrictionsEnabled(bool value)
{
    std::lock_guard lock(m_mutex);
    m_restrictionsEnabled = value;
}

}
