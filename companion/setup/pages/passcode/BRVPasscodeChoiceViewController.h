#pragma once

#include "companion/setup/pages/optin/BRVOptinViewController.h"
#include "platform/foundation/Value.h"

// Whether the watch gets a passcode: add one, add none, or a long one. Made, it sends the phone's effective
// restrictions to the watch; skipped when the policy requires an alphanumeric passcode.
class BRVPasscodeChoiceViewController : public BRVOptinViewController {
public:
    BRVPasscodeChoiceViewController();
    std::string className() const override { return "BRVPasscodeChoiceViewController"; }

    static bool controllerNeedsToRun();
    // Every effective restriction, bool ones first, a value restriction winning over a bool one of its name.
    static vyra::Dictionary flattenedRestrictions();

    std::optional<std::string> titleString() const override;
    std::string detailTitleString() const override;
    std::string detailString() const override;
    std::string suggestedButtonString() const override;
    std::string alternateButtonString() const override;
    std::optional<std::string> moreOptionsButtonString() const override;
    std::optional<std::string> imageResource() const override;
    bool legacyButtonStyles() const override { return true; }
    void viewDidLoad() override;
    void selecedOptinChoice(const std::shared_ptr<vyra::Button>& button) override;
    void selectedMoreOptions(const std::shared_ptr<vyra::Button>& button) override;
    // The choice needs no confirmation.
    void applyConfirmedOptin(bool) override { }
};
