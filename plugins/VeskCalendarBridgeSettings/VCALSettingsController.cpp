/*
 * Builds the calendar pane's alert rows and keeps the watch's settings for them. The
 * per-subsection show flag lives in the section record returned by sectionInfo(), while tone and
 * vibration policies go to AlertToneCatalog. Each row carries its subsection identifier and switch
 * label as properties; the page it opens reads them back and calls this pane to read or change the
 * flag. A change of mirror setting rewrites the policies of every subsection in the record.
 */
#include "plugins/VeskCalendarBridgeSettings/VCALSettingsController.h"

#include "platform/alerts/AlertToneCatalog.h"
#include "platform/foundation/BundleClassFactory.h"
#include "platform/foundation/FormattedText.h"
#include "plugins/VeskCalendarBridgeSettings/VCALSubsectionSettingsController.h"

using namespace vyra;

const char* const TeshCalIdentifier = "com.quelm.teshcal";
const char* const MirroredSettingsFileName = "VeskCalendarBridgeSettings";
const char* const SpecifierUserInfoSubsectionID = "SpecifierUserInfoSubsectionID";
const char* const SpecifierUserInfoShowAlertString = "SpecifierUserInfoShowAlertString";

namespace {

constexpr int64_t kCalendarAlertType = 10;

// title and showAlerts are keys passed to text(), not wording to display. identifier must equal a
// sectionID of the record exactly, including case, or the row reads off.
struct Subsection {
    const char* title;
    const char* identifier;
    const char* showAlerts;
};
// The order here is the order of the rows in the pane.
constexpr Subsection kSubsections[] = {
    { "UPCOMING_EVENTS", "com.quelm.teshcal.bulletin-subsection.upcomingEvents", "SHOW_UPCOMING_EVENT_ALERTS" },
    { "INVITATIONS", "com.quelm.teshcal.bulletin-subsection.invitations", "SHOW_INVITATION_ALERTS" },
    { "INVITEE_RESPONSES", "com.quelm.teshcal.bulletin-subsection.Responses", "SHOW_INVITEE_RESPONSE_ALERTS" },
    { "SHARED_CALENDAR_ALERTS", "com.quelm.teshcal.bulletin-subsection.resourceChanges",
        "SHOW_SHARED_CALENDAR_ALERTS" },
};

}

const MethodTable& VCALSettingsController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("VCALSettingsController", &CompanionPaneController::classMethodTable());
        t.add("_alertsEnabled:", &VCALSettingsController::alertsEnabled);
        return t;
    }();
    return table;
}

SpecifierList VCALSettingsController::notificationApplicationSpecifiers()
{
    // Rows are built once and then returned as the same Specifier objects.
    if (m_subsectionRows)
        return *m_subsectionRows;
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    SpecifierList rows;
    for (const auto& subsection : kSubsections) {
        // The getter string has to match the name registered in classMethodTable(). There is no
        // setter, since the row only shows a state and opens the page.
        auto row = Specifier::create(text(subsection.title), self, {},
            "_alertsEnabled:", "VCALSubsectionSettingsController", CellType::LinkList);
        row->setIdentifier(subsection.identifier);
        row->setProperty(SpecifierUserInfoSubsectionID, Value(subsection.identifier));
        // The label is stored already localized, so the page can use it without looking up a key.
        row->setProperty(SpecifierUserInfoShowAlertString, Value(text(subsection.showAlerts)));
        rows.push_back(row);
    }
    m_subsectionRows = rows;
    return rows;
}

Value VCALSettingsController::alertsEnabled(Specifier& row)
{
    return Value(
        text(showAlertsForSubsectionId(row.property(SpecifierUserInfoSubsectionID).toString()) ? "ON" : "OFF"));
}

bool VCALSettingsController::showAlertsForSubsectionId(const std::string& identifier)
{
    // A subsection that the record lacks reads as not shown.
    for (const auto& subsection : sectionInfo().subsections) {
        if (subsection.sectionID == identifier)
            return subsection.showsOnExternalDevices;
    }
    return false;
}

void VCALSettingsController::setShowAlertsForSubsectionId(bool show, const std::string& identifier)
{
    // This is a copy, so the changed flag takes effect only once the whole record is written back.
    // An identifier that matches nothing leaves without writing.
    auto info = sectionInfo();
    for (auto& subsection : info.subsections) {
        if (subsection.sectionID != identifier)
            continue;
        subsection.showsOnExternalDevices = show;
        (void)writeSectionInfo(info);
        return;
    }
}

void VCALSettingsController::mirrorSettingsChanged(MirrorSetting setting)
{
    // MirrorPhone stores 0 and any other setting stores 3. Neither equals the 1 that the
    // subsection page reads as on, so both of its switches read off after a change.
    int64_t policy = setting == MirrorSetting::MirrorPhone ? 0 : 3;
    for (const auto& subsection : sectionInfo().subsections) {
        (void)AlertToneCatalog::setWatchAlertPolicy(
            AlertToneCatalog::PolicyKind::Tone, kCalendarAlertType, subsection.sectionID, policy);
        (void)AlertToneCatalog::setWatchAlertPolicy(
            AlertToneCatalog::PolicyKind::Vibration, kCalendarAlertType, subsection.sectionID, policy);
    }
}

std::string VCALSettingsController::localizedMirroringDetailFooter()
{
    // The phone's subsections that the watch's record also has, in the phone's order.
    auto watchRecord = sectionInfo();
    auto phone = phoneSectionInfo();
    std::string footer = formatText(
        text("SETTING_DESCRIPTION_LINE_FORMAT_NO_COLON"), { text(alertsShown() ? "SHOW_ALERTS" : "DONT_SHOW_ALERTS") });
    // Names come from the phone's record, not from kSubsections. If the phone lists A and B and
    // the watch's record only B, the footer gets a line for B alone.
    for (const auto& subsection : phone.subsections) {
        bool known = false;
        for (const auto& own : watchRecord.subsections)
            known = known || own.sectionID == subsection.sectionID;
        if (!known)
            continue;
        footer += formatText(text("SETTING_DESCRIPTION_LINE_FORMAT_WITH_COLON"),
            { subsection.displayName, text(subsection.allowsNotifications ? "ON" : "OFF") });
    }
    return footer;
}

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(VCALSettingsController), VYRA_BUNDLE_CLASS(VCALSubsectionSettingsController));
