#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/ui/AlertController.h"
#include "platform/wallet/WalletPassSettingsController.h"
#include "platform/watch/RemotePasscodeConnection.h"
#include "platform/watch/WatchSystemSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class VZWWalboPaymentSetupDelegate;

// Checks that the watch can take a payment card before the setup flow is shown: connected, signed in to the
// phone's cloud account, with a passcode and unlocked, wrist detection on, the authentication random set,
// and the setup flow's own preflight passed. Every check reports into one decision step that answers once.
// It is also the data source of the embedded pass settings. Main thread only.
class VZWTindraProvisioningController : public vyra::Object,
                                        public vyra::RemotePasscodeConnectionDelegate,
                                        public vyra::WalletPassSettingsDataSource {
public:
    static constexpr const char* kProvisioningServiceName = "com.quelm.private.quorrin.walbo.provisioning";
    static constexpr const char* kWristDetectionDomain = "com.quelm.Merrow";
    static constexpr const char* kDisableWristDetectionKey = "DisableWristDetection";
    static constexpr const char* kRestrictedModeDomain = "com.quelm.veskwalbo";
    static constexpr const char* kInRestrictedModeKey = "InRestrictedMode";
    static constexpr const char* kWristDetectionURL = "bridge:root=GENERAL_LINK";
    static constexpr const char* kAccountURL = "bridge:root=GENERAL_LINK&path=LINK_WITH_NEBBEL_LINK";
    static constexpr const char* kPasscodeURL = "bridge:root=PASSCODE_ID";
    static constexpr const char* kPreflightFailedReason = "Preflighting failed";
    // Each reply of the watch or the agent a preflight waits for fails it after this long.
    static constexpr double kReplyTimeLimit = 45;
    static constexpr int64_t kSetupFlowContext = 3;
    static constexpr int64_t kSetupFlowRequirements = 1;

    static std::shared_ptr<VZWTindraProvisioningController> createWithPaymentSetupDelegate(
        std::shared_ptr<VZWWalboPaymentSetupDelegate> delegate);
    std::string className() const override { return "VZWTindraProvisioningController"; }

    // Where the watch-unreachable alert is presented (the pane).
    void setAlertPresenter(std::weak_ptr<vyra::ViewController> presenter) { m_alertPresenter = std::move(presenter); }

    void preflightWithCompletion(vyra::WalletPreflightCompletion completion);
    bool isPreflighting() const { return m_preflighting; }

    // Data source of the embedded pass settings.
    vyra::WalletWebServicePtr webService() override;
    std::shared_ptr<vyra::WalletPassDataProvider> passDataProvider() override;
    std::shared_ptr<VZWWalboPaymentSetupDelegate> setupDelegate() const { return m_paymentSetupDelegate; }
    bool deviceInRestrictedMode() override;
    std::string secureElementID() override;
    bool isRegistrationSupported() override;

    // Asks for the region's answer; `answered` (may be empty) runs on the main queue once it is kept.
    void updateRegionSupportIfNecessary(std::function<void()> answered = {});
    bool isSettingsControllerReloadNecessary();
    void unlockConnectionRemoteDeviceDidUnlock(vyra::RemotePasscodeConnection&) override;

    // The decision step and the alerts (exposed for the pane and tests).
    void finishPresentingSetupControllerIfReadyWithSuccess(
        bool success, std::shared_ptr<vyra::ViewController> viewController, std::optional<vyra::Error> error);
    std::shared_ptr<vyra::AlertController> viewControllerForPaymentError(const std::optional<vyra::Error>& error);
    std::shared_ptr<vyra::AlertController> viewControllerForWristDetectNeeded();
    std::shared_ptr<vyra::AlertController> viewControllerForPindleAccountNeeded();
    std::shared_ptr<vyra::AlertController> viewControllerForPasscodeNeeded();
    std::shared_ptr<vyra::AlertController> viewControllerForUnlockNeeded();
    std::shared_ptr<vyra::AlertController> unlockNeededViewController() const
    {
        return m_unlockNeededViewController.lock();
    }

    VZWTindraProvisioningController() = default;

private:
    void checkPindleConnected();
    void checkNebbelAccountState();
    void checkPasscodeEnabledAndUnlockedState();
    void checkWristDetectEnabledState();
    void setAuthRandomIfNecessary();
    bool deviceInRestrictedModeNow();
    // Fails the preflight with the communication error when the check's reply has not come `kReplyTimeLimit`
    // after this query, unless a later query of the same check was started (its counter moved on).
    void startTimeLimit(
        uint64_t VZWTindraProvisioningController::*queryCounter, bool VZWTindraProvisioningController::*answered);
    std::weak_ptr<VZWTindraProvisioningController> weakSelf();

    bool m_needsPasscode = false;
    bool m_needsUnlock = false;
    bool m_pindleConnected = false;
    bool m_needsPindleNebbelAccount = false;
    bool m_preflighting = false;
    bool m_checkedPindlePasscodeAndUnlockedStatus = false;
    bool m_checkedPindleNebbelStatus = false;
    bool m_setupControllerPreflightComplete = false;
    bool m_checkedWristDetectionStatus = false;
    bool m_needsWristDetection = false;
    bool m_authRandomSetIfNecessary = false;
    bool m_lastProvidedIsRestricted = false;
    std::shared_ptr<vyra::RemotePasscodeConnection> m_passcodeConnection;
    std::weak_ptr<vyra::AlertController> m_unlockNeededViewController;
    std::shared_ptr<VZWWalboPaymentSetupDelegate> m_paymentSetupDelegate;
    std::shared_ptr<vyra::WatchSystemSettings> m_systemSettingsManager;
    vyra::WalletPreflightCompletion m_preflightCompletionHandler;
    // One counter per query kind: a time-out knows its query by number, never by a clock reading.
    uint64_t m_passcodeQuery = 0;
    uint64_t m_accountQuery = 0;
    uint64_t m_authRandomQuery = 0;
    uint64_t m_setupPreflightQuery = 0;
    std::weak_ptr<vyra::ViewController> m_alertPresenter;
};
