#pragma once

#include "companion/setup/flow/BRVGandleController.h"
#include "companion/setup/flow/BRVGandleControllerDelegate.h"
#include "companion/setup/flow/BRVGandleNavigationController.h"
#include "companion/setup/flow/BRVSetupFlow.h"
#include "companion/setup/flow/BRVSetupFlowHost.h"
#include "platform/foundation/Object.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/watch/PairedWatchDevice.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vyra {
class BarButtonItem;
class SetupChannelController;
}

// What the driver asks of the capture page (always the first page of the flow).
class BRVSetupCapturePage {
public:
    virtual ~BRVSetupCapturePage() = default;
    virtual void reset() = 0;
    virtual void invalidateTimers() = 0;
    virtual bool hasStartedPairing() const = 0;
};

// What the driver asks of the finish page when it resumes a flow whose first sync is still running.
class BRVSetupFinishPage {
public:
    virtual ~BRVSetupFinishPage() = default;
    virtual void continueOstrel() = 0;
};

// The software update controller the driver hands over to: a view controller that presents itself over the
// given one, registered in vyra::ClassRegistry as "BRVSoftwareUpdateController".
class BRVSetupUpdatePresenter {
public:
    virtual ~BRVSetupUpdatePresenter() = default;
    virtual void presentWithControllerAnimatedCompletion(
        const std::shared_ptr<vyra::ViewController>& presenter, bool animated, std::function<void()> completion)
        = 0;
};

