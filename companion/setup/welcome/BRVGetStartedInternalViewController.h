#pragma once

#include "companion/setup/welcome/BRVGetStartedView.h"
#include "platform/ui/ViewController.h"

// The welcome screen's root controller: it shows the welcome view and runs its animation while on screen.
class BRVGetStartedInternalViewController : public vyra::ViewController {
public:
    explicit BRVGetStartedInternalViewController(std::shared_ptr<BRVSetupFlowHost> host = nullptr);
    ~BRVGetStartedInternalViewController() override;
    std::string className() const override { return "BRVGetStartedInternalViewController"; }

    std::shared_ptr<BRVGetStartedView> getStartedView() const { return m_getStartedView; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    std::shared_ptr<BRVGetStartedView> m_getStartedView;
};
