#pragma once

#include "companion/setup/flow/BRVSetupPageViewController.h"
#include "platform/runtime/EventCenter.h"

namespace vyra {
class Label;
}

// Waits while the user creates the passcode on the watch. Backing out offers to start over; the page cannot
// be returned to.
class BRVPasscodeCreateViewController : public BRVSetupPageViewController {
public:
    BRVPasscodeCreateViewController();
    ~BRVPasscodeCreateViewController() override;
    std::string className() const override { return "BRVPasscodeCreateViewController"; }

    bool controllerAllowsNavigatingBackTo() override { return false; }
    virtual bool isComplex() const { return false; }
    std::optional<std::string> titleString() const override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void passcodeCreationComplete();
    void back();

    std::shared_ptr<vyra::Label> instructionLabel() const { return m_instructionLabel; }

private:
    void stopObserving();

    std::shared_ptr<vyra::Label> m_instructionLabel;
    vyra::EventCenter::TokenPtr m_creationObservation;
};
