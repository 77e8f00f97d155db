/*
 * Shows the page for one alert subsection, working on the record that the opening row carries in
 * its user info. The record is shared with that row, so a change made here is what the settings
 * pane finds when it is asked to save. The switch for showing alerts goes through the record and
 * the parent pane, while sound and vibration are read from and written to the alert tone catalog
 * directly, under the subsection's identifier.
 */
#include "MFVeskBridgeAlertsFromListController.h"

#include "MFMailPlugInBundle.h"
#include "MFVeskBridgeSettingsListController.h"
#include "platform/alerts/AlertToneCatalog.h"
#include "platform/ui/ClassRegistry.h"

VYRA_REGISTER_CLASS(MFVeskBridgeAlertsFromListController);

namespace {

constexpr int64_t kPolicyOn = 1;
constexpr int64_t kPolicyOff = 2;

// The pointer form of any_cast gives null instead of throwing when the user info holds another
// type, so a row without a record simply yields none.
std::shared_ptr<MFVeskBridgeSubsectionRecord> recordOf(const vyra::SpecifierPtr& row)
{
    if (!row)
        return nullptr;
    if (auto* record = std::any_cast<std::shared_ptr<MFVeskBridgeSubsectionRecord>>(&row->userInfo()))
        return *record;
    return nullptr;
}

}

const vyra::MethodTable& MFVeskBridgeAlertsFromListController::classMethodTable()
{
    using Self = MFVeskBridgeAlertsFromListController;
    // Built once and chained to the base table. The names must match the setter and getter strings
    // given to the rows in specifiers(), since the rows name their methods by text.
    static const vyra::MethodTable table = [] {
        vyra::MethodTable t("MFVeskBridgeAlertsFromListController", &ListController::classMethodTable());
        t.add("_showAlerts:", &Self::showAlerts);
        t.add("_setShowAlerts:withSpecifier:", &Self::setShowAlerts);
        t.add("_sound:", &Self::sound);
        t.add("_setSound:withSpecifier:", &Self::setSound);
        t.add("_vibration:", &Self::vibration);
        t.add("_setVibration:withSpecifier:", &Self::setVibration);
        return t;
    }();
    return table;
}

std::string MFVeskBridgeAlertsFromListController::subsectionIdentifier() const
{
    auto record = recordOf(specifier());
    return record ? record->info.sectionID : std::string();
}

vyra::SpecifierList MFVeskBridgeAlertsFromListController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto self = std::static_pointer_cast<MFVeskBridgeAlertsFromListController>(shared_from_this());
    std::string format = MFMailPlugInBundle::localizedString("SHOW_ALERTS_FROM_FORMAT");
    std::string opener = specifier() ? specifier()->name() : std::string();
    // Only the first "%@" is replaced, and a format without one stays as it is. With a format
    // "From %@" and an opening row named "VIP" the switch reads "From VIP".
    if (size_t at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, opener);
    // A title set beforehand is kept; the opening row's name only fills an empty one.
    if (title().empty())
        setTitle(opener);
    auto show = vyra::Specifier::create(
        format, self, "_setShowAlerts:withSpecifier:", "_showAlerts:", {}, vyra::CellType::Switch);
    show->setIdentifier("SHOW_ALERTS_FROM");
    vyra::SpecifierList rows { vyra::Specifier::emptyGroupSpecifier(), show };
    rows.push_back(vyra::Specifier::emptyGroupSpecifier());
    auto record = recordOf(specifier());
    // Sound and vibration rows exist only while the subsection shows its alerts, so the row list
    // depends on the record and has to be rebuilt when that flag changes.
    if (record && record->info.showsOnExternalDevices) {
        auto sound = vyra::Specifier::create(MFMailPlugInBundle::localizedString("SOUND"), self,
            "_setSound:withSpecifier:", "_sound:", {}, vyra::CellType::Switch);
        sound->setIdentifier("SOUND");
        auto vibration = vyra::Specifier::create(MFMailPlugInBundle::localizedString("VIBRATION"), self,
            "_setVibration:withSpecifier:", "_vibration:", {}, vyra::CellType::Switch);
        vibration->setIdentifier("VIBRATION");
        rows.push_back(sound);
        rows.push_back(vibration);
    }
    setCachedSpecifiers(rows);
    return rows;
}

vyra::Value MFVeskBridgeAlertsFromListController::showAlerts(vyra::Specifier&)
{
    auto record = recordOf(specifier());
    return vyra::Value(record && record->info.showsOnExternalDevices);
}

void MFVeskBridgeAlertsFromListController::setShowAlerts(const vyra::Value& value, vyra::Specifier&)
{
    auto record = recordOf(specifier());
    if (!record)
        return;
    // The record has to change before the next two steps: the pane copies the record's info into
    // the section info, and the reload picks the rows by the same flag.
    record->info.showsOnExternalDevices = value.toBool();
    // With a parent of another class the change stays in the record and nothing is saved.
    if (auto pane = std::dynamic_pointer_cast<MFVeskBridgeSettingsListController>(parentController()))
        pane->saveShowAlertsForSpecifier(specifier());
    reloadSpecifiers();
}

// Only the value 1 reads as on. The 2 written by the setter reads as off, and so do the 0 and 3
// that the settings pane writes when the mirror setting changes.
vyra::Value MFVeskBridgeAlertsFromListController::sound(vyra::Specifier&)
{
    return vyra::Value(vyra::AlertToneCatalog::watchAlertPolicy(vyra::AlertToneCatalog::PolicyKind::Tone,
                           MFVeskBridgeSettingsListController::kMailAlertType, subsectionIdentifier())
        == kPolicyOn);
}

void MFVeskBridgeAlertsFromListController::setSound(const vyra::Value& value, vyra::Specifier&)
{
    (void)vyra::AlertToneCatalog::setWatchAlertPolicy(vyra::AlertToneCatalog::PolicyKind::Tone,
        MFVeskBridgeSettingsListController::kMailAlertType, subsectionIdentifier(),
        value.toBool() ? kPolicyOn : kPolicyOff);
}

// Follows the same rule as sound(), but asks for the vibration policy, so the two switches are
// independent of each other.
vyra::Value MFVeskBridgeAlertsFromListController::vibration(vyra::Specifier&)
{
    return vyra::Value(vyra::AlertToneCatalog::watchAlertPolicy(vyra::AlertToneCatalog::PolicyKind::Vibration,
                           MFVeskBridgeSettingsListController::kMailAlertType, subsectionIdentifier())
        == kPolicyOn);
}

void MFVeskBridgeAlertsFromListController::setVibration(const vyra::Value& value, vyra::Specifier&)
{
    (void)vyra::AlertToneCatalog::setWatchAlertPolicy(vyra::AlertToneCatalog::PolicyKind::Vibration,
        MFVeskBridgeSettingsListController::kMailAlertType, subsectionIdentifier(),
        value.toBool() ? kPolicyOn : kPolicyOff);
}
