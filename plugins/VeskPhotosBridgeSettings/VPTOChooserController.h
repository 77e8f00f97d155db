#pragma once

#include "platform/ui/SettingsController.h"
#include "platform/ui/ViewController.h"

// What both choosers of the bundle answer as settings pages: they remember who opened them and from which row,
// and pass every page they are asked to show to the page that opened them.
class VPTOChooserController : public vyra::SettingsController {
public:
    std::shared_ptr<vyra::ViewController> parentController() const override { return m_parent.lock(); }
    void setParentController(const std::shared_ptr<vyra::ViewController>& parent) override { m_parent = parent; }
    std::shared_ptr<vyra::ViewController> rootController() const override { return m_root.lock(); }
    void setRootController(const std::shared_ptr<vyra::ViewController>& root) override { m_root = root; }
    vyra::SpecifierPtr specifier() const override { return m_specifier; }
    void setSpecifier(const vyra::SpecifierPtr& specifier) override { m_specifier = specifier; }
    void showController(const std::shared_ptr<vyra::ViewController>& controller, bool animated) override
    {
        if (auto parent = std::dynamic_pointer_cast<vyra::SettingsController>(parentController()))
            parent->showController(controller, animated);
    }
    using vyra::SettingsController::showController;
    void handleURL(const vyra::Dictionary& url) override
    {
        if (auto parent = std::dynamic_pointer_cast<vyra::SettingsController>(parentController()))
            parent->handleURL(url);
    }
    vyra::Value readPreferenceValue(vyra::Specifier&) override { return {}; }
    void setPreferenceValueSpecifier(const vyra::Value&, vyra::Specifier&) override { }

private:
    std::weak_ptr<vyra::ViewController> m_parent;
    std::weak_ptr<vyra::ViewController> m_root;
    vyra::SpecifierPtr m_specifier;
};
