#pragma once

#include "platform/ui/CompanionPaneController.h"

// Names other code of the system reads the maps settings by.
extern "C" {
extern __attribute__((visibility("default"))) const char* const VeskMapsIdentifier;
extern __attribute__((visibility("default"))) const char* const VMBridgeSettingsTurnAlertsEnabled;
}

// The maps app's pane: the pane base's alert rows, the maps glance and the turn-alerts switch. The app rows
// are built once per pane and shown in both settings modes.
class VeskMapsSettingsController : public vyra::CompanionPaneController {
public:
    std::string className() const override { return "VeskMapsSettingsController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::string localizedPaneTitle() const override;
    std::string applicationBundleIdentifier() const override { return "com.quelm.VeskMaps"; }
    vyra::SpecifierList applicationGroupSpecifiers() override;

    vyra::Value turnAlertsEnabled(vyra::Specifier&);
    void setTurnAlertsEnabledSpecifier(const vyra::Value& value, vyra::Specifier&);

private:
    std::string text(const std::string& key) const;

    std::optional<vyra::SpecifierList> m_specifiers;
};
