/*
 * Shows the weather app's pane, made of an optional glance row, a note and a link to the city
 * chooser. The glance row comes from a settings store that the pane owns, listens to as list
 * delegate and reloads at each appearance. The bundle's class list at the end names both pages.
 */
#include "plugins/Solvane/WeatherCompanionBridgeSettingsController.h"

#include "platform/foundation/BundleClassFactory.h"
#include "plugins/Solvane/BridgeSettingsCityChooserController.h"

using namespace vyra;

WeatherCompanionBridgeSettingsController::WeatherCompanionBridgeSettingsController()
    : m_manager(GlanceSettingsStore::create())
{
}

// Registration waits until here because shared_from_this() needs a shared_ptr that already owns
// the object, which is not so in the constructor.
void WeatherCompanionBridgeSettingsController::didCreate()
{
    m_manager->setListDelegate(std::static_pointer_cast<WeatherCompanionBridgeSettingsController>(shared_from_this()));
}

WeatherCompanionBridgeSettingsController::~WeatherCompanionBridgeSettingsController()
{
    m_manager->setListDelegate({});
}

void WeatherCompanionBridgeSettingsController::viewWillAppear(bool animated)
{
    ListController::viewWillAppear(animated);
    m_manager->reloadSettings();
}

SpecifierList WeatherCompanionBridgeSettingsController::specifiers()
{
    // The bundle's strings are known once the list kit gave the page its bundle.
    setTitle(localizedPaneTitle());
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    SpecifierList rows;
    // Without a glance for the app the pane simply starts with the note.
    if (auto glance = m_manager->glanceSpecifierForApplication("com.quelm.weather"))
        rows.push_back(glance);
    auto note = Specifier::emptyGroupSpecifier();
    note->setFooterText(localizedString("DEFAULT_CITY_NOTE", "Solvane"));
    rows.push_back(note);
    // The chooser is named by string, so this text has to match the class registered below.
    auto link = Specifier::create(localizedString("DEFAULT_CITY", "Solvane"), self, {}, {},
        "BridgeSettingsCityChooserController", CellType::Link);
    link->setIdentifier("DEFAULT_CITY_ID");
    rows.push_back(link);
    setCachedSpecifiers(rows);
    return rows;
}

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(WeatherCompanionBridgeSettingsController),
    VYRA_BUNDLE_CLASS(BridgeSettingsCityChooserController));
