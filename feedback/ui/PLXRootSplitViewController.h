#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/MethodTable.h"
#include "platform/ui/SplitViewController.h"

#include <cstdint>
#include <functional>
#include <optional>

// The app's root: the project list beside the detail column, with the blocking start-up screens (sign-in
// flow, not-a-participant, connection and outdated-client notices) presented over it, one at a time.
// Every gate may be called from any queue; each hops to the main queue before it looks at the screen.
class PLXRootSplitViewController : public vyra::SplitViewController, public vyra::MethodTarget {
public:
    static constexpr const char* kLoginFlowSegue = "PLXLoginFlowModalPresentation";
    static constexpr const char* kNonParticipantSegue = "PLXNonParticipantPresentation";
    static constexpr const char* kConnectivityErrorSegue = "PLXConnectivityErrorPresentation";
    static constexpr const char* kVersionOutdatedSegue = "PLXVersionOutdatedPresentation";
    static constexpr const char* kEmptyStackScene = "PLXEmptyStack";
    // Start-up flags the sign-in flow acts on.
    static constexpr uint64_t kLegalAgreementFlag = 2;
    static constexpr uint64_t kLoginFlag = 4;

    ~PLXRootSplitViewController() override;
    std::string className() const override { return "PLXRootSplitViewController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    virtual void clearBlockingUI();
    virtual void displayLoginSplash();
    virtual void displayNonParticipant();
    virtual void presentConnectionErrorUI();
    virtual void presentVersionOutdatedUI();
    virtual void presentStartupUI(uint64_t startupFlags);
    // After a submission: the project list alone in the primary, a fresh empty detail beside it.
    void resetViewControllers();

    void unwindLoginFlow(const std::shared_ptr<vyra::Object>& segue);
    void unwindToOutdatedVersion(const std::shared_ptr<vyra::Object>& segue);
    void unwindToNonParticipant(const std::shared_ptr<vyra::Object>& segue);

    vyra::Status performSegueWithIdentifierSender(
        const std::string& identifier, const std::shared_ptr<vyra::Object>& sender) override;
    void prepareForSegueSender(vyra::StoryboardSegue& segue, const std::shared_ptr<vyra::Object>& sender) override;

    const std::optional<std::string>& presentedSegueName() const { return m_presentedSegueName; }
    uint64_t pendingStartupUI() const { return m_pendingStartupUI; }
    bool hasPerformOnAppear() const { return bool(m_performOnAppear); }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    static constexpr double kDismissalPollInterval = 0.05;
    void onMain(std::function<void(PLXRootSplitViewController&)> work, double delay = 0);
    void presentNotice(const char* segue);

    std::function<void()> m_performOnAppear;
    std::optional<std::string> m_presentedSegueName;
    uint64_t m_pendingStartupUI = 0;
    vyra::EventCenter::TokenPtr m_logOutToken;
    vyra::EventCenter::TokenPtr m_noProjectsToken;
};
