#pragma once

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/ui/CompanionPaneController.h"

// How often the watch shows activity progress: never, or every 4, 6 or 8 hours, stored in seconds under
// "ProgressUpdateFrequency" of "com.quelm.vesklifestyle" (absent: every 4 hours) and pushed at each choice.
class HPRFHealthAppsProgressUpdatesSettingsController : public vyra::CompanionPaneController {
public:
    HPRFHealthAppsProgressUpdatesSettingsController();
    std::string className() const override { return "HPRFHealthAppsProgressUpdatesSettingsController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    // The text of the stored choice, read afresh ("None", "Every 4 hours"...).
    static std::string progressUpdateFrequency(const vyra::ResourceBundle& bundle);

    std::string localizedPaneTitle() const override;
    std::string applicationBundleIdentifier() const override;
    vyra::SpecifierList specifiers() override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView& table, const vyra::IndexPath& indexPath) override;

    const vyra::WatchPrefsDomainAccessorPtr& domainAccessor();
    const std::shared_ptr<vyra::WatchPrefsSyncManager>& syncManager() const { return m_syncManager; }

    // The radio group's value: the seconds of the row ticked when the rows were built (none ticked for a
    // stored value that no row offers).
    vyra::Value checkedProgressUpdateFrequency(vyra::Specifier&);

private:
    vyra::WatchPrefsDomainAccessorPtr m_domainAccessor;
    std::shared_ptr<vyra::WatchPrefsSyncManager> m_syncManager;
    vyra::Value m_checkedSeconds;
};
