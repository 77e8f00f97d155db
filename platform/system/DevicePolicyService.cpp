/*
 * Holds the device policy in one guarded State and tells observers when parts of it change.
 * Setters first update the state inside m_state.with or set, then notify from a separate list of
 * live observers, so no callback runs inside the guarded section. Changes to settings raise the
 * effective-settings callback; changes to restrictions and to the passcode flag raise the
 * passcode-policy one. Lockdown marks, the restrictions switch and the test reset change silently.
 */
#include "platform/system/DevicePolicyService.h"

#include <algorithm>

namespace vyra {

DevicePolicyService& DevicePolicyService::sharedConnection()
{
    // Allocated once and never deleted, so the service can still be used while other static
    // objects are destroyed at exit.
    static auto* service = new DevicePolicyService;
    return *service;
}

void DevicePolicyService::addObserver(const std::shared_ptr<DevicePolicyObserver>& observer)
{
    if (!observer)
        return;
    m_state.with([&](State& s) {
        // Dropping the observer's earlier entry prevents double callbacks; expired entries are
        // cleared in the same pass.
        std::erase_if(s.observers, [&](const auto& weak) {
            auto live = weak.lock();
            return !live || live == observer;
        });
        s.observers.push_back(observer);
    });
}

void DevicePolicyService::removeObserver(const DevicePolicyObserver* observer)
{
    m_state.with([&](State& s) {
        std::erase_if(s.observers, [&](const auto& weak) {
            auto live = weak.lock();
            return !live || live.get() == observer;
        });
    });
}

size_t DevicePolicyService::observerCount() const
{
    return liveObservers().size();
}

// Turns the weak entries into strong ones, so an observer cannot be destroyed between this
// snapshot and its callback. One removed meanwhile may still get that callback.
std::vector<std::shared_ptr<DevicePolicyObserver>> DevicePolicyService::liveObservers() const
{
    return m_state.with([](const State& s) {
        std::vector<std::shared_ptr<DevicePolicyObserver>> result;
        for (const auto& weak : s.observers) {
            if (auto live = weak.lock())
                result.push_back(std::move(live));
        }
        return result;
    });
}

namespace {

// The entry of `key`, or null.
Value entryOf(const Dictionary& dictionary, const std::string& key)
{
    auto it = dictionary.find(key);
    return it == dictionary.end() ? Value() : it->second;
}

// Sets the entry of `key`; a null value removes it.
void setEntryOf(Dictionary& dictionary, const std::string& key, Value value)
{
    if (value.isNull())
        dictionary.erase(key);
    else
        dictionary[key] = std::move(value);
}

}

Value DevicePolicyService::effectiveValueForSetting(const std::string& key) const
{
    return m_state.with([&](const State& s) { return entryOf(s.settings, key); });
}

// A null value removes the setting. Observers are told even if the value is the same as before.
void DevicePolicyService::setEffectiveValueForSetting(const std::string& key, Value value)
{
    m_state.with([&](State& s) { setEntryOf(s.settings, key, std::move(value)); });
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
    // Drops the observers along with the policy, so they have to be added again.
    m_state.with([](State& s) { s = State {}; });
}

Dictionary DevicePolicyService::effectiveBoolRestrictions() const
{
    return m_state.get(&State::boolRestrictions);
}

Dictionary DevicePolicyService::effectiveValueRestrictions() const
{
    return m_state.get(&State::valueRestrictions);
}

int DevicePolicyService::boolRestrictionForFeature(const std::string& feature) const
{
    auto value = m_state.with([&](const State& s) { return entryOf(s.boolRestrictions, feature); });
    // A missing entry reads as kBoolUnset (0), matching the setter, which removes the entry when
    // given 0.
    return value.isNull() ? kBoolUnset : static_cast<int>(value.toInteger());
}

Value DevicePolicyService::valueRestrictionForFeature(const std::string& feature) const
{
    return m_state.with([&](const State& s) { return entryOf(s.valueRestrictions, feature); });
}

void DevicePolicyService::setBoolRestrictionForFeature(const std::string& feature, int value)
{
    m_state.with([&](State& s) {
        // Unset is stored as absence, so effectiveBoolRestrictions lists no feature that was set
        // to kBoolUnset.
        setEntryOf(s.boolRestrictions, feature, value == kBoolUnset ? Value() : Value(static_cast<int64_t>(value)));
    });
    setPasscodePolicyChanged();
}

void DevicePolicyService::setValueRestrictionForFeature(const std::string& feature, Value value)
{
    m_state.with([&](State& s) { setEntryOf(s.valueRestrictions, feature, std::move(value)); });
    setPasscodePolicyChanged();
}

int DevicePolicyService::effectiveBoolValueForSetting(const std::string& setting) const
{
    auto value = effectiveValueForSetting(setting);
    // A missing setting or one of another type is unset; true gives 1 and false gives 2, so the
    // result must not be tested as a plain bool.
    if (!value.isBool())
        return kBoolUnset;
    return value.toBool() ? kBoolYes : kBoolNo;
}

// A locked setting makes this return without a change, a callback or an error. The management
// side's setEffectiveValueForSetting does not check the lock.
void DevicePolicyService::setBoolValueForSetting(bool value, const std::string& setting)
{
    // A setting the restrictions fix keeps its value.
    if (isSettingLockedDownByRestrictions(setting))
        return;
    setEffectiveValueForSetting(setting, Value(value));
}

bool DevicePolicyService::isSettingLockedDownByRestrictions(const std::string& setting) const
{
    return m_state.with([&](const State& s) {
        return std::find(s.lockedDown.begin(), s.lockedDown.end(), setting) != s.lockedDown.end();
    });
}

void DevicePolicyService::setSettingLockedDownByRestrictions(const std::string& setting, bool locked)
{
    m_state.with([&](State& s) {
        // Erasing first keeps a name in the list at most once, so locking twice still needs only
        // one unlock.
        std::erase(s.lockedDown, setting);
        if (locked)
            s.lockedDown.push_back(setting);
    });
}

bool DevicePolicyService::isPasscodeSet() const
{
    return m_state.get(&State::passcodeSet);
}

void DevicePolicyService::setPasscodeSet(bool value)
{
    m_state.set(&State::passcodeSet, value);
    setPasscodePolicyChanged();
}

bool DevicePolicyService::restrictionsEnabled() const
{
    return m_state.get(&State::restrictionsEnabled);
}

void DevicePolicyService::setRestrictionsEnabled(bool value)
{
    m_state.set(&State::restrictionsEnabled, value);
}

}
