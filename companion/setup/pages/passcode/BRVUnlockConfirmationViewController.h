/*
 * Declares a setup page that keeps two flags, mandatory and completed, together with its views and
 * one event subscription token. The page interface reads the mandatory flag through isMandatory,
 * and setMandatory is the way to change it from outside. The accessors hand out shared pointers,
 * so a caller that stores one keeps that view alive even after the page is gone.
 */
#pragma once

#include "companion/setup/flow/BRVSetupPageTypeCode.h"
#include "companion/setup/flow/BRVSetupPageViewController.h"
#include "platform/runtime/EventCenter.h"

#include <functional>
#include <memory>

// Forward declarations are enough because the members are shared pointers; a source that calls
// into these views must include their headers itself.
class BRVPhoneView;
class BRVWatchView;

namespace vyra {
class BarButtonItem;
class Button;
class Label;
}

// Unlocking the watch together with the phone: the user turns it on on the watch, or, when the policy requires
// it, confirms here. The page finishes once, and leaves the stack once the next page is shown.
class BRVUnlockConfirmationViewController : public BRVSetupPageViewController, public BRVSetupMandatoryPage {
public:
    BRVUnlockConfirmationViewController();
    ~BRVUnlockConfirmationViewController() override;
    std::string className() const override { return "BRVUnlockConfirmationViewController"; }

    // Answers true although removeFromNavHierarchyOf has an empty body, so that call by itself
    // changes nothing in the navigation controller.
    bool respondsToRemoveFromNavHierarchy() const override { return true; }
    void removeFromNavHierarchyOf(const std::shared_ptr<vyra::NavigationController>&) override { }
    std::optional<std::string> titleString() const override;

    bool isMandatory() const override { return m_mandatory; }
    bool mandatory() const { return m_mandatory; }
    void setMandatory(bool mandatory);
    bool completed() const { return m_completed; }
    // Stores the flag and nothing else; setting it does not move the flow on.
    void setCompleted(bool completed) { m_completed = completed; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void confirmed();
    void unlockPairingComplete();
    void back();

    static std::shared_ptr<vyra::BarButtonItem> _fakeBackButtonItemForTargetWithAction(
        const std::shared_ptr<vyra::Object>& target, std::function<void()> action);

    std::shared_ptr<BRVPhoneView> phoneView() const { return m_phoneView; }
    std::shared_ptr<BRVWatchView> watchView() const { return m_watchView; }
    std::shared_ptr<vyra::Label> subtitleLabel() const { return m_subtitleLabel; }
    std::shared_ptr<vyra::Label> detailLabel() const { return m_detailLabel; }
    std::shared_ptr<vyra::Label> subDetailLabel() const { return m_subDetailLabel; }
    std::shared_ptr<vyra::Button> confirmButton() const { return m_confirmButton; }

private:
    void stopObserving();
    void updateTexts();

    std::shared_ptr<BRVPhoneView> m_phoneView;
    std::shared_ptr<BRVWatchView> m_watchView;
    std::shared_ptr<vyra::Label> m_subtitleLabel;
    std::shared_ptr<vyra::Label> m_detailLabel;
    std::shared_ptr<vyra::Label> m_subDetailLabel;
    std::shared_ptr<vyra::Button> m_confirmButton;
    bool m_mandatory = false;
    bool m_completed = false;
    // Kept as a member so that the token outlasts the method that subscribes.
    vyra::EventCenter::TokenPtr m_unlockObservation;
};
