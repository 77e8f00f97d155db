#pragma once

#include "feedback/core/net/PLXNetworkActivityIndicator.h"
#include "feedback/ui/PLXURLAction.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/SplitViewController.h"

#include <cstdint>
#include <functional>
#include <memory>

class PLXBugForm;
class PLXBugFormTableViewController;
class PLXFormResponse;
class PLXLoginManager;
class PLXRootSplitViewController;
namespace vyra {
class View;
}

// The feedback app's delegate: brings up the data core, routes the automatic sign-in's outcome to the root's
// blocking screens, refreshes on activation, turns "quelmfeedback" links into a report form and covers the
// window while in the background.
class AppDelegate : public vyra::Object,
                    public vyra::ApplicationDelegate,
                    public PLXNetworkActivityDelegate,
                    public vyra::SplitViewControllerDelegate {
public:
    // Error flags of the start-up (PLXLoginManager).
    static constexpr uint64_t kConnectionErrorFlag = 1;
    static constexpr uint64_t kVersionOutdatedFlag = 2;
    static constexpr uint64_t kNonParticipantFlag = 4;

    // What the root shows for a start-up outcome; the first matching row of the routing table.
    enum class StartupRoute { ConnectionError, VersionOutdated, NonParticipant, StartupUI, ClearBlocking, Nothing };
    static StartupRoute routeForStartup(uint64_t errorFlags, uint64_t startupFlags);
    static void applyStartupRoute(PLXRootSplitViewController& root, uint64_t errorFlags, uint64_t startupFlags);

    std::string className() const override { return "AppDelegate"; }

    void setWindow(const std::shared_ptr<vyra::Window>& window) override { m_window = window; }
    const std::shared_ptr<vyra::Window>& window() const { return m_window; }
    bool applicationDidFinishLaunchingWithOptions(vyra::Application&, const vyra::Dictionary&) override;
    void applicationDidBecomeActive(vyra::Application&) override;
    void applicationWillResignActive(vyra::Application&) override;
    void applicationDidEnterBackground(vyra::Application&) override;
    void applicationWillEnterForeground(vyra::Application&) override;
    bool applicationOpenURLOptions(vyra::Application&, const std::string& url, const vyra::Dictionary&) override;
    // Kept until the data core has dispatched the session's events; meanwhile the background start-up runs.
    void applicationHandleEventsForBackgroundURLSessionCompletionHandler(
        vyra::Application&, const std::string& identifier, std::function<void()> completionHandler) override;

    // The root view controller of the shared application delegate's window.
    static std::shared_ptr<PLXRootSplitViewController> rootSplitViewController();

    void performInteractiveLoginWithManager(const std::shared_ptr<PLXLoginManager>& manager);
    void runPendingURLActions();
    void beginFeedbackWithURLActionTryAgain(const std::shared_ptr<PLXURLAction>& action, bool tryAgain);
    void beginFeedbackWithBugForm(const std::shared_ptr<PLXBugForm>& form);
    void beginFeedbackWithFormResponse(const std::shared_ptr<PLXFormResponse>& response);
    void showSimpleAlertWithErrorTitleMessage(const std::string& title, const std::string& message);

    // A response a link may open: one the participant must still submit, not one completed or on its way.
    static bool canContinueFormResponse(PLXFormResponse& response);
    // The report form at the top of a "PLXBugFormStack" scene's first column.
    static std::shared_ptr<PLXBugFormTableViewController> bugFormInStack(
        const std::shared_ptr<vyra::ViewController>& stack);

    void showNetworkActivityIndicator() override;
    void hideNetworkActivityIndicator() override;

    // The empty detail column beside the project list is dropped; anything else collapses the platform's way.
    bool splitViewControllerCollapseSecondaryViewControllerOntoPrimaryViewController(vyra::SplitViewController&,
        const std::shared_ptr<vyra::ViewController>& secondary,
        const std::shared_ptr<vyra::ViewController>& primary) override;
    // Expanding from a mailbox list: the detail column starts as the empty placeholder.
    std::shared_ptr<vyra::ViewController> splitViewControllerSeparateSecondaryViewControllerFromPrimaryViewController(
        vyra::SplitViewController& split, const std::shared_ptr<vyra::ViewController>& primary) override;

    const std::shared_ptr<PLXURLAction>& pendingAction() const { return m_pendingAction; }
    bool canRefresh() const { return m_canRefresh; }
    bool holdsBackgroundTransferCompletion() const { return static_cast<bool>(m_backgroundTransferCompletion); }
    const std::shared_ptr<vyra::View>& blurView() const { return m_blurView; }

private:
    std::shared_ptr<PLXRootSplitViewController> root() const;
    void presentReportForm(const std::function<void(PLXBugFormTableViewController&)>& seed);

    std::shared_ptr<vyra::Window> m_window;
    std::shared_ptr<PLXURLAction> m_pendingAction;
    std::shared_ptr<vyra::View> m_blurView;
    bool m_canRefresh = true;
    vyra::EventCenter::TokenPtr m_logOutToken;
    vyra::EventCenter::TokenPtr m_localDataToken;
    vyra::EventCenter::TokenPtr m_backgroundTasksToken;
    std::function<void()> m_backgroundTransferCompletion;
};
