#pragma once

#include "companion/settings/BRVPreferencesListController.h"
#include "platform/alerts/AlertSectionInfo.h"

#include <set>
#include <string>
#include <vector>

// The notifications page: which of the phone's notifications reach the watch. The rows of its list file, the
// plug-in panes (opened in notifications-only mode) with the reminders row, then one "show on watch" switch
// per other notification section of the phone.
class BRVNotificationsController : public BRVPreferencesListController {
public:
    BRVNotificationsController();
    std::string className() const override { return "BRVNotificationsController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    // Plug-in bundles that get no row here.
    static const std::set<std::string>& excludedBundleIdentifiers();
    // The notification section a row of the upper part handles (the row identifier itself when the table has
    // none).
    static std::string SettingsSectionIDForRowID(const std::string& rowIdentifier);
    // The sections that get a switch: those that pass every condition of the filter, in order.
    static std::vector<vyra::AlertSectionInfo> cleanSections(
        const std::vector<vyra::AlertSectionInfo>& sections, const std::set<std::string>& whiteList);

    std::string listTitle() const override;
    std::optional<std::string> settingsFileName() const override { return std::string("Notifications"); }
    bool reloadsWhenBecomingActive() const override { return true; }
    bool excludesPluginBundle(const std::string& identifier) const override;
    vyra::SpecifierList hardcodedSpecifiers() override { return { remindersSpecifier() }; }
    vyra::SpecifierList additionalSpecifiers() override;
    std::optional<std::string> localizedPrefsStringForString(const std::string& string) const override;
    std::optional<size_t> indexOfGeneralController() override { return std::nullopt; }

    vyra::SpecifierList specifiers() override;
    void reloadSpecifiers() override;
    void refreshBBSections();
    void cleanBBSections();
    void setupWhitelistFromInheritedSpecifiers();
    vyra::SpecifierList specifiersFromBBSections();

    const std::vector<vyra::AlertSectionInfo>& bbSections() const { return m_bbSections; }
    const std::set<std::string>& inheritedWhiteList() const { return m_inheritedWhiteList; }

    vyra::Value showOnPindleState(vyra::Specifier& specifier);
    void setShowOnPindleStateSpecifier(const vyra::Value& value, vyra::Specifier& specifier);
    vyra::Value notificationsIndicatorActive(vyra::Specifier&);
    void setNotificationsIndicatorActiveSpecifier(const vyra::Value& value, vyra::Specifier&);

    // App settings panes opened from here show only what belongs to the app's notifications.
    void showController(const std::shared_ptr<vyra::ViewController>& controller, bool animated) override;
    using BRVPreferencesListController::showController;
    // Pages open on this list's own stack, not as the split view's category.
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;

private:
    std::vector<vyra::AlertSectionInfo> m_bbSections;
    std::set<std::string> m_inheritedWhiteList;
};
