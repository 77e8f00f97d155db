#pragma once

#include "platform/ui/SettingsController.h"
#include "platform/ui/ViewController.h"

namespace vyra {

// A settings page that is no list: a plain view controller that answers what every settings page answers
// (its parent, the root of the lists, the row it was opened from).
class SettingsViewController : public ViewController, public SettingsController {
public:
    std::string className() const override { return "SettingsViewController"; }

    std::shared_ptr<ViewController> parentController() const override { return m_parentController.lock(); }
    void setParentController(const std::shared_ptr<ViewController>& parent) override { m_parentController = parent; }
    std::shared_ptr<ViewController> rootController() const override { return m_rootController.lock(); }
    void setRootController(const std::shared_ptr<ViewController>& root) override { m_rootController = root; }
    SpecifierPtr specifier() const override { return m_specifier; }
    void setSpecifier(const SpecifierPtr& specifier) override { m_specifier = specifier; }
    void showController(const std::shared_ptr<ViewController>& controller, bool animated) override
    {
        showControllerAbove(*this, controller, animated);
    }
    using SettingsController::showController;

private:
    std::weak_ptr<ViewController> m_parentController;
    std::weak_ptr<ViewController> m_rootController;
    SpecifierPtr m_specifier;
};

}
