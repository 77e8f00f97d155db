/*
 * Declares the settings page that wraps the mailbox picker and acts as its delegate. The page owns
 * the picker, but refers to its parent and root controllers weakly, so either can read back as
 * null. The specifier it keeps is the row to refresh after a choice.
 */
#pragma once

#include "MFVeskBridgeSettingsMailboxPickerController.h"
#include "platform/ui/SettingsController.h"
#include "platform/ui/ViewController.h"

// The settings page that the include-mail row opens: it holds the picker and saves each choice at once.
class MFVeskBridgeSettingsMailboxPicker : public vyra::ViewController,
                                          public vyra::SettingsController,
                                          public MFVeskBridgeSettingsMailboxPickerControllerDelegate {
public:
    std::string className() const override { return "MFVeskBridgeSettingsMailboxPicker"; }
    // Calls after the first do nothing, so it may run both on creation and from viewDidLoad.
    void didCreate();

    // Null until didCreate() has run.
    const std::shared_ptr<MFVeskBridgeSettingsMailboxPickerController>& picker() const { return m_picker; }

    void viewDidLoad() override;
    void willBecomeActive() override;
    void mailboxPickerControllerDidChangeSelectedMailboxTo(
        MFVeskBridgeSettingsMailboxPickerController&, const MFVeskBridgeSettingsMailboxPtr& mailbox) override;

    std::shared_ptr<vyra::ViewController> parentController() const override { return m_parent.lock(); }
    void setParentController(const std::shared_ptr<vyra::ViewController>& parent) override { m_parent = parent; }
    std::shared_ptr<vyra::ViewController> rootController() const override { return m_root.lock(); }
    void setRootController(const std::shared_ptr<vyra::ViewController>& root) override { m_root = root; }
    vyra::SpecifierPtr specifier() const override { return m_specifier; }
    void setSpecifier(const vyra::SpecifierPtr& specifier) override { m_specifier = specifier; }
    // This override would hide the base class overloads of the same name, so the using declaration
    // that follows brings them back into view.
    void showController(const std::shared_ptr<vyra::ViewController>& controller, bool animated) override;
    using vyra::SettingsController::showController;

private:
    std::shared_ptr<MFVeskBridgeSettingsMailboxPickerController> m_picker;
    // Held weakly so that a parent that owns this page does not form a reference cycle with it.
    std::weak_ptr<vyra::ViewController> m_parent;
    std::weak_ptr<vyra::ViewController> m_root;
    vyra::SpecifierPtr m_specifier;
};
