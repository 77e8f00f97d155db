#pragma once

#include "platform/ui/CompanionPaneController.h"

extern "C" {
extern __attribute__((visibility("default"))) const char* const TeshCalIdentifier;
extern __attribute__((visibility("default"))) const char* const MirroredSettingsFileName;
extern __attribute__((visibility("default"))) const char* const SpecifierUserInfoSubsectionID;
extern __attribute__((visibility("default"))) const char* const SpecifierUserInfoShowAlertString;
}

// The calendar's alerts on the watch: one row per alert subsection of the phone calendar's notification
// section, each opening its page of switches; while mirroring, the footer sums up the phone's settings.
class VCALSettingsController : public vyra::CompanionPaneController {
public:
    std::string className() const override { return "VCALSettingsController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::string applicationBundleIdentifier() const override { return "com.quelm.teshcal"; }
    std::string localizedPaneTitle() const override { return text("PANE_TITLE"); }
    vyra::SpecifierList notificationApplicationSpecifiers() override;
    std::string localizedMirroringDetailFooter() override;
    void mirrorSettingsChanged(MirrorSetting setting) override;

    vyra::Value alertsEnabled(vyra::Specifier& row);
    bool showAlertsForSubsectionId(const std::string& identifier);
    void setShowAlertsForSubsectionId(bool show, const std::string& identifier);
    std::string text(const std::string& key) const { return localizedString(key, "VeskCalendarBridgeSettings"); }

private:
    std::optional<vyra::SpecifierList> m_subsectionRows;
};
