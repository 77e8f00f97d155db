#pragma once

#include "companion/app/BRVBridgeRootController.h"

class BRVSettingsListController;

// The navigation root of the settings host (the application object's settingsController); its root list is
// the watch's settings list, made on first use.
class BRVPreferencesRootController : public BRVBridgeRootController {
public:
    BRVPreferencesRootController() = default;
    BRVPreferencesRootController(std::string title, std::string identifier)
        : BRVBridgeRootController(std::move(title), std::move(identifier))
    {
    }
    std::string className() const override { return "BRVPreferencesRootController"; }

    std::shared_ptr<vyra::ListController> rootListController() override;
    std::shared_ptr<BRVSettingsListController> settingsListController();

private:
    std::shared_ptr<BRVSettingsListController> m_rootListController;
};
