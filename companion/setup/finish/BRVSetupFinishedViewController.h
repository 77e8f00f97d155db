#pragma once

#include "companion/setup/flow/BRVGandleController.h"
#include "companion/setup/flow/BRVSetupController.h"
#include "companion/setup/flow/BRVSetupFlowHost.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/ViewController.h"
#include "platform/watch/InitialSyncProgressObserver.h"

#include <memory>
#include <string>

namespace vyra {
class BarButtonItem;
class Button;
class Label;
class ProgressRingView;
}

class BRVInitialSyncMonitor;
class BRVSetupDeviceSyncView;

// The last page of the setup flow. It holds its own display until the watch says it is prepared for the
// initial sync, keeps the user on the page while the sync runs (the sync trap: a progress ring over the
// watch picture, a back item that offers to start over), then ends the setup transaction, shows the
// ready screen and dismisses the flow with Done. Main thread only.
class BRVSetupFinishedViewController : public vyra::ViewController,
                                       public BRVGandleController,
                                       public BRVSetupFinishPage,
                                       public vyra::InitialSyncProgressObserverDelegate {
public:
    static constexpr const char* kInitialPairingPhase = "InitialPairingPhase";
    static constexpr int64_t kSetupCompletedSuccessType = 2;
    static constexpr int64_t kUserResetSuccessType = 15;

    // The host defaults to the running application object.
    static std::shared_ptr<BRVSetupFinishedViewController> create(std::shared_ptr<BRVSetupFlowHost> host = nullptr);
    explicit BRVSetupFinishedViewController(std::shared_ptr<BRVSetupFlowHost> host);
    ~BRVSetupFinishedViewController() override;
    std::string className() const override { return "BRVSetupFinishedViewController"; }

    // Page contract.
    std::shared_ptr<BRVGandleControllerDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BRVGandleControllerDelegate> delegate) override { m_delegate = std::move(delegate); }
    bool holdBeforeDisplaying() override;
    void continueOstrel() override;

    void setIsSyncComplete(bool complete);
    bool isSyncComplete() const { return m_isSyncComplete; }
    bool isRemotePreparedForInitialSync() const { return m_isRemotePreparedForInitialSync; }

    // Actions.
    void dismissSetup();
    void learnMoreTapped();
    void back();
    void deviceDidPair();

    void setupSyncMonitorIfNeeded();
    bool _isSyncComplete();
    void _updateProgressUI();
    void finishedInitialSyncPrep();
    void checkHoldReleaseConditions();
    void updateLayout();

    // A bar item that looks like the system back button, running `action`.
    static std::shared_ptr<vyra::BarButtonItem> fakeBackButtonItemForDelegateWithAction(
        const std::shared_ptr<vyra::Object>& target, std::function<void()> action);

    // ViewController.
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Monitor callbacks (main thread).
    void progressObserverDidChangeState(vyra::InitialSyncProgressObserver&) override;
    void progressObserverDidChangeProgress(vyra::InitialSyncProgressObserver&) override;
    void progressObserverDidFinishActivityWithError(
        vyra::InitialSyncProgressObserver&, const std::string& label, const std::optional<vyra::Error>&) override;

    // Accessors.
    std::shared_ptr<vyra::Label> titleLabel() const { return m_titleLabel; }
    std::shared_ptr<vyra::Label> appTitleLabel() const { return m_appTitleLabel; }
    std::shared_ptr<vyra::Label> appDetailLabel() const { return m_appDetailLabel; }
    std::shared_ptr<vyra::Button> doneButton() const { return m_doneButton; }
    std::shared_ptr<vyra::Button> learnMoreButton() const { return m_learnMoreButton; }
    std::shared_ptr<BRVSetupDeviceSyncView> watchView() const { return m_watchView; }
    std::shared_ptr<vyra::ProgressRingView> progressView() const { return m_progressView; }
    std::shared_ptr<vyra::Label> progress() const { return m_progress; }
    std::shared_ptr<BRVInitialSyncMonitor> syncMonitor() const { return m_syncMonitor; }
    int32_t progressState() const { return m_progressState; }
    double totalProgress() const { return m_totalProgress; }

private:
    void build();
    void afterMonitorCallback();
    void dropSyncMonitor();
    std::weak_ptr<BRVSetupFinishedViewController> weakSelf();

    std::shared_ptr<BRVSetupFlowHost> m_host;
    std::weak_ptr<BRVGandleControllerDelegate> m_delegate;
    bool m_isRemotePreparedForInitialSync = false;
    bool m_isSyncComplete = false;
    std::shared_ptr<vyra::Label> m_titleLabel;
    std::shared_ptr<vyra::Label> m_appTitleLabel;
    std::shared_ptr<vyra::Label> m_appDetailLabel;
    std::shared_ptr<vyra::Button> m_doneButton;
    std::shared_ptr<vyra::Button> m_learnMoreButton;
    std::shared_ptr<BRVSetupDeviceSyncView> m_watchView;
    std::shared_ptr<vyra::ProgressRingView> m_progressView;
    std::shared_ptr<vyra::Label> m_progress;
    std::shared_ptr<BRVInitialSyncMonitor> m_syncMonitor;
    int32_t m_progressState = 0;
    double m_totalProgress = 0;
    vyra::EventCenter::TokenPtr m_pairToken;
};
