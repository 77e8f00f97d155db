/*
 * Backs the phone pane's two incoming-call switches with the watch's alert policies and supplies
 * the pane's title, rows and mirroring footer. The method table maps selector names to the getters
 * and setters, which all go through policyReadsOn and writePolicy and differ by policy kind alone.
 * The pane keeps its loaded rows, while the switch states are read from the catalog each time.
 */
#include "plugins/Brannock/VPHBSSettingsAppController.h"

#include "platform/alerts/AlertSettingsGateway.h"
#include "platform/alerts/AlertToneCatalog.h"
#include "platform/foundation/BundleClassFactory.h"
#include "platform/foundation/FormattedText.h"
#include "plugins/Brannock/VPHSharedUtilities.h"

using namespace vyra;

namespace {

constexpr int64_t kIncomingCallAlertType = 1;

// Reading can write: a policy of 0 is stored as 3 before it is judged. Of the values used here, 1
// and 3 read on and 2 reads off.
bool policyReadsOn(AlertToneCatalog::PolicyKind kind)
{
    int64_t policy = AlertToneCatalog::watchAlertPolicy(kind, kIncomingCallAlertType, {});
    // A policy never set is settled as the pane's own default, which reads on.
    if (policy == 0) {
        (void)AlertToneCatalog::setWatchAlertPolicy(kind, kIncomingCallAlertType, {}, 3);
        // Read again rather than taken as 3, because the result of the write is ignored; a policy
        // still at 0 would read on as well.
        policy = AlertToneCatalog::watchAlertPolicy(kind, kIncomingCallAlertType, {});
    }
    return policy != 2;
}

// Stores 1 for on and 2 for off, so a switch the user has touched no longer holds the default 3.
void writePolicy(AlertToneCatalog::PolicyKind kind, const Value& value)
{
    (void)AlertToneCatalog::setWatchAlertPolicy(kind, kIncomingCallAlertType, {}, value.toBool() ? 1 : 2);
}

}

const MethodTable& VPHBSSettingsAppController::classMethodTable()
{
    using C = VPHBSSettingsAppController;
    // Built once, on first use, and shared by all instances; the parent's table is passed in so
    // that its methods stay reachable.
    static const MethodTable table = [] {
        MethodTable t("VPHBSSettingsAppController", &CompanionPaneController::classMethodTable());
        // These strings are the keys for lookup by name, so they must match the names used by
        // callers exactly.
        t.add("_incomingCallSoundEnabled:", &C::incomingCallSoundEnabled);
        t.add("_setIncomingCallSoundEnabled:specifier:", &C::setIncomingCallSoundEnabledSpecifier);
        t.add("_incomingCallVibrationEnabled:", &C::incomingCallVibrationEnabled);
        t.add("_setIncomingCallVibrationEnabled:specifier:", &C::setIncomingCallVibrationEnabledSpecifier);
        return t;
    }();
    return table;
}

std::string VPHBSSettingsAppController::localizedPaneTitle() const
{
    return localizedString("BRIDGE_APP_TITLE", "Localizable");
}

SpecifierList VPHBSSettingsAppController::applicationGroupSpecifiers()
{
    // Loaded on the first call in whatever mode, then kept; the mode is checked afterwards, so
    // changing it does not reload or discard the rows.
    if (!m_appGroupSpecifiers)
        m_appGroupSpecifiers = loadSpecifiersFromListFile("Brannock");
    if (settingsMode() != kFullPage)
        return {};
    return *m_appGroupSpecifiers;
}

std::string VPHBSSettingsAppController::localizedMirroringDetailFooter()
{
    // The inner string is localized first and then put into the localized format.
    return formatText(localizedString("MIRROR_DETAIL_FORMAT", "Localizable"),
        { localizedString(alertsShown() ? "SHOW_ALERTS" : "DONT_SHOW_ALERTS", "Localizable") });
}

bool VPHBSSettingsAppController::suppressAllMirrorSpecifiers() const
{
    // A phone section that is not known hides nothing; it must exist and disallow notifications.
    auto phone = AlertSettingsGateway::shared().sectionInfoForSectionID("com.quelm.teshphone");
    return phone && !phone->allowsNotifications;
}

Value VPHBSSettingsAppController::incomingCallSoundEnabled(Specifier&)
{
    return policyReadsOn(AlertToneCatalog::PolicyKind::Tone);
}

void VPHBSSettingsAppController::setIncomingCallSoundEnabledSpecifier(const Value& value, Specifier&)
{
    writePolicy(AlertToneCatalog::PolicyKind::Tone, value);
}

Value VPHBSSettingsAppController::incomingCallVibrationEnabled(Specifier&)
{
    return policyReadsOn(AlertToneCatalog::PolicyKind::Vibration);
}

void VPHBSSettingsAppController::setIncomingCallVibrationEnabledSpecifier(const Value& value, Specifier&)
{
    writePolicy(AlertToneCatalog::PolicyKind::Vibration, value);
}

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(VPHBSSettingsAppController));
