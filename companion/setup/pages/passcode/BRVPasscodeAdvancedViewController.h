/*
 * An opt-in page cut down to one choice: it overrides the base page's texts and image, leaves the
 * alternate text empty and does its work when the button is chosen.
 */
#pragma once

#include "companion/setup/pages/optin/BRVOptinViewController.h"

// The long-passcode offer; it leaves the stack once the create page is shown.
class BRVPasscodeAdvancedViewController : public BRVOptinViewController {
public:
    std::string className() const override { return "BRVPasscodeAdvancedViewController"; }

    bool respondsToRemoveFromNavHierarchy() const override { return true; }
    void removeFromNavHierarchyOf(const std::shared_ptr<vyra::NavigationController>&) override { }

    std::optional<std::string> titleString() const override;
    std::string detailTitleString() const override;
    std::string detailString() const override;
    std::string suggestedButtonString() const override;
    // No alternate choice.
    std::string alternateButtonString() const override { return {}; }
    std::optional<std::string> imageResource() const override;
    bool legacyButtonStyles() const override { return true; }
    void selecedOptinChoice(const std::shared_ptr<vyra::Button>& button) override;
    // selecedOptinChoice() finishes the page directly, so no confirmed answer is left to apply
    // here.
    void applyConfirmedOptin(bool) override { }
};
