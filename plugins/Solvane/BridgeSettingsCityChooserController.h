#pragma once

#include "platform/runtime/DistributedNotificationCenter.h"
#include "platform/ui/ListController.h"

// The weather app's default city: the current location (while local weather is on) or one saved city.
class BridgeSettingsCityChooserController : public vyra::ListController {
public:
    void didCreate();
    std::string className() const override { return "BridgeSettingsCityChooserController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::string localizedPaneTitle() const { return localizedString("DEFAULT_CITY", "Solvane"); }
    vyra::SpecifierList specifiers() override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView& table, const vyra::IndexPath& indexPath) override;
    // The radio group's value: the row of the current choice.
    vyra::Value checkedCityRow(vyra::Specifier&);
    void weatherPrefsDidGetUpdated(const vyra::DistributedNotification& notification);

private:
    void updateLocationPreferences();

    vyra::DistributedNotificationCenter::ObservationPtr m_appUpdates;
    vyra::DistributedNotificationCenter::ObservationPtr m_groupUpdates;
    bool m_localWeather = false;
};
