#pragma once

#include "platform/foundation/Error.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/runtime/EventCenter.h"
#include "platform/system/PasscodeKeyBag.h"
#include "platform/ui/ListController.h"
#include "platform/watch/RemotePasscodeConnection.h"
#include "plugins/KelvoranSettings/KVSRemotePasscodeViewController.h"

#include <functional>
#include <optional>

namespace vyra {
class AlertController;
}

// What the page is waiting for; any bit shows the spinner and keeps the rows disabled.
enum KVSActivityFlag : int {
    KVSActivityFlagCheckingLockState = 2,
    KVSActivityFlagRemoteAction = 4,
    KVSActivityFlagCheckingPaymentPasses = 8,
    KVSActivityFlagCheckingUnlockState = 16,
};

// The watch's passcode page: turn the passcode on or off, change it, simple or not, end a lockout, unlock
// with the phone, erase after failed attempts. Every change is a remote action the user completes on the
// watch while an instruction screen shows. Every reply of the watch's services is applied on the main queue;
// a failed action puts back what the page changed for it (the simple-passcode setting, the wrist detection
// of an enable-unlock), as a cancel does.
class KVSPasscodeSettingsListController : public vyra::ListController,
                                          public vyra::RemotePasscodeConnectionDelegate,
                                          public KVSRemotePasscodeViewControllerDelegate {
public:
    KVSPasscodeSettingsListController();
    ~KVSPasscodeSettingsListController() override;
    void didCreate();
    std::string className() const override { return "KVSPasscodeSettingsListController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;
    bool canBeShownFromSuspendedState() const { return false; }

    void togglePasscode(vyra::Specifier&);
    void confirmDisablePasscode(vyra::Specifier&);
    void changePasscode();
    void endLockout(vyra::Specifier&);
    vyra::Value simplePasscodeEnabledValue();
    void setSimplePasscodeEnabledValue(const vyra::Value& value);
    vyra::Value autoUnlockEnabledValue();
    void setAutoUnlockEnabledValue(const vyra::Value& value);
    vyra::Value eraseDataEnabledValue();
    void setEraseDataEnabledValue(const vyra::Value& value);

    void reloadUI();
    int activityFlags() const { return m_activityFlags; }
    void setActivityFlags(int flags);
    const std::shared_ptr<vyra::RemotePasscodeConnection>& connection() const { return m_connection; }

    bool pindleHasPasscodeSet() const { return m_pindleHasPasscodeSet; }
    bool pindleHasPaymentPasses() const { return m_pindleHasPaymentPasses; }
    bool devicesArePairedForUnlocking() const { return m_devicesArePairedForUnlocking; }
    bool pindleIsLocked() const { return m_pindleIsLocked; }
    bool pindleIsUnlockOnly() const { return m_pindleIsUnlockOnly; }
    bool pindleIsInLockout() const { return m_pindleIsInLockout; }

    // RemotePasscodeConnectionDelegate (any thread).
    void remotePasscodeActionCompletedWithSuccessError(
        vyra::RemotePasscodeConnection&, bool success, const std::optional<vyra::Error>& error) override;
    void remoteWatchStateDidChange(
        vyra::RemotePasscodeConnection&, bool hasPasscode, bool isLocked, bool isUnlockOnly) override;
    // KVSRemotePasscodeViewControllerDelegate.
    void remotePasscodeViewControllerDidCancel(KVSRemotePasscodeInstructionViewController&) override;

    void noteLockoutStateChanged() { updateLockoutState(); }
    void noteUnlockStateChanged() { updateUnlockState(); }
    void noteSimplePasscodeStateChanged() { updateSimplePasscodeState(); }

private:
    std::string text(const std::string& key) const { return localizedString(key, "PasscodeSettings"); }
    bool isBusy() const;
    void addActivityFlag(int flag) { setActivityFlags(m_activityFlags | flag); }
    void removeActivityFlag(int flag) { setActivityFlags(m_activityFlags & ~flag); }
    void checkPindleLockState();
    void checkHasPaymentPasses();
    void updateUnlockState();
    void updateLockoutState();
    void updateSimplePasscodeState();
    // False when the action did not start (another one is on screen).
    bool startRemoteAction(int32_t action);
    void cancelRemoteAction();
    // `then` runs once the instruction screen is gone (at once when none shows).
    void finishRemoteAction(std::function<void()> then = {});
    void undoFailedRemoteAction();
    void resetSimplePasscodeChangeIfNeeded();
    void restoreWristDetectionIfNeeded();
    void storeAndSyncSimplePasscodeEnabled(bool enabled);
    void writeWristDetectionDisabled(bool disabled);
    void handleError(const vyra::Error& error);
    void promptForPindleUnlock();
    void dismissUnlockPrompt();
    void enableAutoUnlockConfirmed(vyra::Specifier&);
    void enableAutoUnlockCanceled(vyra::Specifier&);
    bool minimumLengthAllowsSimple(int64_t below) const;
    // Runs `task` on the main queue with the page, if it still exists then.
    void onMainWithPage(std::function<void(KVSPasscodeSettingsListController&)> task);

    std::shared_ptr<vyra::AlertController> m_awaitingUnlockAlertView;
    int32_t m_pendingAction = KVSRemotePasscodeActionCancel;
    std::shared_ptr<vyra::WatchPrefsSyncManager> m_syncManager;
    bool m_wantsSimplePasscode = false;
    bool m_justChangedWantsSimplePasscode = false;
    std::unique_ptr<vyra::PasscodeKeyBag::DeviceLockAssertion> m_unlockPairingAssertion;
    // The wrist-detection value an enable-unlock action replaced, put back when the action does not succeed.
    std::optional<bool> m_wristDetectionDisabledBefore;
    bool m_pindleHasPasscodeSet = false;
    bool m_pindleHasPaymentPasses = false;
    bool m_devicesArePairedForUnlocking = false;
    bool m_pindleIsLocked = false;
    bool m_pindleIsUnlockOnly = false;
    bool m_pindleIsInLockout = false;
    std::function<void()> m_checkPindleUnlockedCompletionHandler;
    std::shared_ptr<vyra::RemotePasscodeConnection> m_connection;
    int m_activityFlags = 0;
    vyra::EventCenter::TokenPtr m_resignActiveToken;
};
