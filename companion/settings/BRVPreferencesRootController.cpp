/*
 * Makes the root settings list on first request, wires it to this controller, and returns that
 * same list from both accessors afterwards.
 */
#include "companion/settings/BRVPreferencesRootController.h"

#include "companion/settings/BRVSettingsListController.h"
#include "platform/foundation/ResourceBundle.h"

std::shared_ptr<vyra::ListController> BRVPreferencesRootController::rootListController()
{
    return settingsListController();
}

std::shared_ptr<BRVSettingsListController> BRVPreferencesRootController::settingsListController()
{
    if (m_rootListController)
        return m_rootListController;
    // Needs a controller already owned by a shared_ptr, so the list cannot be made from the
    // constructor.
    auto self = std::static_pointer_cast<BRVPreferencesRootController>(shared_from_this());
    std::string name = vyra::ResourceBundle::mainBundle()->localizedStringForKey("Settings", {}, "Settings");
    // No row opened this list, so one is made to carry its localized name.
    auto row = vyra::Specifier::create(name, nullptr, {}, {}, {}, vyra::CellType::Link);
    auto list = std::make_shared<BRVSettingsListController>();
    list->setExtendedLayoutIncludesOpaqueBars(true);
    list->setRootController(self);
    list->setSpecifier(row);
    list->setParentController(self);
    list->setEdgeToEdgeCells(true);
    m_rootListController = list;
    return list;
}
