/*
 * Shows one subsection's switches and stores what they change. The subsection is identified by the
 * row that opened the page, and the show flag is read and written through the parent pane. Sound
 * and vibration bypass the pane and go straight to AlertToneCatalog under the same subsection
 * identifier. Turning the show flag on or off reloads the rows, because the other two switches
 * exist only while it is on.
 */
#include "plugins/VeskCalendarBridgeSettings/VCALSubsectionSettingsController.h"

#include "platform/alerts/AlertToneCatalog.h"
#include "plugins/VeskCalendarBridgeSettings/VCALSettingsController.h"

using namespace vyra;

namespace {

// Must equal the constant of the same name in VCALSettingsController.cpp; otherwise the policies
// stored on a mirror change would not be the ones read here.
constexpr int64_t kCalendarAlertType = 10;
// Only kPolicyOn reads as on. Other stored values, such as the 0 and 3 written on a mirror change,
// read as off just like kPolicyOff.
constexpr int64_t kPolicyOn = 1;
constexpr int64_t kPolicyOff = 2;

}

const MethodTable& VCALSubsectionSettingsController::classMethodTable()
{
    using C = VCALSubsectionSettingsController;
    static const MethodTable table = [] {
        MethodTable t("VCALSubsectionSettingsController", &ListController::classMethodTable());
        t.add("_showAlerts:", &C::showAlerts);
        t.add("_setShowAlerts:withSpecifier:", &C::setShowAlertsWithSpecifier);
        t.add("_sound:", &C::sound);
        t.add("_setSound:withSpecifier:", &C::setSoundWithSpecifier);
        t.add("_vibration:", &C::vibration);
        t.add("_setVibration:withSpecifier:", &C::setVibrationWithSpecifier);
        return t;
    }();
    return table;
}

std::shared_ptr<VCALSettingsController> VCALSubsectionSettingsController::pane() const
{
    // Null when there is no parent or it is of another class, so callers check the result before
    // using it.
    return std::dynamic_pointer_cast<VCALSettingsController>(parentController());
}

std::string VCALSubsectionSettingsController::subsectionId() const
{
    // Without an opening row the identifier is empty.
    auto opener = specifier();
    return opener ? opener->property(SpecifierUserInfoSubsectionID).toString() : std::string();
}

SpecifierList VCALSubsectionSettingsController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    auto opener = specifier();
    SpecifierList rows { Specifier::emptyGroupSpecifier() };
    // The label was localized by the pane when it built the opening row.
    auto show
        = Specifier::create(opener ? opener->property(SpecifierUserInfoShowAlertString).toString() : std::string(),
            self, "_setShowAlerts:withSpecifier:", "_showAlerts:", {}, CellType::Switch);
    show->setIdentifier("SHOW_ALERTS_ID");
    rows.push_back(show);
    rows.push_back(Specifier::emptyGroupSpecifier());
    auto owner = pane();
    // Calling the getter directly asks the pane for the current flag without needing the row list
    // that is still being built. The owner is also needed for the two labels below.
    if (showAlerts(*show).toBool() && owner) {
        auto sound = Specifier::create(
            owner->text("SOUND"), self, "_setSound:withSpecifier:", "_sound:", {}, CellType::Switch);
        sound->setIdentifier("SOUND_ID");
        auto vibration = Specifier::create(
            owner->text("VIBRATION"), self, "_setVibration:withSpecifier:", "_vibration:", {}, CellType::Switch);
        vibration->setIdentifier("VIBRATION_ID");
        rows.push_back(sound);
        rows.push_back(vibration);
    }
    setCachedSpecifiers(rows);
    return rows;
}

Value VCALSubsectionSettingsController::showAlerts(Specifier&)
{
    auto owner = pane();
    return owner && owner->showAlertsForSubsectionId(subsectionId());
}

void VCALSubsectionSettingsController::setShowAlertsWithSpecifier(const Value& value, Specifier&)
{
    if (auto owner = pane())
        owner->setShowAlertsForSubsectionId(value.toBool(), subsectionId());
    // Reloading adds or removes the sound and vibration rows. It also runs when the pane wrote
    // nothing, so the switch returns to the stored state.
    reloadSpecifiers();
}

Value VCALSubsectionSettingsController::sound(Specifier&)
{
    // The result is the integer 0 or 1, not a boolean Value. Policy 1 gives 1; policies 0, 2 and 3
    // give 0.
    return Value(int64_t(
        AlertToneCatalog::watchAlertPolicy(AlertToneCatalog::PolicyKind::Tone, kCalendarAlertType, subsectionId())
        == kPolicyOn));
}

void VCALSubsectionSettingsController::setSoundWithSpecifier(const Value& value, Specifier&)
{
    (void)AlertToneCatalog::setWatchAlertPolicy(AlertToneCatalog::PolicyKind::Tone, kCalendarAlertType, subsectionId(),
        value.toBool() ? kPolicyOn : kPolicyOff);
}

Value VCALSubsectionSettingsController::vibration(Specifier&)
{
    return Value(int64_t(
        AlertToneCatalog::watchAlertPolicy(AlertToneCatalog::PolicyKind::Vibration, kCalendarAlertType, subsectionId())
        == kPolicyOn));
}

void VCALSubsectionSettingsController::setVibrationWithSpecifier(const Value& value, Specifier&)
{
    (void)AlertToneCatalog::setWatchAlertPolicy(AlertToneCatalog::PolicyKind::Vibration, kCalendarAlertType,
        subsectionId(), value.toBool() ? kPolicyOn : kPolicyOff);
}
