#pragma once

#include "platform/ui/ListController.h"

// The page of one alert subsection: show its alerts on the watch, and while shown, sound and vibration.
class MFVeskBridgeAlertsFromListController : public vyra::ListController {
public:
    std::string className() const override { return "MFVeskBridgeAlertsFromListController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }
    vyra::SpecifierList specifiers() override;

private:
    vyra::Value showAlerts(vyra::Specifier&);
    void setShowAlerts(const vyra::Value&, vyra::Specifier&);
    vyra::Value sound(vyra::Specifier&);
    void setSound(const vyra::Value&, vyra::Specifier&);
    vyra::Value vibration(vyra::Specifier&);
    void setVibration(const vyra::Value&, vyra::Specifier&);
    std::string subsectionIdentifier() const;
};
