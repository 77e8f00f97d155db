/*
 * Builds the maps rows of the companion pane and connects the turn-alerts switch to the stored
 * setting. The switch row carries selector names, which the method table resolves to the getter
 * and setter; these pass the value on to the settings manager. The row list is built at the first
 * request and handed out unchanged afterwards.
 */
#include "plugins/VeskMapsBridgeSettings/VeskMapsSettingsController.h"

#include "platform/foundation/BundleClassFactory.h"
#include "platform/foundation/ResourceBundle.h"
#include "plugins/VeskMapsBridgeSettings/VeskMapsSettingsManager.h"

using namespace vyra;

const char* const VeskMapsIdentifier = "com.quelm.VeskMaps";
// The getter and setter below spell this key out themselves, so a new name has to be changed there
// as well.
const char* const VMBridgeSettingsTurnAlertsEnabled = "turnAlertsEnabled";

const MethodTable& VeskMapsSettingsController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("VeskMapsSettingsController", &CompanionPaneController::classMethodTable());
        // These names must match the ones given to the switch row letter for letter, colons
        // included, or the row will not find its handlers.
        t.add("_turnAlertsEnabled:", &VeskMapsSettingsController::turnAlertsEnabled);
        t.add("_setTurnAlertsEnabled:specifier:", &VeskMapsSettingsController::setTurnAlertsEnabledSpecifier);
        return t;
    }();
    return table;
}

std::string VeskMapsSettingsController::text(const std::string& key) const
{
    // A missing bundle gives the same text as a missing key, so the pane still shows a row.
    auto resources = bundle();
    if (!resources)
        return "localized string not found";
    return resources->localizedStringForKey(key, "localized string not found");
}

std::string VeskMapsSettingsController::localizedPaneTitle() const
{
    return text("Maps [Bridge]");
}

SpecifierList VeskMapsSettingsController::applicationGroupSpecifiers()
{
    // A glance the watch gains while the pane is open shows the next time the pane opens.
    if (m_specifiers)
        return *m_specifiers;
    SpecifierList rows;
    // The glance row is left out when the lookup returns none, so the list has two or three rows.
    if (auto glance = glanceSpecifierForIdentifier("com.quelm.VeskMapsGlance"))
        rows.push_back(glance);
    // The group goes in ahead of the switch, as rows belong to the group before them.
    auto group = Specifier::emptyGroupSpecifier();
    group->setFooterText(text("Turn Alerts Description [Bridge]"));
    rows.push_back(group);
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    rows.push_back(Specifier::create(text("Turn Alerts [Bridge]"), self,
        "_setTurnAlertsEnabled:specifier:", "_turnAlertsEnabled:", {}, CellType::Switch));
    m_specifiers = rows;
    return rows;
}

Value VeskMapsSettingsController::turnAlertsEnabled(Specifier&)
{
    return VeskMapsSettingsManager::boolForKeyDefaultValue("turnAlertsEnabled", true);
}

void VeskMapsSettingsController::setTurnAlertsEnabledSpecifier(const Value& value, Specifier&)
{
    VeskMapsSettingsManager::setBoolForKey(value.toBool(), "turnAlertsEnabled");
}

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(VeskMapsSettingsController));
