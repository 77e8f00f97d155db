/*
 * Declares a list page that is also the list delegate of the glance store it owns. didCreate()
 * must run after a shared_ptr has taken the page, since it registers the page through
 * shared_from_this().
 */
#pragma once

#include "platform/ui/GlanceSettingsStore.h"
#include "platform/ui/ListController.h"

// The weather app's pane: its glance and the link to the default city chooser.
class WeatherCompanionBridgeSettingsController : public vyra::ListController, public vyra::GlanceSettingsListDelegate {
public:
    WeatherCompanionBridgeSettingsController();
    ~WeatherCompanionBridgeSettingsController() override;
    void didCreate();
    std::string className() const override { return "WeatherCompanionBridgeSettingsController"; }

    std::string localizedPaneTitle() const { return localizedString("APP_PANE_TITLE", "Solvane"); }
    void viewWillAppear(bool animated) override;
    vyra::SpecifierList specifiers() override;
    const std::shared_ptr<vyra::GlanceSettingsStore>& manager() const { return m_manager; }

private:
    // Made in the constructor and kept until destruction, where the delegate is cleared through
    // it.
    std::shared_ptr<vyra::GlanceSettingsStore> m_manager;
};
