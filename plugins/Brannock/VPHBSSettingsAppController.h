#pragma once

#include "platform/ui/CompanionPaneController.h"

#include <optional>

// The watch phone app's pane: the incoming-call sound and vibration (the watch's alert policies of alert
// type 1; a policy never set becomes 3, which reads on) and the notification part of the phone app.
class VPHBSSettingsAppController : public vyra::CompanionPaneController {
public:
    std::string className() const override { return "VPHBSSettingsAppController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::string localizedPaneTitle() const override;
    std::string applicationBundleIdentifier() const override { return "com.quelm.teshphone"; }
    vyra::SpecifierList applicationGroupSpecifiers() override;
    int64_t alertType() const override { return 4; }
    std::string localizedMirroringDetailFooter() override;
    bool suppressAllMirrorSpecifiers() const override;

    vyra::Value incomingCallSoundEnabled(vyra::Specifier&);
    void setIncomingCallSoundEnabledSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value incomingCallVibrationEnabled(vyra::Specifier&);
    void setIncomingCallVibrationEnabledSpecifier(const vyra::Value& value, vyra::Specifier&);

private:
    std::optional<vyra::SpecifierList> m_appGroupSpecifiers;
};
