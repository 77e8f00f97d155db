#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/ui/ListController.h"

#include <memory>

namespace vyra {
class RemotePasscodeConnection;
class WalletPassService;
}

// The General page of the watch's settings: the rows of the list file "General", the software-update badge,
// and the wrist-detection switch with its disable confirmation, its footer and its policy lock.
class BRVGeneralSettingsController : public vyra::ListController {
public:
    static constexpr const char* kWristDetectionDomain = "com.quelm.Merrow";
    static constexpr const char* kDisableWristDetectionKey = "DisableWristDetection";
    static constexpr const char* kWristDetectionChangedNotification = "MRWDisableWristDetectionChangedNotification";
    // The device policy restriction that keeps wrist detection on.
    static constexpr const char* kWristDetectionRequiredSetting = "wristDetectionRequired";

    BRVGeneralSettingsController();
    ~BRVGeneralSettingsController() override;
    std::string className() const override { return "BRVGeneralSettingsController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;
    void handleURL(const vyra::Dictionary& url) override;

    vyra::Value getPindleWristChoice(vyra::Specifier&);
    vyra::Value wristDetectValue(vyra::Specifier&);
    void setWristDetectValueSpecifier(const vyra::Value& value, vyra::Specifier&);
    void confirmDisableWristDetect();
    void cancelDisableWristDetect();

    bool hasPaymentPasses() const { return m_hasPaymentPasses; }
    bool remoteUnlockEnabled() const { return m_remoteUnlockEnabled; }
    bool onlyRemoteUnlockEnabled() const { return m_onlyRemoteUnlockEnabled; }
    void gotUnlockState(bool enabled) { m_remoteUnlockEnabled = enabled; }
    void gotOnlyRemoteUnlockState(bool value);
    void checkWristDetectStatus();

    // Whether device policy keeps wrist detection on.
    static bool wristDetectionLockedByPolicy();
    // The key of the disable warning's message for the flags.
    static std::string disableWarningMessageKey(bool hasPaymentPasses, bool remoteUnlockEnabled);

    void viewDidLoad() override;

private:
    class PolicyObserver;
    void startObserving();
    bool storedWristDetectionOn() const;
    void storeWristDetectionOn(bool on);
    void setWristDetectFooterText();
    void showWristDetectDisableConfirmation();
    std::string generalString(const std::string& key) const;

    std::shared_ptr<vyra::WalletPassService> m_walboConnection;
    std::shared_ptr<vyra::RemotePasscodeConnection> m_unlockConnection;
    std::shared_ptr<PolicyObserver> m_policyObserver;
    vyra::EventCenter::TokenPtr m_passesToken;
    int m_badgeToken = 0;
    int m_wristToken = 0;
    bool m_observing = false;
    bool m_hasPaymentPasses = false;
    bool m_remoteUnlockEnabled = false;
    bool m_onlyRemoteUnlockEnabled = false;
};
