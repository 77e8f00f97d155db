#pragma once

#include "platform/ui/ListController.h"

class VCALSettingsController;

// One calendar alert subsection: whether its alerts show on the watch and, while they do, its sound and
// vibration. Reads and writes go through the pane that opened it.
class VCALSubsectionSettingsController : public vyra::ListController {
public:
    std::string className() const override { return "VCALSubsectionSettingsController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;
    std::string subsectionId() const;

    vyra::Value showAlerts(vyra::Specifier&);
    void setShowAlertsWithSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value sound(vyra::Specifier&);
    void setSoundWithSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value vibration(vyra::Specifier&);
    void setVibrationWithSpecifier(const vyra::Value& value, vyra::Specifier&);

private:
    std::shared_ptr<VCALSettingsController> pane() const;
};
