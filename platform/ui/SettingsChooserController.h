#pragma once

#include "platform/ui/SettingsController.h"
#include "platform/ui/ViewController.h"

namespace vyra {

// What a chooser page answers as a settings page when it is built on a table controller rather than a list:
// it remembers who opened it and from which row, passes every page and position it is asked to show to the
// page that opened it, and keeps no preference of its own.
class SettingsChooserController : public SettingsController {
public:
    std::shared_ptr<ViewController> parentController() const override { return m_parent.lock(); }
    void setParentController(const std::shared_ptr<ViewController>& parent) override { m_parent = parent; }
    std::shared_ptr<ViewController> rootController() const override { return m_root.lock(); }
    void setRootController(const std::shared_ptr<ViewController>& root) override { m_root = root; }
    SpecifierPtr specifier() const override { return m_specifier; }
    void setSpecifier(const SpecifierPtr& specifier) override { m_specifier = specifier; }
    void showController(const std::shared_ptr<ViewController>& controller, bool animated) override
    {
        if (auto parent = std::dynamic_pointer_cast<SettingsController>(parentController()))
            parent->showController(controller, animated);
    }
    using SettingsController::showController;
    void handleURL(const Dictionary& url) override
    {
        if (auto parent = std::dynamic_pointer_cast<SettingsController>(parentController()))
            parent->handleURL(url);
    }
    Value readPreferenceValue(Specifier&) override { return {}; }
    void setPreferenceValueSpecifier(const Value&, Specifier&) override { }

private:
    std::weak_ptr<ViewController> m_parent;
    std::weak_ptr<ViewController> m_root;
    SpecifierPtr m_specifier;
};

}