// Drives the setup flow of a new watch: the stack of setup pages in one navigation controller, the page
// that follows a finished page, holds, the page codes mirrored to the watch, the back button turned into a
// reset prompt, the flow's alerts and the hand-off to the software update. Main thread only.
class BRVSetupController : public vyra::Object,
                           public BRVSetupFlow,
                           public BRVGandleControllerDelegate,
                           public BRVGandleNavigationControllerDelegate,
                           public vyra::NavigationControllerDelegate,
                           public vyra::PairedWatchDevicePropertyObserver {
public:
    // The host defaults to the running application object.
    static std::shared_ptr<BRVSetupController> create(std::shared_ptr<BRVSetupFlowHost> host = nullptr);
    explicit BRVSetupController(std::shared_ptr<BRVSetupFlowHost> host);
    ~BRVSetupController() override;
    std::string className() const override { return "BRVSetupController"; }

    // BRVSetupFlow (the application object's side).
    std::shared_ptr<vyra::NavigationController> navigationController() override { return m_navigationController; }
    void run() override;
    bool hasStartedPairing() override;
    void resetAnimated(bool animated) override { _resetAnimated(animated); }
    void displayPairingFailureAlertForReasonWithCompletion(uint64_t reason, std::function<void()> completion) override;
    void displayGenericPairingFailureAlertWithCompletion(std::function<void()> completion) override;
    std::shared_ptr<BRVSetupController> setupController() const override;

    std::shared_ptr<BRVGandleNavigationController> gandleNavigationController() const { return m_navigationController; }
    void _resetAnimated(bool animated);
    // Compares the registry's pairing version with the paired watch's; when equal, ends the update inside setup
    // (compatibility states 3, then 4 for a paired watch) and answers YES.
    static bool checkIfUpdateInSetupFlowHasCompleted();
    static bool checkIfUpdateInSetupFlowHasCompleted(BRVSetupFlowHost& host);

    // BRVGandleControllerDelegate (the pages' side).
    void gandleControllerDone(const BRVGandleControllerPtr& controller) override;
    void gandleControllerDoneNextControllerClass(
        const BRVGandleControllerPtr& controller, const std::string& nextControllerClass) override;
    BRVGandleControllerPtr popToGandleControllerWithClassAnimated(const std::string&, bool) override { return nullptr; }
    BRVGandleControllerPtr topGandleController() const override;
    BRVGandleControllerPtr nextControllerAfterHold() const override { return m_nextControllerAfterHold; }
    void gandleControllerReleaseHold(const BRVGandleControllerPtr& controller) override;
    void gandleControllerCancelAnyHold() override;
    void displayCompanionTooOldPairingFailureAlertWithDismissalHandler(std::function<void()> handler) override;
    void displayUpdateControllerAnimatedCompletion(bool animated, std::function<void()> completion) override;
    bool hasSignedInToNebbel() const override { return m_hasSignedInToNebbel; }
    void setHasSignedInToNebbel(bool value) override { m_hasSignedInToNebbel = value; }
    bool combinedMessagesSignInFailed() const override { return m_combinedMessagesSignInFailed; }
    void setCombinedMessagesSignInFailed(bool value) override { m_combinedMessagesSignInFailed = value; }

    void promptWhetherToUpdatePindle(std::function<void(bool)> handler);
    void promptWhetherToResetPairing();
    void gandleControllerHoldBeforePresentingGandleController(
        const BRVGandleControllerPtr& finished, const BRVGandleControllerPtr& next);
    void _transitionFromGandleControllerToGandleController(
        const BRVGandleControllerPtr& from, const BRVGandleControllerPtr& to);

    // Toolkit callbacks.
    void popViewController(const std::shared_ptr<vyra::ViewController>& popped) override;
    void navigationControllerDidShowViewControllerAnimated(
        vyra::NavigationController&, const std::shared_ptr<vyra::ViewController>& shown, bool animated) override;
    void devicePropertyDidChangeFromValue(
        const vyra::PairedWatchDevicePtr& device, const std::string& property, const vyra::Value& oldValue) override;

    // Properties.
    const std::vector<BRVGandleControllerPtr>& gandleControllers() const { return m_gandleControllers; }
    BRVGandleControllerPtr pairingController() const { return m_pairingController; }
    BRVGandleControllerPtr passcodeChoiceController() const { return m_passcodeChoiceController; }
    BRVGandleControllerPtr wristController() const { return m_wristController; }
    BRVGandleControllerPtr controllerDisplayedWhileOnHold() const { return m_controllerDisplayedWhileOnHold; }
    std::shared_ptr<vyra::Object> updateController() const { return m_updateController; }

private:
    void _gandleControllerDone(const BRVGandleControllerPtr& finished, const std::string& nextClass,
        const BRVGandleControllerPtr& nextController);
    BRVGandleControllerPtr _controllerFollowingControllerClass(const std::string& className, int depth = 0);
    std::shared_ptr<vyra::ViewController> _viewControllerForGandleController(const BRVGandleControllerPtr& page);
    void pushDuringRun(const BRVGandleControllerPtr& page);
    void _pushPindleGandleController(const BRVGandleControllerPtr& page);
    void _pushGandleController(const BRVGandleControllerPtr& page);
    void passcodeCreationFailed();
    void dropEntriesMissingFromNavigationStack();
    void mirrorPopToTopViewController();
    void handleCompatibilityVersionChange(const vyra::PairedWatchDevicePtr& device, const vyra::Value& oldValue);
    std::shared_ptr<vyra::SetupChannelController> channel() const;
    std::weak_ptr<BRVSetupController> weakSelf();
    std::shared_ptr<BRVGandleControllerDelegate> selfDelegate();
    void setInteractionEnabled(bool enabled);

    std::shared_ptr<BRVSetupFlowHost> m_host;
    bool m_hasSignedInToNebbel = false;
    bool m_combinedMessagesSignInFailed = false;
    std::shared_ptr<BRVGandleNavigationController> m_navigationController;
    std::vector<BRVGandleControllerPtr> m_gandleControllers;
    BRVGandleControllerPtr m_pairingController;
    BRVGandleControllerPtr m_passcodeChoiceController;
    BRVGandleControllerPtr m_wristController;
    BRVGandleControllerPtr m_controllerDisplayedWhileOnHold;
    BRVGandleControllerPtr m_nextControllerAfterHold;
    // A hold is in effect: set by a hold, cleared by its one honoured release or a cancel.
    bool m_holdInEffect = false;
    std::shared_ptr<vyra::Object> m_updateController;
    vyra::PairedWatchDevicePtr m_observedDevice;
    vyra::EventCenter::TokenPtr m_passcodeFailedToken;
};
