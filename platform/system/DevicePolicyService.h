#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/Guarded.h"

#include <memory>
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

// The device management policy service: its restrictions (bool restrictions of a feature: 1 yes, 2 no; value
// restrictions such as a minimum length), the effective values of its settings, what restrictions lock down,
// whether the phone has a passcode, and the observers of their changes. Thread-safe.
class DevicePolicyService {
public:
    static DevicePolicyService& sharedConnection();

    // Answers of a bool restriction or setting.
    enum BoolValue : int { kBoolUnset = 0, kBoolYes = 1, kBoolNo = 2 };

    // Feature and setting names.
    static constexpr const char* kFeatureRequirePasscode = "forcePasscode";
    static constexpr const char* kFeatureRequireAlphanumericPasscode = "requireAlphanumeric";
    static constexpr const char* kFeatureAllowSimplePasscode = "allowSimple";
    static constexpr const char* kValueMinimumPasscodeLength = "minLength";
    static constexpr const char* kSettingDiagnosticsSubmissionAllowed = "allowDiagnosticSubmission";
    static constexpr const char* kSettingAssistantAllowed = "allowAssistant";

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

    // Restrictions as the policy sets them: feature to BoolValue, and feature to value.
    Dictionary effectiveBoolRestrictions() const;
    Dictionary effectiveValueRestrictions() const;
    int boolRestrictionForFeature(const std::string& feature) const;
    Value valueRestrictionForFeature(const std::string& feature) const;
    void setBoolRestrictionForFeature(const std::string& feature, int value);
    void setValueRestrictionForFeature(const std::string& feature, Value value);

    // The effective value of a bool setting (BoolValue), and the user's own choice of it.
    int effectiveBoolValueForSetting(const std::string& setting) const;
    void setBoolValueForSetting(bool value, const std::string& setting);
    // Whether restrictions fix the setting so the user cannot change it.
    bool isSettingLockedDownByRestrictions(const std::string& setting) const;
    void setSettingLockedDownByRestrictions(const std::string& setting, bool locked);

    bool isPasscodeSet() const;
    void setPasscodeSet(bool value);
    // Whether the phone's own restrictions (with their passcode) are switched on.
    bool restrictionsEnabled() const;
    void setRestrictionsEnabled(bool value);

private:
    std::vector<std::shared_ptr<DevicePolicyObserver>> liveObservers() const;

    struct State {
        std::vector<std::weak_ptr<DevicePolicyObserver>> observers;
        Dictionary settings;
        Dictionary boolRestrictions;
        Dictionary valueRestrictions;
        std::vector<std::string> lockedDown;
        bool passcodeSet = false;
        bool restrictionsEnabled = false;
    };
    Guarded<State> m_state;
};

}
